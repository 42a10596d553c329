// The window's link to a MIDI output port: the "MIDI(&M)" menu, the port
// list, and the life of the sender that carries the setup, every edit and
// the test notes to the module. What is remembered between runs is
// MidiSettings; the test notes' own dialog is TestNoteDialog.
//
// Nothing here touches a back end until the user opens the port list or a
// send needs the port: start-up only reads the remembered settings. The
// sender works on its own thread; its reports come back to the window's
// thread as queued calls, each with the number of the sender (the job) that
// made it, and the reports of a sender that was dropped are ignored. The
// window never waits on a port: the port list is read on a thread of its
// own, and a sender that is dropped (another port chosen, the window
// closed) ends on one.
#pragma once

#include <QObject>
#include <QStringList>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "midi/Follow.h"
#include "midi/Input.h"
#include "midi/MidiSender.h"
#include "midi/Ports.h"
#include "midi/TestNotes.h"
#include "model/FxCfg.h"
#include "ui/Dialogs.h"
#include "ui/MidiSettings.h"

class QAction;
class QActionGroup;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QTimer;

namespace vantreo {

class MidiLink : public QObject {
    Q_OBJECT

public:
    // Adds the MIDI menu to the window's menu bar (after what is there) and
    // reads the remembered settings. `setup` is the window's setup and
    // `dialogs` its boxes, both of which outlive this.
    MidiLink(QMainWindow* form, const FxSetup* setup, Dialogs& dialogs);
    ~MidiLink() override;

    // The menu's and the status line's texts in the language chosen now.
    void RetranslateUi();

    // Hooks for the window's handlers: a word or the name changed (sent
    // when "send on every edit" is on), or the whole setup was replaced (New).
    void WordEdited(int word);
    void NameEdited();
    void SetupReplaced();

    // Comparing (the library window's "比較"): the module holds another
    // setup than the window's for a while. Compare sends only what differs
    // from what the module holds (the window's setup, or the setup compared
    // until now), as edits are sent; without a port it shows the box that
    // asks for one and returns false. While comparing, the window's edits
    // are not sent: EndCompare sends what differs from the window's setup as
    // it is then, which carries them. Nothing here changes the window's
    // setup.
    bool Compare(const FxSetup& other);
    void EndCompare();
    bool Comparing() const { return comparing_; }

    // Menu commands.
    void SendSetupClick();
    void CancelClick();
    void ChoosePort(const midi::PortChoice& choice);
    void SetSendOnEdit(bool on);
    void SetPauseMs(int ms);
    // "テスト音を鳴らす": the phrase on or off. On without a port shows the
    // box that asks for one and stays off.
    void SetTestNotes(bool on);
    // "テスト音の設定...": the dialog; new settings take effect at once.
    void TestNoteSetupClick();
    void SetTestNoteSettings(const midi::TestNoteSettings& s);

    // The input: "入力ポート" (the port listened to; opened at once, and at
    // start-up when one is remembered; opening sends nothing), "入力をスルー"
    // (everything that arrives goes on to the output port through the one
    // sender) and "入力に合わせる" (the effect messages that arrive change
    // the window as an edit would, a burst of them one step of the history).
    void ChooseInputPort(const midi::PortChoice& choice);
    void SetThru(bool on);
    void SetFollow(bool on);
    const midi::PortChoice& InputPort() const { return settings_.inputPort; }
    bool Thru() const { return settings_.thru; }
    bool Follow() const { return settings_.follow; }
    // Whether the input port is open now.
    bool Listening() const { return input_ != nullptr; }
    // Rebuilds the input port list as its menu opens, as RefreshPortMenu.
    void RefreshInputMenu();
    // How the window takes a followed setup: shows it as one step of the
    // history, sending it to the module when `toModule` (every edit sent,
    // and not passed through already).
    using FollowTarget = std::function<void(const FxSetup& setup, bool toModule)>;
    void SetFollowTarget(FollowTarget target) { followTarget_ = std::move(target); }
    // A burst of effect messages ends when none has come for this long.
    static constexpr std::chrono::milliseconds kBurstQuiet{250};

    // Ends the link's sender away from the window's thread (the program's
    // end; the destructor does the same).
    void Shutdown();

    const midi::PortChoice& Port() const { return settings_.port; }
    bool SendOnEdit() const { return settings_.sendOnEdit; }
    int PauseMs() const { return settings_.pauseMs; }
    bool TestNotesOn() const { return testNotesOn_; }
    const midi::TestNoteSettings& TestNotes() const { return settings_.testNotes; }
    // Whether a sender exists, i.e. whether a back end was ever touched.
    bool Started() const { return sender_ != nullptr; }
    bool Busy() const;
    QString StatusText() const;
    // Rebuilds the port list as the menu opens: what is known at once, and
    // the ports themselves once a thread has read them.
    void RefreshPortMenu();

    // Test seams, for tests and benchmarks: where the port list comes from,
    // how a port is opened and the sender's timing. The program never sets
    // them.
    using Lister = std::function<midi::PortListing()>;
    using Opener = std::function<midi::OutputFactory(const midi::PortChoice&)>;
    void SetPortLister(Lister lister) { lister_ = std::move(lister); }
    void SetOpener(Opener opener) { opener_ = std::move(opener); }
    void SetStallTimeout(std::chrono::milliseconds t) { stallTimeout_ = t; }
    using InputOpener = std::function<std::unique_ptr<midi::MidiInput>(const midi::PortId&, midi::InputFn)>;
    void SetInputLister(Lister lister) { inputLister_ = std::move(lister); }
    void SetInputOpener(InputOpener opener) { inputOpener_ = std::move(opener); }
    // How often the input port is looked at (whether it is still there).
    void SetInputCheckEvery(std::chrono::milliseconds t);
    // The test-note dialog, fully set up but not shown: true for OK. (Held
    // by the window's Dialogs, which shows that dialog.)
    using DialogRunner = Dialogs::DialogRunner;
    void SetDialogRunner(DialogRunner runner) { dialogs_.SetDialogRunner(std::move(runner)); }
    // Test hook, never called by the program (it would hold the window):
    // runs the window's events until the sender is idle, the port list read
    // and every report handled. False on timeout.
    bool WaitIdle(std::chrono::milliseconds timeout);

