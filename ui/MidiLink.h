// The window's link to a MIDI output port: the "MIDI(&M)" menu, the
// remembered port, toggle and pause, and the sender that carries the setup
// and every edit to the module.
//
// Nothing here touches a back end until the user opens the port list or a
// send needs the port: start-up only reads the remembered settings. The
// sender works on its own thread; its reports come back to the window's
// thread as queued calls, so the window never waits on a port.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "midi/MidiSender.h"
#include "midi/Ports.h"
#include "model/FxCfg.h"

class QAction;
class QActionGroup;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace vantreo {

class MidiLink : public QObject {
    Q_OBJECT

public:
    // Shows a message box through the window's own box seam.
    using BoxFn = std::function<void(const QString& name, const QString& text, bool error)>;

    // Adds the MIDI menu to the window's menu bar (after what is there) and
    // reads the remembered settings. `setup` is the window's setup, which
    // outlives this.
    MidiLink(QMainWindow* form, const FxSetup* setup, BoxFn box);
    ~MidiLink() override;

    // Hooks for the window's handlers: a word or the name changed (sent
    // when "send on every edit" is on), or the whole setup was replaced (New).
    void WordEdited(int word);
    void NameEdited();
    void SetupReplaced();

    // Menu commands.
    void SendSetupClick();
    void CancelClick();
    void ChoosePort(const midi::PortChoice& choice);
    void SetSendOnEdit(bool on);
    void SetPauseMs(int ms);

    const midi::PortChoice& Port() const { return port_; }
    bool SendOnEdit() const { return sendOnEdit_; }
    int PauseMs() const { return pauseMs_; }
    // Whether a sender exists, i.e. whether a back end was ever touched.
    bool Started() const { return sender_ != nullptr; }
    bool Busy() const;
    QString StatusText() const;
    // The port list as the user last saw it: rebuilt before it shows.
    void RefreshPortMenu();

    // For tests and benchmarks: where the port list comes from, how a port
    // is opened and the sender's timing. The program never sets them.
    using Lister = std::function<midi::PortListing()>;
    using Opener = std::function<midi::OutputFactory(const midi::PortChoice&)>;
    void SetPortLister(Lister lister) { lister_ = std::move(lister); }
    void SetOpener(Opener opener) { opener_ = std::move(opener); }
    void SetStallTimeout(std::chrono::milliseconds t) { stallTimeout_ = t; }
    // Test hook, never called by the program (it would hold the window):
    // runs the window's events until the sender is idle and its reports are
    // handled. False on timeout.
    bool WaitIdle(std::chrono::milliseconds timeout);

    static QString PortText(const midi::PortChoice& choice);

private:
    void BuildMenu(QMenuBar* bar);
    void Post(midi::SendUnit unit);
    midi::MidiSender& Sender();
    void DropSender();
    void OnEvent(const midi::SendEvent& e);
    void SaveSettings() const;
    void LoadSettings();
    void ShowStatus(const QString& text);

    QMainWindow* form_;
    const FxSetup* setup_;
    BoxFn box_;

    midi::PortChoice port_;
    bool sendOnEdit_ = false;
    int pauseMs_ = midi::kDefaultPauseMs;

    Lister lister_;
    Opener opener_;
    std::chrono::milliseconds stallTimeout_{2000};
    std::unique_ptr<midi::MidiSender> sender_;
    std::atomic<int> pendingEvents_{0};  // reports on their way to this thread

    QMenu* Midi1 = nullptr;
    QMenu* MidiPort1 = nullptr;
    QAction* MidiSend1 = nullptr;
    QAction* MidiAuto1 = nullptr;
    QMenu* MidiPause1 = nullptr;
    QAction* MidiCancel1 = nullptr;
    QActionGroup* pauseGroup_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace vantreo
