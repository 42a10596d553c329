/*
 * Builds message boxes and file dialogs as children of the window, then runs them modally. A
 * factory method sets up each one without showing it, and a separate call shows it, so a caller
 * can add buttons, filters or a start folder in between. Showing goes through a runner when one is
 * set and through exec() otherwise. The caller holds each box or dialog in a unique_ptr and must
 * let go of it before the window is destroyed, since the window would delete its children too.
 */
#include "ui/Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>

#include "model/IoError.h"

namespace vantreo {
namespace {

// A plain message box that places itself in the middle of the screen, not
// over its parent.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        // The base class goes first because it settles the box's size, and centring needs the
        // final size.
        QMessageBox::showEvent(event);
        if (const QScreen* screen = this->screen()) {
            QRect r = frameGeometry();
            // The available area leaves out task bars and docks, so the centre can differ from
            // that of the full screen.
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
};

void UseSystemsFileDialog(QFileDialog& dialog) {
#ifdef _WIN32
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
#else
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
#endif
}

}  // namespace

std::unique_ptr<QMessageBox> Dialogs::NewBox(const QString& name, QMessageBox::Icon icon, const QString& text,
                                             Place place, bool ok) const {
    const QString title = QGuiApplication::applicationDisplayName();
    // Qt adds an OK button by itself to a box shown with none, so a caller passing ok as false
    // must add its buttons before Show.
    const QMessageBox::StandardButtons buttons = ok ? QMessageBox::Ok : QMessageBox::NoButton;
    std::unique_ptr<QMessageBox> box;
    if (place == Place::ScreenCentre) {
        box = std::make_unique<ScreenCentredBox>(icon, title, text, buttons, window_);
    } else {
        box = std::make_unique<QMessageBox>(icon, title, text, buttons, window_);
    }
    box->setObjectName(name);
    box->setTextFormat(Qt::PlainText);
    if (ok) {
        // With one button, that button answers Enter and Esc alike.
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    }
    return box;
}

void Dialogs::Show(QMessageBox& box) {
    if (boxRunner_) {
        boxRunner_(box);
    } else {
        box.exec();
    }
}

void Dialogs::Tell(const QString& name, QMessageBox::Icon icon, const QString& text, Place place) {
    // The temporary box lives until the end of this statement, and so through the whole of Show.
    Show(*NewBox(name, icon, text, place));
}

void Dialogs::ShowError(const std::string& text, const std::string& fileName) {
    const std::unique_ptr<QMessageBox> box = NewBox(QStringLiteral("ErrorBox"), QMessageBox::Critical,
                                                    QString::fromStdString(ErrorBoxText(text)), Place::OverWindow);
    // A name is only ever shown, never obeyed: the box would take a name
    // such as "<b>x</b>" for markup otherwise.
    box->setInformativeText(QString::fromStdString(ShownName(fileName)));
    // Qt creates this label only once there is informative text, so the lookup has to follow the
    // call above. The name is internal to Qt; if no label answers to it, the format is left alone.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    Show(*box);
}

void Dialogs::SpanTextAcross(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    QLabel* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    // A layout other than the expected grid is left untouched.
    if (!grid || !text || grid->indexOf(text) < 0) return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(text), &row, &column, &rows, &columns);
    // Runs backwards because removing an item shifts the index of those after it.
    for (int i = grid->count() - 1; i >= 0; --i) {
        if (QSpacerItem* gap = grid->itemAt(i)->spacerItem()) {
            grid->removeItem(gap);
            // removeItem gives the spacer up to the caller without deleting it.
            delete gap;
        }
    }
    grid->removeWidget(text);
    // The right edge stays put while the left one moves to column 0: text at column 2 spanning 1
    // now spans 3.
    grid->addWidget(text, row, 0, rows, column + columns);
}

std::unique_ptr<QFileDialog> Dialogs::NewFileDialog(const QString& name, FileMode mode) const {
    auto dialog = std::make_unique<QFileDialog>(window_);
    dialog->setObjectName(name);
    // This option comes before the others because it decides which kind of dialog the later
    // settings apply to.
    UseSystemsFileDialog(*dialog);
    if (mode == FileMode::Save) {
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    } else if (mode == FileMode::Folder) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    return dialog;
}

std::optional<QString> Dialogs::Choose(QFileDialog& dialog) {
    std::optional<QString> chosen;
    if (fileRunner_) {
        chosen = fileRunner_(dialog);
    } else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        chosen = dialog.selectedFiles().constFirst();
    }
    // An empty path counts as a cancel, also when it comes from a runner.
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    return chosen;
}

bool Dialogs::Ask(QDialog& dialog) {
    return dialogRunner_ ? dialogRunner_(dialog) : dialog.exec() == QDialog::Accepted;
}

}  // namespace vantreo
