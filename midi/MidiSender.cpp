#include "midi/MidiSender.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace vantreo::midi {

using Clock = std::chrono::steady_clock;

struct MidiSender::State {
    mutable std::mutex m;
    mutable std::condition_variable cv;

    OutputFactory open;
    SendEventFn onEvent;
    SenderTiming timing;

    SendQueue queue;
    bool wantOpen = false;
    bool stop = false;
    bool cancel = false;
    bool busy = false;         // a transfer is running
    bool abandoned = false;    // the owner hung in a call; the watch gave up on it
    bool ownerDone = false;
    std::optional<Clock::time_point> callStart;  // set while the owner is inside the port

    int sent = 0;
    int inFlight = 0;  // messages of the current unit still to go

    TestNotePlayer notes;
    std::vector<MidiMessage> noteEnds;  // note-offs of stopped test notes, still to go

    int Total() const { return sent + inFlight + static_cast<int>(queue.MessageCount()); }

    // Under the lock. Nothing is reported once the owner was abandoned.
    void Emit(SendEvent e) {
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
    // Cancel applies to what was waiting when it was asked; a later edit is
    // sent.
    st_->cancel = false;
    if (st_->busy) st_->Emit(SendEvent::Progress);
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
    if (st_->busy) st_->cancel = true;
    st_->cv.notify_all();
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
        return st_->abandoned || (!st_->busy && !st_->wantOpen && st_->queue.Empty() && st_->noteEnds.empty());
    });
}

bool MidiSender::Busy() const {
    std::lock_guard lk(st_->m);
    return !st_->abandoned && (st_->busy || st_->wantOpen || !st_->queue.Empty() || !st_->noteEnds.empty());
}

bool MidiSender::Broken() const {
    std::lock_guard lk(st_->m);
    return st_->abandoned;
}

void MidiSender::Watch(std::shared_ptr<State> st) {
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
            st->Emit(SendEvent::Failed, Failure::NotResponding, "the port did not take a message in time");
            st->abandoned = true;
            st->busy = false;
            st->cv.notify_all();
            return;
        }
    }
}

