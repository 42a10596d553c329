#include "ui/ProgramEnd.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/Platform.h"
#include "ui/Mainform.h"
#include "ui/MidiLink.h"

namespace vantreo {
namespace {

// On the window's thread: what 終了 does, whatever is open. A box waiting
// for a click (a send that failed, a file refused) or a dialog would hold
// the window open, so each is answered "cancel" first; its own event loop
// then ends. The event loops, nested ones included, end with the status.
void EndOnRequest(TForm1& form, int signal) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->done(QDialog::Rejected);
    }
    form.close();
    QApplication::exit(platform::StoppedStatus(signal));
}

}  // namespace

int RunUntilEnd(TForm1& form) {
    // Shared with the calls queued on the window's thread: one still queued
    // as the loop ends (a second signal at the same moment) does nothing.
    struct Run {
        int stoppedBy = 0;
        bool over = false;
    };
    const auto run = std::make_shared<Run>();
    int status = 0;
    {
        // The request arrives on the StopRequests' thread; the window is
        // closed on its own.
        const QPointer<TForm1> target(&form);
        platform::StopRequests requests([target, run](int signal) {
            QMetaObject::invokeMethod(
                qApp,
                [target, run, signal] {
                    if (run->over || run->stoppedBy != 0 || !target) return;
                    run->stoppedBy = signal;
                    EndOnRequest(*target, signal);
                },
                Qt::QueuedConnection);
        });
        status = QApplication::exec();
        run->over = true;
    }
    // Signals end the program at once again from here; what is left (the
    // sender's end) is bounded by FinishBackgroundThreads.
    form.Midi().Shutdown();
    return run->stoppedBy != 0 ? platform::StoppedStatus(run->stoppedBy) : status;
}

}  // namespace vantreo
