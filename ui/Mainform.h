// The editor's one window, Form1: the form, its controls and menus, and
// the editing of the effect setup it owns (setup_).
//
// The window shows one effect slot at a time (FX1 or FX2, chosen by the radio
// buttons EF1 and EF2). Every control handler that edits a setting writes one
// word of the setup through StoreWord, which passes a real change on to the
// MIDI link and the edit history and refreshes the label that shows the
// word; the name edit's handler (e_nameChange) stores the name and passes a
// real change on in the same way. Loading a slot into the controls is
// ParaInit. Undo and Redo replay the history's steps through the same
// controls (EditHistory.h).
//
// Around the form, each in a file of its own: the controls that draw
// themselves and the placing of the label texts (DrawnWidgets.h); the file
// commands (FileCommands.h): opening a file, the three exports, writing into
// a song and dropped files; the MIDI menu and the live output (MidiLink.h);
// the library window beside the form (LibraryWindow.h); and the boxes and
// dialogs that all of them show (Dialogs.h).
//
// The logic lives in the core (value lists, balance texts, the message list,
// the writers, the error texts); this class only wires it to the controls.
#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>

#include "model/FxCfg.h"
#include "model/ParaList.h"
#include "ui/Dialogs.h"
#include "ui/EditHistory.h"
#include "ui/FileCommands.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QScrollBar;
class QUndoStack;

namespace vantreo {

class LibraryWindow;
class MidiLink;
class SongWriteJob;
class BalanceBar;
class UpDown;

class TForm1 : public QMainWindow, private EditTarget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up and loading.
    void FormCreate();
    void InitCfg();
    void ParaInit(int s);

    // Menu commands.
    void New1Click();
    void Open1Click();
    void SMF1Click();
    void prt_outClick();
    void syx_outClick();
    void song_inClick();
    // Opens the library window, or brings it to the front.
    void LibraryClick();
    void Exit1Click();
    void About1Click();
    void Undo1Click();
    void Redo1Click();

    // Editing handlers.
    void EF1Click();
    void EF2Click();
    void EfctBoxChange();
    void PlaseChange();
    void SourceClick();
    void AmountClick();
    void EFCT_1Change();
    void EFCT_2Change();
    void e_nameChange();

    // The slot the controls show: 1 when EF2 is checked, otherwise 0. Not
    // stored anywhere; read from the buttons each time.
    int SlotIndex() const;

    // Reads a setup from a Standard MIDI File, a PRT file or a .syx and
    // shows it as New shows the factory setup (FileCommands::OpenFile). Used
    // by the open command, by a file dropped on the window and by a file
    // named at start-up.
    using OpenedBy = FileCommands::OpenedBy;
    bool OpenFile(const QString& path, OpenedBy by = OpenedBy::User);

    const FxSetup& Setup() const { return setup_; }
    // The message list as the last export or song write rebuilt it.
    const ParaList& Paras() const { return files_->Paras(); }
    // The MIDI menu and the live output to the module.
    MidiLink& Midi() { return *midi_; }
    // The edit history behind Undo and Redo: every change of the setup
    // since the window opened.
    const QUndoStack& History() const { return *history_; }

    // The About box's three lines.
    static QString AboutText();

    // Writing into a song, which runs off the window's thread.
    SongWriteJob& SongJob();
    // The library window, once it has been opened (it stays until the
    // editor closes), or null.
    LibraryWindow* Library() const { return library_.get(); }

    // Ways for tests to answer the modal windows without a user (Dialogs);
    // the program never sets them.
    // A save or open dialog, fully set up but not shown: return the chosen
    // path, or nothing for a cancel.
    using DialogRunner = Dialogs::FileRunner;
    // A message box, fully set up but not shown.
    using BoxRunner = Dialogs::BoxRunner;
    // (The library window's boxes and dialogs are answered by the same.)
    void SetDialogRunner(DialogRunner runner);
    void SetBoxRunner(BoxRunner runner);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void PlaceTexts();
    void BuildMenu();
    void Connect();
    // Every text in the language chosen now, and what a screen reader says
    // of each control.
    void RetranslateUi();
    void ShowAccessibleTexts();
    void DescribeArrows(UpDown* arrows, const QLabel* value);

    void SetLabel(QLabel* label, const QString& text);
    void FitLabel(QLabel* label);

    // Brings in a whole setup, as New and Open do: the labels and the
    // placement, then slot 1 into the controls, the title, the setup to the
    // module (with toModule, when every edit is sent) and, when anything
    // changed, one step of the history.
    void ShowSetup(const FxSetup& setup, const QString& title, bool toModule);
    // Takes a setup that the MIDI input brought (MidiLink's follow): as
    // ShowSetup, but the slot shown and the title stay.
    void FollowSetup(const FxSetup& setup, bool toModule);
    // The one path of "a setting changed": stores a control's value in a
    // word, passes a real change on to the live output and the history, and
    // refreshes the word's label.
    void StoreWord(int word, int value);
    // Refreshes the label that shows a word, if the window shows it now.
    void ShowWord(int word);

    // The history's side (EditTarget): a step's value made current again.
    void ApplyWord(int word, std::int16_t value) override;
    void ApplyName(const FxName& name) override;
    void ApplyWhole(const Whole& whole) override;
    Whole CurrentWhole() const;
    // Records New or Open, which replaced `before` with what is shown now.
    void WholeReplaced(const Whole& before);

    FxSetup setup_;
    Dialogs dialogs_{this};
    bool placed_ = false;

    QFrame* Panel2 = nullptr;
    QLabel* Label59 = nullptr;
    QRadioButton* EF1 = nullptr;
    QRadioButton* EF2 = nullptr;
    QLabel* EF1_NAME = nullptr;
    QLabel* EF2_NAME = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* EfctBox = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* e_name = nullptr;
    QLabel* Label11 = nullptr;
    QComboBox* Plase = nullptr;
    QLabel* EFCT_R1 = nullptr;
    BalanceBar* EFCT_1 = nullptr;
    QLabel* Label63 = nullptr;
    UpDown* Source = nullptr;
    QFrame* Bevel2 = nullptr;
    QLabel* Src = nullptr;
    QLabel* EFCT_R2 = nullptr;
    BalanceBar* EFCT_2 = nullptr;
    QLabel* Label65 = nullptr;
    UpDown* Amount = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Src2 = nullptr;

    QMenu* File1 = nullptr;
    QAction* New1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* SMF1 = nullptr;
    QAction* prt_out = nullptr;
    QAction* syx_out = nullptr;
    QAction* song_in = nullptr;
    QAction* Library1 = nullptr;
    QMenu* Language1 = nullptr;
    QAction* LanguageJa1 = nullptr;
    QAction* LanguageEn1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* N1 = nullptr;
    QAction* About1 = nullptr;

    QMenu* Edit1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QUndoStack* history_ = nullptr;
    EditGestures* gestures_ = nullptr;
    // Set while a step is undone or redone: the handlers that run then make
    // no new step.
    bool replaying_ = false;

    MidiLink* midi_ = nullptr;
    FileCommands* files_ = nullptr;
    std::unique_ptr<LibraryWindow> library_;
    DialogRunner fileRunner_;
    BoxRunner boxRunner_;
};

}  // namespace vantreo
