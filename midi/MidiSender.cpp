#include "midi/MidiSender.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace vantreo::midi {

using Clock = std::chrono::steady_clock;

namespace {

// Every sender thread of the process, counted so that a program can tell at
// its end whether one is still inside a port.
struct ThreadCount {
    std::mutex m;
    std::condition_variable cv;
    int running = 0;
    int hung = 0;     // owners given up inside a call that has not returned
    int closing = 0;  // threads closing a port (see CloseInBackground)
    int owing = 0;    // owners waiting for a port to take the ends of their notes
};


ThreadCount& Threads() {
    static ThreadCount* t = new ThreadCount;  // outlives every thread, even at exit
    return *t;
}

void CountHung(int delta) {
    std::lock_guard lk(Threads().m);
    Threads().hung += delta;
    Threads().cv.notify_all();
}

void CountOwing(int delta) {
    std::lock_guard lk(Threads().m);
    Threads().owing += delta;
    Threads().cv.notify_all();
}

// Counts the calling thread for as long as it lives.
struct Counted {
    Counted() {
        std::lock_guard lk(Threads().m);
        ++Threads().running;
    }
    ~Counted() {
        std::lock_guard lk(Threads().m);
        --Threads().running;
        Threads().cv.notify_all();
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

// Thrown inside the owner once the watch gave up on it: it then reports
// nothing more, ends what it began on the port and goes.
struct Abandoned {};

// How long the end of a program waits for owners that still owe a port
// the ends of their notes (SenderTiming::endsTimeout).
constexpr std::chrono::seconds kEndsWaitAtExit{4};

// Closes a port on a thread of its own. Closing talks to the back end (a
// JACK client's close waits for the server), which hangs while a server is
// stopped; nothing waits on a close, and nothing is lost by it: the port
// is closed only once its last message has had time to leave.
std::future<void> CloseInBackground(std::unique_ptr<MidiOutput> out) {
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    if (!out) {
        closed.set_value();
        return done;
    }
    auto* count = new Counted;
    {
        std::lock_guard lk(Threads().m);
        ++Threads().closing;
    }
    std::thread([o = std::move(out), count, closed = std::move(closed)]() mutable {
        o.reset();
        closed.set_value();
        {
            std::lock_guard lk(Threads().m);
            --Threads().closing;
        }
        delete count;
    }).detach();
    return done;
}

}  // namespace

struct MidiSender::State {
    mutable std::mutex m;
    mutable std::condition_variable cv;

    OutputFactory open;
    SendEventFn onEvent;
    SenderTiming timing;

    SendQueue queue;
    bool wantOpen = false;
    bool stop = false;
    // Counts the cancels. The owner notes it when it takes a unit; a
    // different value later means that unit was cancelled. A count, not a
    // flag that a later Post could clear: a cancel followed at once by an
    // edit cancels what was there and sends the edit.
    std::uint64_t cancelGen = 0;
    bool busy = false;         // a transfer is running
    bool abandoned = false;    // the owner hung in a call; the watch gave up on it
    // The same, read by the owner inside a call without the lock: once set,
    // it hands the port nothing more of a unit (the user was told the send
    // stopped; a message going out after that would be a half frame).
    std::atomic<bool> givenUp{false};
    // A failure was reported and nothing was delivered since: a hang that
    // follows is part of it, not a second failure (one failure, one box).
    bool failureShown = false;
    // A unit's LeadIn2 went out and its LeadOut has not.
    bool frameOpen = false;
    bool ownerDone = false;
    std::optional<Clock::time_point> callStart;  // set while the owner is inside the port

    int sent = 0;
    int inFlight = 0;  // messages of the current unit still to go

    TestNotePlayer notes;
    std::vector<MidiMessage> noteEnds;  // note-offs of stopped test notes, still to go

    // Messages that arrived at an input, to pass on (see PassOn): the music
    // goes at once, the exclusive messages one by one after the pause.
    std::vector<MidiMessage> thruMusic;
    std::deque<MidiMessage> thruSysex;
    int thruInFlight = 0;  // taken from those, not yet delivered
    bool ThruWaiting() const { return !thruMusic.empty() || !thruSysex.empty() || thruInFlight > 0; }

    int Total() const { return sent + inFlight + static_cast<int>(queue.MessageCount()); }

