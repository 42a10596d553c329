#include "ui/Application.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace vantreo {

void InitApplication(QApplication& app) {
    // The display name is what the platform puts in captions; with the window
    // titled the same, Qt adds nothing to it.
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(kAppTitle));
    QApplication::setApplicationVersion(QStringLiteral(VANTREO_VERSION));
    // The installed desktop entry's name: Wayland desktops find the window's
    // icon and menu entry by it (on X11 the window class "Vantreo" does that).
    QApplication::setDesktopFileName(QStringLiteral(VANTREO_APP_ID));
    // The window's controls have the sizes of classic Windows controls
    // (21-pixel lists, 17-pixel scroll bars); Qt's Windows style draws them
    // the way they were laid out.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) app.setStyle(style);
}

}  // namespace vantreo
