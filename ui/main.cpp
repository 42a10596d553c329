// Program entry: the application object, its title, the one window and the
// message loop. Closing the window ends the program; nothing is saved.
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "export/SafeFile.h"
#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/Mainform.h"

int main(int argc, char* argv[]) {
    // A logout or kill during an export removes its temporary file; a
    // file-size limit fails the export instead of ending the editor.
    vantreo::InstallExportSignalHandling();
    // A pipe whose reader goes away mid-export fails the write (the error
    // box says so) instead of closing the window.
    std::signal(SIGPIPE, SIG_IGN);

    // --help and --version are answered before Qt needs a display.
    if (const auto status = vantreo::AnswerInfoOptions(
            std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc), std::cout))
        return *status;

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
    return app.exec();
}
