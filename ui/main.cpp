// Program entry: the application object, its title, the one window and the
// message loop. Closing the window ends the program; nothing is saved.
// A file named on the command line is opened at start-up.
#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "midi/MidiSender.h"
#include "platform/Platform.h"
#include "fileio/SafeFile.h"
#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/FileNames.h"
#include "ui/Mainform.h"
#include "ui/ProgramEnd.h"

namespace {

// Standard output as a C++ stream, written through C's stdout. Not
// std::cout: <iostream> sets up all the standard streams and the C++ locale
// at every start (about a millisecond and half a megabyte of memory), for
// the rare --help. On Windows the editor is a windowed program without a
// console of its own: the first thing written finds the console it was
// started from (see UseParentConsole).
class StdoutBuffer final : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        Connect();
        return std::fputc(traits_type::to_char_type(c), stdout);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        Connect();
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), stdout));
    }

private:
    void Connect() {
        if (connected_) return;
        vantreo::platform::UseParentConsole();
        connected_ = true;
    }
    bool connected_ = false;
};

// --help and --version, answered on standard output. With no arguments
// there is nothing to answer, and no stream is made. The arguments in UTF-8
// (on Windows from the UTF-16 command line).
std::optional<int> AnswerOnStdout(int argc, char* argv[]) {
    if (argc < 2) return std::nullopt;
    const std::vector<std::string> args = vantreo::platform::CommandLineArguments(argc, argv);
    StdoutBuffer buffer;
    std::ostream out(&buffer);
    const std::optional<int> status =
        vantreo::AnswerInfoOptions(std::vector<std::string_view>(args.begin(), args.end()), out);
    out.flush();
    std::fflush(stdout);
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A logout or kill during an export removes its temporary file; a
    // file-size limit fails the export instead of ending the editor.
    vantreo::InstallExportSignalHandling();
#ifndef _WIN32
    // A pipe whose reader goes away mid-export fails the write (the error
    // box says so) instead of closing the window.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // --help and --version are answered before Qt needs a display.
    if (const auto status = AnswerOnStdout(argc, argv)) return *status;

    if (const auto line = vantreo::NoDisplayLine(argc, argv, [](const char* name) { return std::getenv(name); })) {
        std::fprintf(stderr, "%s\n", line->c_str());
        return 1;
    }
    vantreo::GuardStartupMessages(argc, argv);
    QApplication app(argc, argv);
    vantreo::StartupDone();
    vantreo::InitApplication(app);

    vantreo::TForm1 form;
    form.show();
    // "vantreo FILE", as a file manager's "open with" runs it: the file is
    // opened once the window is up, so that a refused file's error box
    // stands over the window with the factory setup.
    // Qt has taken its own options out of the arguments by now.
    std::vector<std::string> left;
    for (const QString& a : QApplication::arguments().mid(1)) left.push_back(vantreo::CoreFileName(a));
    if (const auto file = vantreo::FileToOpen(std::vector<std::string_view>(left.begin(), left.end()))) {
        const QString path = vantreo::QtFileName(std::string(*file));
        QTimer::singleShot(0, &form, [&form, path] { form.OpenFile(path, vantreo::TForm1::OpenedBy::StartUp); });
    }
    // Closed by the user or ended by a signal (Ctrl+C, kill, a logout), the
    // same way: see ProgramEnd.h. A send under way ends on its own thread
    // (its LeadOut, the notes' ends, the port's close); the program waits a
    // little for it, never for a hung port.
    return vantreo::midi::FinishBackgroundThreads(vantreo::RunUntilEnd(form));
}