    static QString PortText(const midi::PortChoice& choice);
    // Every text the status line at the menu bar's right end can say, in
    // the language chosen now (a count as wide as it gets).
    static QStringList StatusTexts();

protected:
    // Closing the window ends the test notes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu(QMenuBar* bar);
    void Post(midi::SendUnit unit);
    // The units that carry the module from `from` to `to`, or the whole of
    // `to` when the module may hold anything (a send failed).
    void PostDiff(const FxSetup& from, const FxSetup& to);
    // What the module is to hold: the setup compared, or the window's.
    const FxSetup& Held() const { return comparing_ ? compared_ : *setup_; }
    midi::MidiSender& Sender();
    void DropSender();
    void OnEvent(std::uint64_t job, const midi::SendEvent& e);
    void ShowPortItems(const midi::PortListing* listing);
    using AddPortItem = std::function<QAction*(const QString& text, const midi::PortChoice& choice, const char* what)>;
    AddPortItem FillPortMenu(QMenu* menu, QActionGroup* group, const char* prefix, const midi::PortListing* listing,
                             const midi::PortChoice& chosen, void (MidiLink::*choose)(const midi::PortChoice&));
    void PortsListed(std::uint64_t job, const midi::PortListing& listing);
    // Tells the user that no port is chosen yet.
    void TellNoPort();
    // The input's side.
    void OpenInput();
    void CloseInput();
    void InputOpened(std::uint64_t job, std::shared_ptr<midi::MidiInput> input, const QString& failure);
    void InputLost(std::uint64_t job, const QString& why);
    void CheckInput();
    void Arrived(std::uint64_t job, const midi::MidiMessage& m);
    void EndBurst();
    void ShowInputItems(const midi::PortListing* listing);
    void InputsListed(std::uint64_t job, const midi::PortListing& listing);
    // Tells the thru path which sender is current (null: none).
    void RelaySender();
    // Whether the output port stays open: a virtual one always, any while
    // the input is passed on.
    bool KeepOutputOpen() const;
    // The status line says a text of the line's own (null: nothing), with
    // its %1, %2 ... filled in; kept as given, so that a change of language
    // can say it again.
    void ShowStatus(const char* source, const QStringList& args = {});
    void FixStatusWidth();
    const char* statusSource_ = nullptr;
    QStringList statusArgs_;

    QMainWindow* form_;
    const FxSetup* setup_;
    Dialogs& dialogs_;

    MidiSettings settings_;
    bool testNotesOn_ = false;  // not remembered: a new run starts silent

    Lister lister_;
    Opener opener_;
    std::chrono::milliseconds stallTimeout_{2000};
    std::unique_ptr<midi::MidiSender> sender_;
    std::uint64_t senderJob_ = 0;  // the number of sender_; a new one for every sender
    std::uint64_t listJob_ = 0;    // the number of the port list being read
    bool listing_ = false;         // a port list is being read
    // The module may hold something else than the window: a send failed
    // (the user was told), so the next send carries the whole setup.
    bool wholeDue_ = false;
    std::atomic<int> pendingEvents_{0};  // reports on their way to this thread
    bool comparing_ = false;
    FxSetup compared_;  // what the module holds while comparing

    QMenu* Midi1 = nullptr;
    QMenu* MidiPort1 = nullptr;
    QAction* MidiSend1 = nullptr;
    QAction* MidiAuto1 = nullptr;
    QMenu* MidiPause1 = nullptr;
    QAction* MidiCancel1 = nullptr;
    QAction* MidiTest1 = nullptr;
    QAction* MidiTestSetup1 = nullptr;
    QActionGroup* pauseGroup_ = nullptr;
    QActionGroup* portGroup_ = nullptr;  // the port items, one checked
    QLabel* status_ = nullptr;
    bool statusWidthFixed_ = false;

    // The input. Its messages come on a thread of the back end; the thru
    // path hands them to the current sender there (under the relay's
    // lock), everything else goes through the window's thread.
    struct Relay {
        std::mutex m;
        midi::MidiSender* sender = nullptr;
        bool thru = false;
    };
    std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
    std::shared_ptr<midi::MidiInput> input_;
    std::uint64_t inputJob_ = 0;      // the number of the input being opened or open
    std::uint64_t inputListJob_ = 0;
    bool inputListing_ = false;
    bool inputOpening_ = false;
    bool inputChecking_ = false;
    Lister inputLister_;
    InputOpener inputOpener_;
    FollowTarget followTarget_;
    std::optional<midi::Follower> burst_;  // the effect messages of the burst going on
    midi::SetupDiff burstChanged_;
    QTimer* burstTimer_ = nullptr;
    QTimer* inputCheck_ = nullptr;
    QMenu* MidiInPort1 = nullptr;
    QAction* MidiThru1 = nullptr;
    QAction* MidiFollow1 = nullptr;
    QActionGroup* inputGroup_ = nullptr;
};

}  // namespace vantreo