    // Under the lock. Nothing is reported once the owner was abandoned.
    void Emit(SendEvent e) {
        if (e.kind == SendEvent::Failed) failureShown = true;
        if (onEvent && !abandoned) onEvent(e);
    }
    void Emit(SendEvent::Kind k, Failure f = Failure::None, std::string detail = {}) {
        Emit(SendEvent{k, sent, Total(), f, std::move(detail)});
    }
};

MidiSender::MidiSender(OutputFactory open, SendEventFn onEvent, SenderTiming timing)
    : st_(std::make_shared<State>()) {
    st_->open = std::move(open);
    st_->onEvent = std::move(onEvent);
    st_->timing = timing;
    owner_ = std::thread(&MidiSender::Owner, st_);
    watch_ = std::thread(&MidiSender::Watch, st_);
}

MidiSender::~MidiSender() {
    {
        std::unique_lock lk(st_->m);
        st_->stop = true;
        st_->onEvent = nullptr;
        st_->cv.notify_all();
        // The owner finishes its unit's LeadOut and waits out the close
        // delay; a hung call is given up by the watch.
        st_->cv.wait(lk, [&] { return st_->ownerDone || st_->abandoned; });
    }
    watch_.join();
    if (st_->abandoned) {
        owner_.detach();  // still inside the port; it owns nothing of ours
    } else {
        owner_.join();
    }
}

bool MidiSender::Post(SendUnit unit) {
    std::lock_guard lk(st_->m);
    if (st_->abandoned) return false;
    st_->queue.Post(std::move(unit));
    if (st_->busy) st_->Emit(SendEvent::Progress);
    st_->cv.notify_all();
    return true;
}

void MidiSender::SetKeepOpen(bool on) {
    std::lock_guard lk(st_->m);
    st_->timing.keepOpen = on;
    st_->cv.notify_all();
}

bool MidiSender::PassOn(MidiMessage message) {
    if (message.empty()) return true;
    std::lock_guard lk(st_->m);
    if (st_->abandoned) return false;
    if (message.front() == 0xF0) {
        st_->thruSysex.push_back(std::move(message));
    } else {
        st_->thruMusic.push_back(std::move(message));
    }
    st_->cv.notify_all();
    return true;
}

void MidiSender::OpenNow() {
    std::lock_guard lk(st_->m);
    st_->wantOpen = true;
    st_->cv.notify_all();
}

void MidiSender::Cancel() {
    std::lock_guard lk(st_->m);
    st_->queue.Clear();
    ++st_->cancelGen;
    st_->cv.notify_all();
}

void MidiSender::Detach() {
    std::lock_guard lk(st_->m);
    st_->onEvent = nullptr;
}

void MidiSender::SetPause(std::chrono::milliseconds pause) {
    std::lock_guard lk(st_->m);
    st_->timing.pause = pause;
    st_->cv.notify_all();
}

void MidiSender::PlayTestNotes(const TestNoteSettings& settings) {
    std::lock_guard lk(st_->m);
    if (st_->abandoned) return;
    for (MidiMessage& m : st_->notes.Start(settings, Clock::now())) st_->noteEnds.push_back(std::move(m));
    st_->cv.notify_all();
}

void MidiSender::StopTestNotes() {
    std::lock_guard lk(st_->m);
    for (MidiMessage& m : st_->notes.Stop()) st_->noteEnds.push_back(std::move(m));
    st_->cv.notify_all();
}

bool MidiSender::TestNotesPlaying() const {
    std::lock_guard lk(st_->m);
    return st_->notes.Playing();
}

bool MidiSender::WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lk(st_->m);
    return st_->cv.wait_for(lk, timeout, [&] {
        return st_->abandoned || (!st_->busy && !st_->wantOpen && st_->queue.Empty() && st_->noteEnds.empty() &&
                                  !st_->ThruWaiting());
    });
}

bool MidiSender::Busy() const {
    std::lock_guard lk(st_->m);
    return !st_->abandoned && (st_->busy || st_->wantOpen || !st_->queue.Empty() || !st_->noteEnds.empty() ||
                               st_->ThruWaiting());
}

bool MidiSender::Broken() const {
    std::lock_guard lk(st_->m);
    return st_->abandoned;
}

void MidiSender::Watch(std::shared_ptr<State> st) {
    Counted counted;
    std::unique_lock lk(st->m);
    while (!st->ownerDone) {
        // Asleep while the owner is outside the port; otherwise awake at the
        // moment its call would count as hung.
        if (!st->callStart) {
            st->cv.wait(lk);
            continue;
        }
        st->cv.wait_until(lk, *st->callStart + st->timing.stallTimeout + std::chrono::milliseconds(1));
        if (st->callStart && Clock::now() - *st->callStart > st->timing.stallTimeout) {
            st->queue.Clear();
            st->givenUp = true;
            if (!st->failureShown) {
                // The owner ends the notes and the frame once its call
                // returns, that is once the port answers again.
                const bool owed = st->frameOpen || st->notes.Playing() || !st->noteEnds.empty();
                SendEvent e{SendEvent::Failed, st->sent, st->Total(), Failure::NotResponding,
                            "the port did not take a message in time"};
                e.ends = owed ? NoteEnds::Waiting : NoteEnds::None;
                st->Emit(std::move(e));
            }
            st->abandoned = true;
            st->busy = false;
            CountHung(+1);
            st->cv.notify_all();
            return;
        }
    }
}

// The owner thread's work, in the steps it goes through: take work (or
// close the port once it has lingered), open the port when asked, and run a
// transfer, which sends block after block, each message after the pause
// and only once the one before it was delivered. The test notes go out
// between whole messages, in the pauses and while idle; never inside a
// system-exclusive message, and a note never cuts the pause that follows one.
class MidiSender::OwnerLoop {
public:
    explicit OwnerLoop(std::shared_ptr<State> st) : st_(std::move(st)), lk_(st_->m) {}

