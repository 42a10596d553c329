// Program entry: the application object, its title, the one window and the
// message loop. Closing the window ends the program; nothing is saved.
#include <QApplication>

#include "ui/Application.h"
#include "ui/Mainform.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    vantreo::InitApplication(app);

    vantreo::TForm1 form;
    form.show();
    return app.exec();
}
