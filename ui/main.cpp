// Program entry: the application object, its title, the one window and the
// message loop. Closing the window ends the program; nothing is saved.
// A file named on the command line is opened at start-up.
#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "midi/MidiSender.h"
#include "platform/Platform.h"
#include "safefile/SafeFile.h"
#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/FileNames.h"
#include "ui/Mainform.h"
#include "ui/MidiLink.h"

int main(int argc, char* argv[]) {
    // A logout or kill during an export removes its temporary file; a
    // file-size limit fails the export instead of ending the editor.
    vantreo::InstallExportSignalHandling();
#ifndef _WIN32
    // A pipe whose reader goes away mid-export fails the write (the error
    // box says so) instead of closing the window.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // --help and --version are answered before Qt needs a display. The
    // arguments in UTF-8 (on Windows from the UTF-16 command line).
    const std::vector<std::string> args = vantreo::platform::CommandLineArguments(argc, argv);
    std::ostringstream info;
    if (const auto status = vantreo::AnswerInfoOptions(std::vector<std::string_view>(args.begin(), args.end()), info)) {
        vantreo::platform::UseParentConsole();
        std::cout << info.str() << std::flush;
        return *status;
    }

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
    const int status = app.exec();
    // A send under way ends on its own thread (its LeadOut, the port's
    // close); the program waits a little for it, never for a hung port.
    form.Midi().Shutdown();
    return vantreo::midi::FinishBackgroundThreads(status);
}