    void Run() {
        try {
            for (;;) {
                const Work work = TakeWork();
                if (work == Work::Stop) break;
                if (work == Work::Open) {
                    OpenOnly();
                } else {
                    Transfer();
                }
            }
            EndNotesOnStop();
            WaitForEnds(Clock::now() + st_->timing.endsTimeout);
            Close();
            st_->ownerDone = true;
            st_->cv.notify_all();
        } catch (const Abandoned&) {
            // The watch reported the hang, and the call has come back: the
            // port answers again. What this owner began there is ended (the
            // notes that sounded, a frame it had opened); nothing more of a
            // unit is sent.
            FinishAbandoned();
        }
        if (endsWaiting_) CountOwing(-1);
    }

private:
    enum class Work { Open, Transfer, Stop };
    enum class Outcome { Done, Cancelled, Failed };

    // Waits for something to do, playing the test notes meanwhile; closes
    // the port once it has lingered long enough after the last message and
    // no note plays (a virtual port stays open).
    Work TakeWork() {
        for (;;) {
            if (st_->stop) {
                st_->queue.Clear();
                st_->thruMusic.clear();
                st_->thruSysex.clear();
                return Work::Stop;
            }
            if (st_->wantOpen) return Work::Open;
            if (!st_->thruMusic.empty()) {
                if (auto err = PassMusic()) NotesFailed(*err, true);
                continue;
            }
            if (!st_->queue.Empty()) return Work::Transfer;
            std::optional<Clock::time_point> sysexDue;
            if (!st_->thruSysex.empty()) {
                sysexDue = lastSysex_ ? *lastSysex_ + st_->timing.pause : Clock::now();
                if (*sysexDue <= Clock::now()) {
                    std::optional<SendError> failure;
                    if (!PassSysex(failure) && failure) NotesFailed(*failure, true);
                    continue;
                }
            }
            // Sending lets go of the lock: look at the work again after it.
            bool sentNotes = false;
            if (auto err = SendNotes(sentNotes)) {
                NotesFailed(*err);
                continue;
            }
            if (sentNotes) continue;
            std::optional<Clock::time_point> wake = NotesDue();
            if (sysexDue && (!wake || *sysexDue < *wake)) wake = sysexDue;
            if (endsWaiting_) {
                CheckEnds();
                if (endsWaiting_) {
                    const auto poll = Clock::now() + kEndsPoll;
                    if (!wake || poll < *wake) wake = poll;
                }
            }
            const bool closable = out_ && !st_->timing.keepOpen && lastSend_ && NotesQuiet() && !endsWaiting_;
            Clock::time_point closeAt{};
            if (closable) {
                closeAt = *lastSend_ + std::max(st_->timing.linger, st_->timing.closeDelay);
                if (!wake || closeAt < *wake) wake = closeAt;
            }
            if (!wake) {
                st_->cv.wait(lk_);
                continue;
            }
            if (st_->cv.wait_until(lk_, *wake) == std::cv_status::timeout && closable && Clock::now() >= closeAt &&
                st_->queue.Empty() && !st_->wantOpen && !st_->stop && NotesQuiet() && !endsWaiting_)
                Close();
        }
    }

