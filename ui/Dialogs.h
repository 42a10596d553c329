// The window's modal windows, made and shown in one place: its message boxes,
// its file dialogs and its one dialog of its own (the test notes' settings).
//
// Every box has the program's name for its title, its text as plain text (a
// file name in it is shown, never read as markup) and an object name by which
// the tests tell it from the others. A box that only tells something has one
// OK button, which Enter and Esc both press.
//
// The file dialogs are those the users of each system know: on Windows the
// system's own (its places, its recent folders), elsewhere Qt's, which is the
// same on every desktop and never waits on a desktop portal. Either way the
// dialog keeps what was set on it (filters, the default suffix, no overwrite
// question, the file or folder it opens on).
//
// Each box and dialog is made when its command runs, so that start-up opens
// none and scans no folder. The runners are the tests' way in: each is handed
// the box or dialog fully set up but not shown, and answers it in the user's
// place. The program never sets them.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QFileDialog;
class QWidget;

namespace vantreo {

class Dialogs {
public:
    // A file dialog's answer: the chosen path, or nothing for a cancel.
    using FileRunner = std::function<std::optional<QString>(QFileDialog&)>;
    using BoxRunner = std::function<void(QMessageBox&)>;
    // A dialog of OK and Cancel: true for OK.
    using DialogRunner = std::function<bool(QDialog&)>;

    // Boxes and dialogs belong to window, which outlives this.
    explicit Dialogs(QWidget* window) : window_(window) {}

    // Where a box appears: over the window, Qt's place for a box with a
    // parent (the error box and the MIDI boxes), or in the middle of the
    // screen (the About box and the file commands' other notes and
    // questions).
    enum class Place { OverWindow, ScreenCentre };

    // A box set up as above, not yet shown. Without `ok` it has no button
    // yet: the caller adds its own.
    std::unique_ptr<QMessageBox> NewBox(const QString& name, QMessageBox::Icon icon, const QString& text,
                                        Place place, bool ok = true) const;
    // Shows the box; returns once it is answered.
    void Show(QMessageBox& box);
    // Makes, shows and answers a box that tells something.
    void Tell(const QString& name, QMessageBox::Icon icon, const QString& text, Place place);
    // The error box about a file ("ErrorBox", over the window): the error's
    // text, and below it the file it is about, with any control characters
    // in the name shown as escapes.
    void ShowError(const std::string& text, const std::string& fileName);
    // Qt's message box keeps a column for an icon left of its text even
    // when it shows none, so an icon-less box's text sits far in on the left
    // and close to the right edge. Without the icon the text takes that
    // column too, inset like the buttons below it.
    static void SpanTextAcross(QMessageBox& box);

    // A file dialog named for the tests, of this system's kind, not yet
    // shown: Open chooses an existing file, Save any name, and a save never
    // asks before replacing a file (the export asks about a song itself);
    // Folder chooses an existing folder.
    enum class FileMode { Open, Save, Folder };
    std::unique_ptr<QFileDialog> NewFileDialog(const QString& name, FileMode mode) const;
    // Shows the dialog; the chosen path, or nothing for a cancel.
    std::optional<QString> Choose(QFileDialog& dialog);
    // Shows a dialog of OK and Cancel; true for OK.
    bool Ask(QDialog& dialog);

    void SetFileRunner(FileRunner runner) { fileRunner_ = std::move(runner); }
    void SetBoxRunner(BoxRunner runner) { boxRunner_ = std::move(runner); }
    void SetDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }

private:
    QWidget* window_;
    FileRunner fileRunner_;
    BoxRunner boxRunner_;
    DialogRunner dialogRunner_;
};

}  // namespace vantreo
