// Runs the window's tests inside one QApplication. Without a display the
// tests use Qt's offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

#include "ui/Application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    vantreo::InitApplication(app);
    return RUN_ALL_TESTS();
}