    bool NotesQuiet() const { return !st_->notes.Playing() && st_->noteEnds.empty(); }

    // Opens the port without sending (a virtual port others connect to).
    void OpenOnly() {
        if (!out_) {
            st_->busy = true;
            auto err = Call([&] { out_ = st_->open(); });
            st_->busy = false;
            if (err) {
                out_.reset();
                st_->Emit(SendEvent{SendEvent::Failed, 0, 0, err->failure(), err->what()});
            }
        }
        st_->wantOpen = false;
        st_->cv.notify_all();
    }

    // Blocks until the queue runs dry, a cancel, a stop or a failure.
    void Transfer() {
        st_->busy = true;
        st_->sent = 0;
        st_->failureShown = false;
        Outcome outcome = Outcome::Done;
        std::optional<SendError> failure;
        while (outcome == Outcome::Done) {
            // Exclusive messages passed on go between two units, never
            // inside one's frame.
            if (!st_->thruSysex.empty()) {
                if (!PassSysex(failure)) outcome = Outcome::Failed;
                continue;
            }
            std::optional<SendUnit> unit = st_->queue.Pop();
            if (!unit) break;
            outcome = SendBlock(*unit, st_->cancelGen, failure);
        }
        st_->inFlight = 0;
        if (outcome == Outcome::Failed) {
            // What was waiting is not sent to a port that failed; the window
            // tells the user and sends the whole setup with the next edit.
            // It is reported before the port is closed: closing a port that
            // stopped taking messages can hang as well (the watch then gives
            // up on it), and the user hears of the failure at once.
            st_->queue.Clear();
            st_->busy = false;
            SendEvent e{SendEvent::Failed, st_->sent, st_->Total(), failure->failure(), failure->what()};
            e.ends = EndsOutlook(*failure);
            st_->Emit(std::move(e));
            st_->cv.notify_all();
            EndAfterFailure(*failure);
        } else {
            st_->busy = false;
            // Units posted after a cancel stay queued: the next transfer
            // takes them.
            st_->Emit(outcome == Outcome::Cancelled ? SendEvent::Cancelled : SendEvent::Done);
        }
        st_->cv.notify_all();
    }

    // One unit, LeadIn2 to LeadOut, with nothing else in between but the
    // test notes that fall due in the pauses.
    Outcome SendBlock(const SendUnit& unit, std::uint64_t gen, std::optional<SendError>& failure) {
        const std::size_t n = unit.messages.size();
        st_->inFlight = static_cast<int>(n);
        if (n > 0) frameClose_ = unit.messages.back();
        for (std::size_t i = 0; i < n; ++i) {
            if (!Pause(gen, failure)) return failure ? Outcome::Failed : CloseCancelled(unit, i, failure);
            if ((failure = SendOne(unit.messages[i]))) return Outcome::Failed;
            st_->frameOpen = i + 1 < n;
        }
        return Outcome::Done;
    }

    // A cancelled unit that was begun still gets its last message, LeadOut,
    // so that the module is not left in the middle of an edit.
    Outcome CloseCancelled(const SendUnit& unit, std::size_t next, std::optional<SendError>& failure) {
        st_->inFlight = 0;
        if (next == 0) return Outcome::Cancelled;
        st_->inFlight = 1;
        if (!Pause(std::nullopt, failure)) return Outcome::Failed;
        if ((failure = SendOne(unit.messages.back()))) return Outcome::Failed;
        st_->frameOpen = false;
        return Outcome::Cancelled;
    }

    bool Cancelled(std::optional<std::uint64_t> gen) const {
        return gen && (st_->stop || st_->cancelGen != *gen);
    }