void MidiSender::Owner(std::shared_ptr<State> st) {
    std::unique_ptr<MidiOutput> out;
    std::optional<Clock::time_point> lastSend;   // of any message
    std::optional<Clock::time_point> lastSysex;  // of a system-exclusive message
    std::unique_lock lk(st->m);

    // Runs fn outside the lock, under the watch. Returns the failure, if any.
    auto call = [&](auto&& fn) -> std::optional<SendError> {
        st->callStart = Clock::now();
        st->cv.notify_all();  // wakes the watch
        lk.unlock();
        std::optional<SendError> err;
        try {
            fn();
        } catch (const SendError& e) {
            err = e;
        } catch (const std::exception& e) {
            err = SendError(Failure::SendFailed, e.what());
        }
        lk.lock();
        st->callStart.reset();
        return err;
    };
    // Closes the port once the last message has had time to leave.
    auto close = [&] {
        if (!out) return;
        if (lastSend) st->cv.wait_until(lk, *lastSend + st->timing.closeDelay, [&] { return st->abandoned; });
        call([&] { out.reset(); });
    };
    auto finish = [&] {
        st->ownerDone = true;
        st->cv.notify_all();
    };
    // One message to the port, opening it first if need be.
    auto sendOne = [&](const MidiMessage& msg) {
        return call([&] {
            if (!out) {
                out = st->open();
            } else if (!out->StillThere()) {
                throw SendError(Failure::PortVanished, "the port is no longer there");
            }
            out->Send(msg);
        });
    };

    // Test notes. Anything that follows a system-exclusive message waits
    // for the pause after it, notes included; notes themselves need no pause
    // (a chord's notes go together), and they never hold up the next
    // system-exclusive message beyond its own pause.
    auto notesDue = [&]() -> std::optional<Clock::time_point> {
        std::optional<Clock::time_point> due = st->noteEnds.empty() ? st->notes.NextDue() : Clock::now();
        if (due && lastSysex) due = std::max(*due, *lastSysex + st->timing.pause);
        return due;
    };
    // Sends the notes due now, between two messages of a transfer or while
    // idle. Returns the failure, if any.
    auto sendNotes = [&]() -> std::optional<SendError> {
        const std::optional<Clock::time_point> due = notesDue();
        const auto now = Clock::now();
        if (!due || *due > now) return std::nullopt;
        // The ends of stopped notes leave the list only once sent, so that
        // whoever waits for the sender to fall idle waits for them.
        while (!st->noteEnds.empty()) {
            const MidiMessage msg = st->noteEnds.front();
            auto err = sendOne(msg);
            if (st->abandoned || err) return err;
            st->noteEnds.erase(st->noteEnds.begin());
            lastSend = Clock::now();
        }
        for (const MidiMessage& msg : st->notes.TakeDue(now)) {
            auto err = sendOne(msg);
            if (st->abandoned || err) return err;
            lastSend = Clock::now();
        }
        st->cv.notify_all();
        return std::nullopt;
    };
    // After a failure: the notes that sound are ended as far as the port
    // still takes messages (a port that has gone takes none).
    auto endNotesAfterFailure = [&](const SendError& failure) {
        for (MidiMessage& m : st->notes.Stop()) st->noteEnds.push_back(std::move(m));
        while (out && failure.failure() != Failure::PortVanished && !st->noteEnds.empty()) {
            const MidiMessage msg = st->noteEnds.front();
            if (call([&] { out->Send(msg); }) || st->abandoned) break;
            st->noteEnds.erase(st->noteEnds.begin());
        }
        st->noteEnds.clear();
    };
    // A test note the port would not take: the same end as a failed
    // transfer.
    auto notesFailed = [&](const SendError& err) {
        endNotesAfterFailure(err);
        if (st->abandoned) return;
        call([&] { out.reset(); });
        if (st->abandoned) return;
        st->Emit(SendEvent{SendEvent::Failed, 0, 0, err.failure(), err.what()});
        st->cv.notify_all();
    };

    for (;;) {
        // Idle: wait for work, playing the test notes; close the port when
        // it has lingered long enough and no note plays.
        while (!st->stop && st->queue.Empty() && !st->wantOpen) {
            if (auto err = sendNotes()) {
                notesFailed(*err);
                if (st->abandoned) return;
                continue;
            }
            if (st->abandoned) return;
            const std::optional<Clock::time_point> noteAt = notesDue();
            const bool closable = out && !st->timing.keepOpen && lastSend && !st->notes.Playing();
            std::optional<Clock::time_point> wake = noteAt;
            Clock::time_point closeAt{};
            if (closable) {
                closeAt = *lastSend + std::max(st->timing.linger, st->timing.closeDelay);
                if (!wake || closeAt < *wake) wake = closeAt;
            }
            if (!wake) {
                st->cv.wait(lk);
                continue;
            }
            st->cv.wait_until(lk, *wake);
            if (closable && Clock::now() >= closeAt && st->queue.Empty() && !st->stop && !st->notes.Playing() &&
                st->noteEnds.empty()) {
                close();
                if (st->abandoned) return;
            }
        }
        if (st->stop && st->queue.Empty()) break;
        if (st->wantOpen) {
            if (!out) {
                st->busy = true;
                auto err = call([&] { out = st->open(); });
                if (st->abandoned) return;
                st->busy = false;
                if (err) {
                    st->Emit(SendEvent{SendEvent::Failed, 0, 0, err->failure(), err->what()});
                    out.reset();
                }
            }
            st->wantOpen = false;
            st->cv.notify_all();
            continue;
        }

        // One transfer: units until the queue runs dry.
        st->busy = true;
        st->sent = 0;
        st->cancel = false;
        bool cancelled = false;
        std::optional<SendError> failure;
        while (!failure && !cancelled) {
            std::optional<SendUnit> unit = st->queue.Pop();
            if (!unit) break;
            const int n = static_cast<int>(unit->messages.size());
            st->inFlight = n;
            for (int i = 0; i < n; ++i) {
                if ((st->cancel || st->stop) && !cancelled) {
                    cancelled = true;
                    // Close an edit that was begun: its last message is LeadOut.
                    if (i == 0) break;
                    st->inFlight = 1;
                    i = n - 1;
                }
                // Keep the pause since the previous system-exclusive
                // message; test notes that fall due meanwhile go out in it.
                bool takeCancel = false;
                for (;;) {
                    failure = sendNotes();
                    if (st->abandoned) return;
                    if (failure) break;
                    const bool stopping = (st->cancel || st->stop) && !cancelled;
                    if (stopping) {
                        takeCancel = true;
                        break;
                    }
                    if (!lastSysex || Clock::now() >= *lastSysex + st->timing.pause) break;
                    Clock::time_point wake = *lastSysex + st->timing.pause;
                    if (const auto noteAt = notesDue()) wake = std::min(wake, *noteAt);
                    st->cv.wait_until(lk, wake, [&] { return (st->cancel || st->stop) && !cancelled; });
                }
                if (failure) break;
                if (takeCancel) {
                    --i;  // take the cancel at the top of the loop
                    continue;
                }
                const MidiMessage& msg = unit->messages[static_cast<std::size_t>(i)];
                failure = sendOne(msg);
                if (st->abandoned) return;
                if (failure) break;
                lastSend = Clock::now();
                lastSysex = lastSend;
                ++st->sent;
                --st->inFlight;
                st->Emit(SendEvent::Progress);
            }
            st->inFlight = 0;
        }

        if (failure) {
            st->queue.Clear();
            endNotesAfterFailure(*failure);
            if (st->abandoned) return;
            call([&] { out.reset(); });
            if (st->abandoned) return;
            st->busy = false;
            st->Emit(SendEvent::Failed, failure->failure(), failure->what());
        } else {
            if (cancelled) st->queue.Clear();
            st->busy = false;
            st->Emit(cancelled ? SendEvent::Cancelled : SendEvent::Done);
        }
        st->cancel = false;
        st->cv.notify_all();
    }

    // Going away: the notes that sound are ended before the port closes.
    for (MidiMessage& m : st->notes.Stop()) st->noteEnds.push_back(std::move(m));
    while (!st->noteEnds.empty()) {
        if (const auto due = notesDue(); due && *due > Clock::now()) st->cv.wait_until(lk, *due);
        auto err = sendNotes();
        if (st->abandoned) return;
        if (err) break;
    }
    close();
    if (st->abandoned) return;
    finish();
}

}  // namespace vantreo::midi
