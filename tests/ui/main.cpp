// Runs the window's tests inside one QApplication. Without a display the
// tests use Qt's offscreen platform.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ModalGuard.h"
#include "midi/MidiSender.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
#ifndef _WIN32
    // (On Windows the system's own platform draws: Qt's offscreen one finds
    // no fonts there. Under wine that needs an X display, such as Xvfb.)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    // The remembered settings of these windows go to a folder of this run,
    // never to the user's own.
    QTemporaryDir settings;
    if (!settings.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    // (On Windows the native format is the registry, which has no folder.)
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    // Without a login session (a build, CI, su) there is no XDG_RUNTIME_DIR:
    // Qt would warn about it on every run, the build's listing of the tests
    // included, and make /tmp/runtime-<user>, which nothing removes. These
    // runs get a private one instead, removed with them.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        if (!runtime.isValid()) return 1;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    QApplication app(argc, argv);
    vantreo::InitApplication(app);
    // A box that no test answers (a test without a box runner, a failure it
    // did not expect) fails that test with the box's text, well before
    // CTest's timeout would end the program with nothing said.
    vantreo::test::ModalGuard guard(std::chrono::seconds(10), [](const QString& line) {
        ADD_FAILURE() << line.toStdString();
    });
    const int status = RUN_ALL_TESTS();
    // As the program ends: a sender still closing its port (the window of
    // the last test retired it) gets a few seconds; one stuck inside a back
    // end does not keep the program from ending.
    return vantreo::midi::FinishBackgroundThreads(status);
}