    // Keeps the pause since the previous system-exclusive message, whatever
    // unit sent it; test notes that fall due meanwhile go out in it. False
    // when the unit of generation `gen` was cancelled meanwhile (or before),
    // or when a test note failed (`failure` then says why); with no
    // generation the pause cannot be cut short.
    bool Pause(std::optional<std::uint64_t> gen, std::optional<SendError>& failure) {
        bool sentNotes = false;
        for (;;) {
            if (Cancelled(gen)) return false;
            if ((failure = SendNotes(sentNotes))) return false;
            if (sentNotes) continue;  // the lock was let go: look again
            if (!st_->thruMusic.empty()) {
                // The music passed on does not wait for the pause.
                if ((failure = PassMusic())) return false;
                continue;
            }
            if (!lastSysex_) return !Cancelled(gen);
            const auto end = *lastSysex_ + st_->timing.pause;
            Clock::time_point wake = end;
            if (const auto noteAt = NotesDue()) wake = std::min(wake, *noteAt);
            // Waits even when the time has come, letting go of the lock for
            // a moment: a Post or a Cancel gets in between two messages.
            st_->cv.wait_until(lk_, wake, [&] { return Cancelled(gen) || !st_->thruMusic.empty(); });
            if (Clock::now() >= end) {
                // Notes due with the next message go first.
                if ((failure = SendNotes(sentNotes))) return false;
                return !Cancelled(gen);
            }
        }
    }

    // One message of a unit: see Deliver. The pause counts from the handing
    // over, as the back end times the message from then (a JACK cycle takes
    // it within one period); the wait for delivery only makes sure that the
    // port is still taking messages before the next one.
    std::optional<SendError> SendOne(const MidiMessage& msg) {
        Clock::time_point handed;
        if (auto err = Deliver(&msg, 1, handed)) return err;
        lastSysex_ = handed;
        ++st_->sent;
        --st_->inFlight;
        st_->Emit(SendEvent::Progress);
        return std::nullopt;
    }

    // Opens the port if need be, hands the messages over together, each
    // once the port is found still there, and waits until they were
    // delivered.
    std::optional<SendError> Deliver(const MidiMessage* msgs, std::size_t count, Clock::time_point& handed) {
        const auto deliveryTimeout = st_->timing.deliveryTimeout;
        auto err = Call([&] {
            bool opened = false;
            if (!out_) {
                out_ = st_->open();
                opened = true;
            }
            for (std::size_t i = 0; i < count; ++i) {
                if ((i > 0 || !opened) && !out_->StillThere())
                    throw SendError(Failure::PortVanished, "the port is no longer there");
                // Given up meanwhile (an open that hung until the port woke
                // up): the failure was reported, so nothing more goes out.
                if (st_->givenUp) return;
                out_->Send(msgs[i]);
            }
            // Taken once the last message is handed over, not before the
            // port check and the send: the pause that follows must be whole
            // at the port however long those took.
            handed = Clock::now();
        });
        if (err) return err;
        if ((err = AwaitDelivery(handed + deliveryTimeout))) return err;
        lastSend_ = handed;
        st_->failureShown = false;
        return std::nullopt;
    }

    // Waits until what was handed over has left, passing on the music
    // that arrives meanwhile: a JACK cycle takes a message only within a
    // period, and the music should not wait for it. A port that has not
    // taken it by `deadline` fails as WaitDelivered says.
    std::optional<SendError> AwaitDelivery(Clock::time_point deadline) {
        for (;;) {
            bool done = false;
            if (auto err = Call([&] { done = out_->AllDelivered(); })) return err;
            if (done) return std::nullopt;
            if (Clock::now() >= deadline) return Call([&] { out_->WaitDelivered(deadline); });
            if (auto err = PassMusic()) return err;
            st_->cv.wait_until(lk_, std::min(deadline, Clock::now() + kDeliveryPoll),
                               [&] { return !st_->thruMusic.empty(); });
        }
    }

    // Hands the music that arrived to the port at once, all together,
    // opening it if need be. Its delivery is not waited for: the next
    // message that is waits for it too.
    std::optional<SendError> PassMusic() {
        if (st_->thruMusic.empty()) return std::nullopt;
        std::vector<MidiMessage> batch;
        batch.swap(st_->thruMusic);
        ++st_->thruInFlight;
        auto err = Call([&] {
            if (!out_) out_ = st_->open();
            for (const MidiMessage& m : batch) {
                if (st_->givenUp) return;
                out_->Send(m);
            }
        });
        if (!err) lastSend_ = Clock::now();
        --st_->thruInFlight;
        st_->cv.notify_all();
        return err;
    }

