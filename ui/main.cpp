// Program entry: the application object, its title, the one window and the
// message loop. Closing the window ends the program; nothing is saved.
// A file named on the command line is opened at start-up.
#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "export/SafeFile.h"
#include "ui/Application.h"
#include "ui/Mainform.h"

int main(int argc, char* argv[]) {
    // A logout or kill during an export removes its temporary file; a
    // file-size limit fails the export instead of ending the editor.
    vantreo::InstallExportSignalHandling();
    // A pipe whose reader goes away mid-export fails the write (the error
    // box says so) instead of closing the window.
    std::signal(SIGPIPE, SIG_IGN);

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
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const QString file = args.at(1);
        QTimer::singleShot(0, &form, [&form, file] { form.OpenFile(file); });
    }
    return app.exec();
}
