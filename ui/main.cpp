// Program entry: the application object, its title, the one window and the
// message loop. Closing the window ends the program; nothing is saved.
#include <QApplication>

#include <iostream>
#include <string_view>
#include <vector>

#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/Mainform.h"

int main(int argc, char* argv[]) {
    // --help and --version are answered before Qt needs a display.
    if (const auto status = vantreo::AnswerInfoOptions(
            std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc), std::cout))
        return *status;

    QApplication app(argc, argv);
    vantreo::InitApplication(app);

    vantreo::TForm1 form;
    form.show();
    return app.exec();
}