    // The first exclusive message passed on, after the pause since the
    // last one; the pause counts from it, as from our own. False on a
    // failure (`failure` says which).
    bool PassSysex(std::optional<SendError>& failure) {
        if (!Pause(std::nullopt, failure)) return false;
        if (st_->thruSysex.empty()) return true;
        const MidiMessage m = std::move(st_->thruSysex.front());
        st_->thruSysex.pop_front();
        Clock::time_point handed;
        ++st_->thruInFlight;
        failure = Deliver(&m, 1, handed);
        --st_->thruInFlight;
        if (failure) return false;
        lastSysex_ = handed;
        st_->cv.notify_all();
        return true;
    }

    // When the next test notes are due: the ends of stopped notes at once,
    // else the phrase's next note; either way not before the pause that
    // follows a system-exclusive message. Notes themselves need no pause (a
    // chord's notes go together).
    std::optional<Clock::time_point> NotesDue() const {
        std::optional<Clock::time_point> due = st_->noteEnds.empty() ? st_->notes.NextDue() : Clock::now();
        if (due && lastSysex_) due = std::max(*due, *lastSysex_ + st_->timing.pause);
        return due;
    }

    // Sends the test notes due now, all in one handing over. `sent` tells
    // whether there were any (the lock was then let go). Returns the
    // failure, if any.
    std::optional<SendError> SendNotes(bool& sent) {
        sent = false;
        const std::optional<Clock::time_point> due = NotesDue();
        const auto now = Clock::now();
        if (!due || *due > now) return std::nullopt;
        // The ends of stopped notes leave their list only once delivered, so
        // that whoever waits for the sender to fall idle waits for them; the
        // phrase's notes ended meanwhile are added behind them.
        const std::size_t ends = st_->noteEnds.size();
        std::vector<MidiMessage> batch(st_->noteEnds.begin(), st_->noteEnds.end());
        for (MidiMessage& m : st_->notes.TakeDue(now)) batch.push_back(std::move(m));
        if (batch.empty()) return std::nullopt;
        sent = true;
        Clock::time_point handed;
        if (auto err = Deliver(batch.data(), batch.size(), handed)) {
            // The phrase's note-offs in the batch may not have gone out:
            // they are owed with the other ends.
            for (std::size_t i = ends; i < batch.size(); ++i)
                if (EndsNote(batch[i])) st_->noteEnds.push_back(batch[i]);
            return err;
        }
        st_->noteEnds.erase(st_->noteEnds.begin(), st_->noteEnds.begin() + static_cast<std::ptrdiff_t>(ends));
        st_->cv.notify_all();
        return std::nullopt;
    }

    // What a failure does to the notes sounding (and to a frame it cut
    // short), for its report; EndAfterFailure does it.
    NoteEnds EndsOutlook(const SendError& failure) const {
        const bool owed = st_->frameOpen || endsWaiting_ || st_->notes.Playing() || !st_->noteEnds.empty();
        if (!owed) return NoteEnds::None;
        if (!out_ || failure.failure() == Failure::PortVanished) return NoteEnds::Lost;
        if (failure.failure() == Failure::NotResponding) return NoteEnds::Waiting;
        return NoteEnds::Sent;
    }

    // After a failure (already reported): the notes that sound get their
    // ends and a frame that was begun its LeadOut (the notes first: they
    // need no pause after the last system-exclusive message, the LeadOut
    // does). A port that refused a message gets them at once; one that
    // stopped taking messages gets them handed over now and sends them
    // when it runs again (the back end withdrew only what waited at the
    // failure), the port staying open until then; one that has gone takes
    // nothing and is closed.
    void EndAfterFailure(const SendError& failure) {
        for (MidiMessage& m : st_->notes.Stop()) st_->noteEnds.push_back(std::move(m));
        std::vector<MidiMessage> owed = st_->noteEnds;
        if (st_->frameOpen) owed.push_back(frameClose_);
        st_->frameOpen = false;
        // The ends count as work until the port is closed or they are in
        // its hands, so that whoever waits for the sender to fall idle
        // finds it so; the ends a stopped port holds are not waited for
        // (see WaitIdle).
        struct ClearEnds {
            State& st;
            ~ClearEnds() {
                st.noteEnds.clear();
                st.cv.notify_all();
            }
        } clearEnds{*st_};
        if (!out_ || owed.empty() || failure.failure() == Failure::PortVanished) {
            // A port that stopped stays open with nothing owed too: the
            // next message fails within the delivery timeout, where opening
            // anew would wait on the stopped server.
            if (failure.failure() == Failure::NotResponding) {
                lastSend_ = Clock::now();
            } else {
                DropPort();
            }
            st_->cv.notify_all();
            return;
        }
        if (failure.failure() == Failure::NotResponding) {
            if (Call([&] {
                    for (const MidiMessage& m : owed) out_->Send(m);
                }))
                DropPort();
            else
                SetEndsWaiting(true);
        } else {
            const auto deliveryTimeout = st_->timing.deliveryTimeout;
            const auto handed = Clock::now();
            if (!Call([&] {
                    for (const MidiMessage& m : owed) out_->Send(m);
                    out_->WaitDelivered(handed + deliveryTimeout);
                }))
                lastSend_ = handed;
            Close();
        }
        st_->cv.notify_all();
    }

