// Sends queued messages to one output port from a thread of its own.
//
// The back ends are not thread-safe, and a call into one can block (a JACK
// server that is stopped or gone never answers). So exactly one thread, the
// owner, opens the port, sends and closes it; the editor and the export tool
// only post work and read events. A second, small thread watches the owner:
// a call into the port that does not return within the stall timeout ends
// the transfer with a failure, and the owner is left behind (it holds only
// shared state, so nothing dangles) while the caller goes on.
//
// Each message is sent only once the one before it has been delivered (see
// MidiOutput::WaitDelivered) and the pause has passed since: a port that
// stops taking messages fails the send instead of piling them up, so the
// module never gets a burst without its pauses when the port wakes up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "midi/SendQueue.h"
#include "midi/TestNotes.h"

namespace vantreo::midi {

enum class Failure {
    None,
    OpenFailed,     // the port could not be opened (not there, back end unreachable)
    PortVanished,   // the port went away during a transfer
    SendFailed,     // the back end refused a message
    NotResponding,  // a call into the port did not return in time
};

// Thrown by an output (or its factory) when the port fails.
class SendError : public std::runtime_error {
public:
    SendError(Failure failure, const std::string& detail) : std::runtime_error(detail), failure_(failure) {}
    Failure failure() const { return failure_; }

private:
    Failure failure_;
};

// One opened port. Used by the owner thread only.
class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    // Hands one message to the back end. Throws SendError.
    virtual void Send(const MidiMessage& message) = 0;
    // Returns once everything handed over has left for the port; throws
    // SendError (NotResponding) when that has not happened by `deadline`,
    // and then withdraws what is still waiting, so that nothing goes out
    // late. What is handed over after that is not withdrawn: it leaves as
    // soon as the port takes messages again. A back end that delivers
    // within Send keeps this default.
    virtual void WaitDelivered(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
    // Whether everything handed over has left, without waiting.
    virtual bool AllDelivered() { return true; }
    // Whether the port is still there to send to. May throw SendError
    // (PortVanished) to say why it is not.
    virtual bool StillThere() = 0;
};

// Opens a fresh output; throws SendError. Called on the owner thread.
using OutputFactory = std::function<std::unique_ptr<MidiOutput>()>;

// For a failure: what becomes of the test notes that were sounding (and
// of the LeadOut of a frame the failure cut short).
enum class NoteEnds {
    None,     // no note was sounding, no frame open
    Sent,     // their ends were sent as far as the port took them
    Waiting,  // the port takes no messages now; the ends go out once it does
    Lost,     // the port has gone: they could not be ended
};

struct SendEvent {
    enum Kind { Progress, Done, Cancelled, Failed };
    Kind kind = Progress;
    int sent = 0;   // messages sent in this transfer
    int total = 0;  // messages sent plus those still to go
    Failure failure = Failure::None;
    std::string detail;  // the back end's words, for a failure
    NoteEnds ends = NoteEnds::None;  // for a failure
    // A failure met while passing on what arrived at an input (thru), with
    // no send of the window's under way.
    bool passedOn = false;
};

// Called on the sender's threads; must be quick and must not call back into
// the sender (the window posts it to its own thread).
using SendEventFn = std::function<void(const SendEvent&)>;

struct SenderTiming {
    std::chrono::milliseconds pause{kDefaultPauseMs};
    // A message not delivered this long after it was handed over fails
    // the send: the port stopped taking messages (a stopped JACK server).
    std::chrono::milliseconds deliveryTimeout{1000};
    // A call into the port taking longer than this counts as hung. Longer
    // than deliveryTimeout, which a back end keeps by itself.
    std::chrono::milliseconds stallTimeout{2000};
    // At the sender's end, how long a port that stopped taking messages is
    // still waited for to take the ends of the notes it sounded (and the
    // LeadOut of a frame a failure cut short) before it is closed anyway.
    std::chrono::milliseconds endsTimeout{4000};
    // The last message of a transfer can be lost when the port is closed at
    // once, so the port stays open at least this long after it.
    std::chrono::milliseconds closeDelay{100};
    // The port stays open this long after a transfer for the next edit.
    std::chrono::milliseconds linger{1000};
    // A virtual port stays open as long as the sender lives, so that other
    // programs can stay connected to it.
    bool keepOpen = false;
};

class MidiSender {
public:
    MidiSender(OutputFactory open, SendEventFn onEvent, SenderTiming timing = {});
    ~MidiSender();
    MidiSender(const MidiSender&) = delete;
    MidiSender& operator=(const MidiSender&) = delete;

