/*
 * Polls for the active modal widget from a timer, and Check() times how long the same one stays
 * up. Past the patience, the line from Describe() goes to the callback while the widget still
 * exists, and only then is the widget dismissed.
 */
#include "ModalGuard.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <algorithm>

namespace vantreo::test {

// Checks come every quarter of the patience plus 1 ms, at most 250 ms apart: a patience of 200
// gives 51, one of 2000 gives 250.
ModalGuard::ModalGuard(std::chrono::milliseconds patience, std::function<void(const QString&)> report,
                       QObject* parent)
    : QObject(parent), patience_(patience), report_(std::move(report)) {
    // Timers run in every event loop of the thread, the modal one included.
    timer_.setInterval(std::min<int>(250, static_cast<int>(patience_.count() / 4) + 1));
    connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
    timer_.start();
}

QString ModalGuard::Describe(const QWidget* w) {
    QString line = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) line += QStringLiteral(" ") + w->objectName();
    line += QStringLiteral(" \"") + w->windowTitle() + QStringLiteral("\"");
    if (const auto* box = qobject_cast<const QMessageBox*>(w)) {
        line += QStringLiteral(": ") + box->text();
        if (!box->informativeText().isEmpty()) line += QStringLiteral(" / ") + box->informativeText();
    }
    return line;
}

void ModalGuard::Check() {
    QWidget* modal = QApplication::activeModalWidget();
    // seen_ turns null when its widget is destroyed, so a new box at the same address still starts
    // its own wait.
    if (modal != seen_) {
        seen_ = modal;
        since_.start();
        return;
    }
    if (!modal || since_.elapsed() < patience_.count()) return;
    report_(QStringLiteral("a modal window waited %1 ms for a click that no test gives: ")
                .arg(since_.elapsed()) +
            Describe(modal));
    // Forgotten before closing, so a widget that stays up is timed afresh and reported again.
    seen_ = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else {
        modal->close();
    }
}

}  // namespace vantreo::test