    void SetEndsWaiting(bool on) {
        if (on == endsWaiting_) return;
        endsWaiting_ = on;
        CountOwing(on ? +1 : -1);
    }

    // Whether the ends handed to a port that stopped have left; a port
    // found gone meanwhile is closed and they are given up.
    void CheckEnds() {
        bool done = false;
        bool there = true;
        const auto err = Call([&] {
            done = out_->AllDelivered();
            if (!done) there = out_->StillThere();
        });
        if (err || !there) {
            SetEndsWaiting(false);
            DropPort();
        } else if (done) {
            SetEndsWaiting(false);
            lastSend_ = Clock::now();  // the linger and the close delay count from now
        }
        st_->cv.notify_all();
    }

    // Going away: a port that owes the ends of its notes is given until
    // `until` to take them.
    void WaitForEnds(Clock::time_point until) {
        while (endsWaiting_ && Clock::now() < until) {
            st_->cv.wait_until(lk_, std::min(until, Clock::now() + kEndsPoll));
            CheckEnds();
        }
        if (endsWaiting_) {
            // Still stopped: closing would wait for it, so the close runs
            // on a thread of its own and the sender goes.
            SetEndsWaiting(false);
            CloseInBackground(std::move(out_));
        }
    }

    // A test note or a message passed on that the port would not take:
    // the same end as a failed transfer.
    void NotesFailed(const SendError& err, bool passedOn = false) {
        SendEvent e{SendEvent::Failed, 0, 0, err.failure(), err.what()};
        e.ends = EndsOutlook(err);
        e.passedOn = passedOn;
        st_->Emit(std::move(e));
        st_->cv.notify_all();
        EndAfterFailure(err);
    }

    // Going away: the notes that sound are ended before the port closes,
    // after the pause of a system-exclusive message just sent.
    void EndNotesOnStop() {
        for (MidiMessage& m : st_->notes.Stop()) st_->noteEnds.push_back(std::move(m));
        while (!st_->noteEnds.empty()) {
            if (const auto due = NotesDue(); due && *due > Clock::now()) st_->cv.wait_until(lk_, *due);
            bool sent = false;
            if (auto err = SendNotes(sent)) {
                EndAfterFailure(*err);
                break;
            }
        }
    }

    // After the watch gave up on this owner and its call came back. Under
    // the lock on entry; reports nothing.
    void FinishAbandoned() {
        for (MidiMessage& m : st_->notes.Stop()) st_->noteEnds.push_back(std::move(m));
        std::vector<MidiMessage> owed = st_->noteEnds;
        if (st_->frameOpen) owed.push_back(frameClose_);
        st_->noteEnds.clear();
        st_->frameOpen = false;
        const auto deliveryTimeout = st_->timing.deliveryTimeout;
        const auto closeDelay = st_->timing.closeDelay;
        lk_.unlock();
        if (out_ && !owed.empty()) {
            try {
                for (const MidiMessage& m : owed) out_->Send(m);
                out_->WaitDelivered(Clock::now() + deliveryTimeout);
                std::this_thread::sleep_for(closeDelay);
            } catch (const std::exception&) {
                // The port failed again: nothing more can be done for it.
            }
        }
        out_.reset();
    }