    // Queues a unit (coalescing with a waiting one of the same key) and
    // returns at once. False when the sender is broken (see Broken).
    bool Post(SendUnit unit);
    // Opens the port now without sending anything (a virtual port that
    // others should be able to connect to before the first edit).
    void OpenNow();
    // Drops everything waiting. A unit already begun gets its closing
    // LeadOut, so the module is not left in the middle of an edit. Units
    // posted after the cancel are sent: each cancel counts up a generation,
    // and only the units taken before it are dropped.
    void Cancel();
    // No report is made after this returns (the receiver is going away).
    void Detach();
    void SetPause(std::chrono::milliseconds pause);
    // Keeps the port open for as long as this is on (SenderTiming::keepOpen),
    // e.g. while what arrives at an input is passed on: a port opened anew
    // for each note after a silence would hold that note back.
    void SetKeepOpen(bool on);

    // Passes on a whole message that arrived at an input port (thru), on
    // the same port and the same thread as everything else, so that it
    // never lands inside another message nor an edit's frame. Music (notes,
    // controllers, clock: anything but a system-exclusive message) goes at
    // once, even in the pause after an exclusive message and while the one
    // before it is being delivered. An exclusive message waits for the
    // pause after the last one (ours or passed on) and for the unit being
    // sent to end with its LeadOut; then it goes before the next unit, in
    // the order they arrived. Nothing is reported for these messages but a
    // failure of the port. Returns at once; may be called from any thread
    // (the input's). False when the sender is broken.
    bool PassOn(MidiMessage message);

    // Test notes: the phrase played over and over through the port, its
    // messages put between the queued ones (after the pause that follows a
    // system-exclusive message, like any message). Starting again, with the
    // same or new settings, ends the notes sounding first. Stopping sends a
    // note-off for every note still sounding and All Notes Off on the
    // channel; so do a failure of the port and the sender's destruction. A
    // port that stopped taking messages gets them (and the LeadOut of a
    // frame the failure cut short) as soon as it takes messages again: the
    // port stays open for that, and the sender's destruction waits for it
    // up to endsTimeout. Only a port that has gone cannot get them; the
    // failure's report says which (SendEvent::ends).
    void PlayTestNotes(const TestNoteSettings& settings);
    void StopTestNotes();
    bool TestNotesPlaying() const;

    // Waits until nothing is being sent or waiting (test notes that play on
    // do not count; the note-offs of stopped ones do, except those handed
    // to a port that stopped taking messages, which go out when it runs
    // again). False on timeout.
    bool WaitIdle(std::chrono::milliseconds timeout) const;
    bool Busy() const;
    // A call into the port hung; this sender sends no more. Make a new one.
    bool Broken() const;

private:
    struct State;
    class OwnerLoop;
    static void Owner(std::shared_ptr<State> st);
    static void Watch(std::shared_ptr<State> st);

    std::shared_ptr<State> st_;
    std::thread owner_;
    std::thread watch_;
};

// Ends a sender away from the calling thread: its destructor closes the
// unit begun and the port, which can take a while or hang. The window uses
// this so that it never waits on a port. No report comes after the call.
void RetireInBackground(std::unique_ptr<MidiSender> sender);

// Runs a job that may call into a back end (listing the ports) on a thread
// of its own, counted with the sender threads below.
void RunInBackground(std::function<void()> job);

// Waits until every thread of this process that may be inside a back end
// (owners, watches, senders ending and jobs in the background) has ended.
// False on timeout: one is still inside a port that hangs.
bool WaitBackgroundThreads(std::chrono::milliseconds timeout);

// The end of a program that used MIDI: returns `status` once the threads
// above have ended; when one still hangs inside a back end after a few
// seconds, ends the process at once with `status` instead (std::_Exit,
// after flushing the standard streams), so that the libraries' exit
// handlers do not run under a thread that is still inside them.
int FinishBackgroundThreads(int status);

}  // namespace vantreo::midi
