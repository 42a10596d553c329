// A modal box or dialog that a test did not expect waits for a click that
// never comes: the test program would hang until CTest ends it, saying
// nothing of why. The guard watches the window's thread for a modal widget
// that stays up too long, tells what it says, and closes it, so that the
// test goes on and fails with the box's text instead.
#pragma once

#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace vantreo::test {

class ModalGuard : public QObject {
public:
    // `report` gets a line naming the widget and its text.
    ModalGuard(std::chrono::milliseconds patience, std::function<void(const QString&)> report,
               QObject* parent = nullptr);

    // The line reported for `w`: its class, name, title and text.
    static QString Describe(const QWidget* w);

private:
    void Check();

    std::chrono::milliseconds patience_;
    std::function<void(const QString&)> report_;
    QTimer timer_;
    QPointer<QWidget> seen_;
    QElapsedTimer since_;
};

}  // namespace vantreo::test