    // Closes the port once the last message has had time to leave. The
    // close runs on a thread of its own and is waited for a moment only: a
    // stopped JACK server holds a client's close until it runs again, and
    // nothing needs that close (neither the next open nor the program's
    // end), while the user would see a sender or a window that lingers.
    void Close() {
        if (!out_) return;
        if (lastSend_) st_->cv.wait_until(lk_, *lastSend_ + st_->timing.closeDelay, [&] { return st_->abandoned; });
        std::future<void> closed = CloseInBackground(std::move(out_));
        lk_.unlock();
        closed.wait_for(kCloseWait);
        lk_.lock();
    }

    // Closes the port now (it has gone, or refused a message).
    void DropPort() {
        Call([&] { out_.reset(); });
    }

    // Runs fn outside the lock, under the watch. Returns the failure, if
    // any; throws Abandoned when the watch gave up meanwhile.
    template <class Fn>
    std::optional<SendError> Call(Fn&& fn) {
        st_->callStart = Clock::now();
        st_->cv.notify_all();  // wakes the watch
        lk_.unlock();
        std::optional<SendError> err;
        try {
            fn();
        } catch (const SendError& e) {
            err = e;
        } catch (const std::exception& e) {
            err = SendError(Failure::SendFailed, e.what());
        }
        lk_.lock();
        st_->callStart.reset();
        if (st_->abandoned) {
            CountHung(-1);  // the call came back after all
            throw Abandoned{};
        }
        return err;
    }

    std::shared_ptr<State> st_;
    // Declared before the lock: destroyed after it is released, so that a
    // port closed by unwinding is closed outside the lock.
    std::unique_ptr<MidiOutput> out_;
    std::unique_lock<std::mutex> lk_;
    std::optional<Clock::time_point> lastSend_;   // of any message: the port's linger and close delay
    std::optional<Clock::time_point> lastSysex_;  // of a system-exclusive message: the pause
    MidiMessage frameClose_;    // the LeadOut of the unit being sent
    // Ends handed to a port that stopped taking messages, not yet gone out.
    bool endsWaiting_ = false;
    static constexpr std::chrono::milliseconds kEndsPoll{20};
    // How often the delivery of a message is looked at: the music that
    // arrives meanwhile waits no longer than this.
    static constexpr std::chrono::microseconds kDeliveryPoll{500};
    static constexpr std::chrono::milliseconds kCloseWait{300};
};

void MidiSender::Owner(std::shared_ptr<State> st) {
    Counted counted;
    OwnerLoop(std::move(st)).Run();
}

void RetireInBackground(std::unique_ptr<MidiSender> sender) {
    if (!sender) return;
    sender->Detach();
    // Counted before the thread starts, so that a wait right after this
    // call already sees it.
    auto* count = new Counted;
    std::thread([s = std::move(sender), count]() mutable {
        s.reset();
        delete count;
    }).detach();
}

void RunInBackground(std::function<void()> job) {
    auto* count = new Counted;
    std::thread([job = std::move(job), count] {
        job();
        delete count;
    }).detach();
}

bool WaitBackgroundThreads(std::chrono::milliseconds timeout) {
    std::unique_lock lk(Threads().m);
    return Threads().cv.wait_for(lk, timeout, [] { return Threads().running == 0; });
}

int FinishBackgroundThreads(int status) {
    // Long enough for a cancelled unit's LeadOut and the close delay, and
    // for the watch to give up on a port that hangs; no longer than that
    // once only threads that were given up on, or that close a port, are
    // left (a close waits on a stopped server; nothing is lost by not
    // waiting for it). Longer, up to kEndsWaitAtExit, while an owner waits
    // for a stopped port to take the ends of the notes it sounded: the
    // window is gone by then, the process ends as soon as they are out.
    bool ended = false;
    {
        const auto start = Clock::now();
        std::unique_lock lk(Threads().m);
        auto& t = Threads();
        const auto settled = [&] { return t.running == 0 || t.running <= t.hung + t.closing; };
        for (;;) {
            const auto until = start + (t.owing > 0 ? std::chrono::milliseconds(kEndsWaitAtExit) : std::chrono::milliseconds(3000));
            if (settled() || Clock::now() >= until) break;
            t.cv.wait_until(lk, std::min(until, Clock::now() + std::chrono::milliseconds(100)));
        }
        // A close on a server that runs takes milliseconds: given a moment.
        if (t.running > 0) t.cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return t.running == 0; });
        ended = t.running == 0;
    }
    if (ended) return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace vantreo::midi
