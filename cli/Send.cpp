#include "cli/Send.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/Messages.h"
#include "cli/Options.h"
#include "midi/Follow.h"
#include "midi/Input.h"
#include "midi/MidiSender.h"
#include "midi/SendQueue.h"
#include "platform/Platform.h"
#include "model/IoError.h"

namespace vantreo::cli {

PortPick PickPort(std::string_view given, const midi::PortListing& listing) {
    const auto& ports = listing.ports;
    long long n = 0;
    if (ParseWhole(given, n) && given.front() != '+' && given.front() != '-') {
        if (n < static_cast<long long>(ports.size())) return {ports[static_cast<std::size_t>(n)], {}};
        return {std::nullopt, "there is no port number " + std::string(given) + " (" + std::to_string(ports.size()) +
                                  " port" + (ports.size() == 1 ? "" : "s") + " listed)"};
    }
    for (const midi::PortId& p : ports) {
        if (p.name == given) return {p, {}};
    }
    auto lower = [](std::string t) {
        for (char& c : t) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return t;
    };
    const std::string want = lower(std::string(given));
    std::vector<const midi::PortId*> hits;
    for (const midi::PortId& p : ports) {
        if (lower(p.name).find(want) != std::string::npos) hits.push_back(&p);
    }
    if (hits.size() == 1) return {*hits.front(), {}};
    if (hits.empty()) return {std::nullopt, "no port's name holds " + Quoted(given)};
    std::string names;
    for (const midi::PortId* p : hits) names += (names.empty() ? "" : ", ") + Quoted(p->name);
    return {std::nullopt, Quoted(given) + " fits " + std::to_string(hits.size()) + " ports (" + names +
                              "); give more of the name or the number"};
}

std::string PortLines(const midi::PortListing& listing) {
    std::string s;
    for (std::size_t i = 0; i < listing.ports.size(); ++i)
        s += std::to_string(i) + ": " + listing.ports[i].name + " (" + listing.ports[i].api + ")\n";
    return s;
}

std::string InputPortLines(const midi::PortListing& inputs, std::size_t first) {
    std::string s;
    for (std::size_t i = 0; i < inputs.ports.size(); ++i) {
        s += std::to_string(first + i);
        s += ": ";
        s += kInputMark;
        s += inputs.ports[i].name;
        s += " (";
        s += inputs.ports[i].api;
        s += ")\n";
    }
    return s;
}

PortPick PickInputPort(std::string_view given, const midi::PortListing& outputs, const midi::PortListing& inputs) {
    long long n = 0;
    if (ParseWhole(given, n) && given.front() != '+' && given.front() != '-') {
        const std::size_t before = outputs.ports.size();
        const std::size_t total = before + inputs.ports.size();
        if (n < static_cast<long long>(before))
            return {std::nullopt, "port number " + std::string(given) +
                                      " is an output port; give one listed under " + std::string(kInputMark) +
                                      "by --list-ports"};
        if (n < static_cast<long long>(total)) return {inputs.ports[static_cast<std::size_t>(n) - before], {}};
        return {std::nullopt, "there is no port number " + std::string(given) + " (" + std::to_string(total) +
                                  " port" + (total == 1 ? "" : "s") + " listed)"};
    }
    return PickPort(given, inputs);
}

namespace {

std::string FailureText(midi::Failure f) {
    switch (f) {
    case midi::Failure::OpenFailed: return "the port could not be opened";
    case midi::Failure::PortVanished: return "the port went away while sending";
    case midi::Failure::SendFailed: return "the port refused a message";
    case midi::Failure::NotResponding: return "the port stopped taking messages";
    case midi::Failure::None: break;
    }
    return "the send failed";
}

// Why no port can be listed: the MIDI library missing, or no back end.
std::string NoBackEndText(const midi::PortListing& listing) {
    if (!listing.moduleProblem.empty()) return "the MIDI library could not be loaded: " + listing.moduleProblem;
    return "no MIDI back end could be reached (no ALSA sequencer, no JACK server)";
}

// How a send stands: how the sender's last transfer ended, and the signal
// that asked to stop, if any. The sender's thread and the signal thread
// tell it; the tool's thread waits on it.
class SendState {
public:
    void Report(const midi::SendEvent& e) {
        std::lock_guard lk(m_);
        if (e.kind != midi::SendEvent::Progress) end_ = e;
        cv_.notify_all();
    }
    void Stop(int signal) {
        std::lock_guard lk(m_);
        stopSignal_ = signal;
        cv_.notify_all();
    }

    // Until the transfer ends or a stop is asked for.
    void WaitEndOrStop() {
        std::unique_lock lk(m_);
        cv_.wait(lk, [&] { return end_.has_value() || stopSignal_ != 0; });
    }
    // Until the time, a failure or a stop.
    void WaitFailureOrStop(std::chrono::steady_clock::time_point until) {
        std::unique_lock lk(m_);
        cv_.wait_until(lk, until, [&] { return (end_ && end_->kind == midi::SendEvent::Failed) || stopSignal_ != 0; });
    }

    bool Ended(midi::SendEvent::Kind kind) const {
        std::lock_guard lk(m_);
        return end_ && end_->kind == kind;
    }
    int StopSignal() const {
        std::lock_guard lk(m_);
        return stopSignal_;
    }
    std::optional<midi::SendEvent> End() const {
        std::lock_guard lk(m_);
        return end_;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::optional<midi::SendEvent> end_;
    int stopSignal_ = 0;
};

// Sends the whole setup and waits for the end, then plays the test notes
// for their time, if asked. The sender's watch ends a send that hangs, so
// this always returns.
//
// Once the send begins, Ctrl+C, kill or a closed terminal (SIGINT, SIGTERM,
// SIGHUP) no longer end the tool at once: the request is taken on a thread
// of its own (platform::StopRequests) and the tool ends the way it ends
// anyway: the send is cancelled between whole messages (an edit begun gets
// its LeadOut, so the module does not wait for it), the notes sounding get
// their note-offs and All Notes Off, and the tool exits with 128 + the
// signal's number and one line saying what was left undone.
int Send(const FxSetup& setup, int pauseMs, int testNotesSeconds, const midi::PortChoice& choice,
         const std::string& label, std::ostream& err) {
    SendState state;
    midi::MidiSender sender(
        midi::PortOutputFactory(choice), [&](const midi::SendEvent& e) { state.Report(e); },
        midi::TimingFor(choice, std::chrono::milliseconds(pauseMs)));
    auto fail = [&] {
        const midi::SendEvent end = *state.End();
        ErrorLine(err, label + ": " + FailureText(end.failure) + (end.detail.empty() ? "" : " (" + end.detail + ")"));
        return kExitFileError;
    };
    auto waitIdle = [&] {
        while (!sender.WaitIdle(std::chrono::seconds(1))) {
        }
    };
    if (choice.kind == midi::PortChoice::Virtual) {
        // Others connect to a virtual port themselves; give them the time.
        // It is said to be open only once it is.
        sender.OpenNow();
        if (!sender.WaitIdle(std::chrono::seconds(10))) {
            ErrorLine(err, label + ": " + FailureText(midi::Failure::NotResponding));
            return kExitFileError;
        }
        if (state.Ended(midi::SendEvent::Failed)) return fail();
        ErrorLine(err, std::string("the virtual port \"") + midi::kClientName + ":" + midi::kOutPortName +
                           "\" is open; connect to it, then press Enter to send.");
        std::string line;
        std::getline(std::cin, line);
    }

    // Nothing has gone out before this point (a signal until here ends the
    // tool at once, as it always did); from here on a signal is a request.
    platform::StopRequests stop([&](int sig) { state.Stop(sig); });
    auto stopped = [&](const std::string& undone) {
        const int sig = state.StopSignal();
        ErrorLine(err, label + ": interrupted by " + platform::SignalName(sig) + "; " + undone);
        return platform::StoppedStatus(sig);
    };
    auto stopAsked = [&] { return state.StopSignal() != 0; };

    const std::string kNothingUndone = "the send had ended; nothing was left undone";
    const std::size_t setupCount = midi::WholeSetupUnit(setup).messages.size();
    sender.Post(midi::WholeSetupUnit(setup));
    state.WaitEndOrStop();
    if (stopAsked()) {
        // Cancelled between two messages; the edit begun is closed. (A
        // unit the sender had not taken yet is dropped without a report:
        // hence the wait for idle, not for an event.)
        sender.Cancel();
        waitIdle();
        if (state.Ended(midi::SendEvent::Failed)) return fail();
        if (!state.Ended(midi::SendEvent::Done)) {
            const std::optional<midi::SendEvent> end = state.End();
            const int sent = end ? end->sent : 0;
            if (sent == 0) return stopped("nothing was sent");
            return stopped("the setup was sent only in part (" + std::to_string(sent) + " of " +
                           std::to_string(setupCount) + " messages, closed with LeadOut)");
        }
        return stopped(testNotesSeconds > 0 ? "the setup was sent; the test notes were not played" : kNothingUndone);
    }
    waitIdle();
    if (state.Ended(midi::SendEvent::Failed)) return fail();
    if (testNotesSeconds > 0 && state.Ended(midi::SendEvent::Done)) {
        sender.PlayTestNotes(midi::TestNoteSettings{});
        const auto begin = std::chrono::steady_clock::now();
        state.WaitFailureOrStop(begin + std::chrono::seconds(testNotesSeconds));
        const auto played =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin).count();
        // Every note started is ended before the port closes.
        sender.StopTestNotes();
        waitIdle();
        if (state.Ended(midi::SendEvent::Failed)) return fail();
        if (stopAsked())
            return stopped("the setup was sent; the test notes were ended after " + std::to_string(played) + " of " +
                           std::to_string(testNotesSeconds) + " seconds");
    }
    if (state.Ended(midi::SendEvent::Done)) {
        // A signal just as the work ended is still answered as one, so
        // that a script sees it.
        if (stopAsked()) return stopped(kNothingUndone);
        return kExitOk;
    }
    ErrorLine(err, label + ": the send failed");
    return kExitFileError;
}


// What arrives at the port, handed over from the back end's thread.
class Arrivals {
public:
    void Add(const midi::MidiMessage& m) {
        std::lock_guard lk(m_);
        queue_.push_back(m);
        cv_.notify_all();
    }
    void Stop(int signal) {
        std::lock_guard lk(m_);
        stopSignal_ = signal;
        cv_.notify_all();
    }
    // The messages that arrived, after waiting until one does, a stop is
    // asked for or the time comes.
    std::deque<midi::MidiMessage> Take(std::chrono::steady_clock::time_point until) {
        std::unique_lock lk(m_);
        cv_.wait_until(lk, until, [&] { return !queue_.empty() || stopSignal_ != 0; });
        std::deque<midi::MidiMessage> got;
        got.swap(queue_);
        return got;
    }
    bool Stopped() const {
        std::lock_guard lk(m_);
        return stopSignal_ != 0;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<midi::MidiMessage> queue_;
    int stopSignal_ = 0;
};

// --listen: each setting that an arriving effect message changes, as a
// line of --show, until the seconds pass or a stop is asked for (exit 0).
// Nothing is known of the module at first, so the first value of each
// setting is printed too. The port going away ends it with one line
// (exit 1).
int Listen(const midi::PortId& port, int seconds, std::ostream& out, std::ostream& err) {
    const std::string label = "--listen " + ShownName(port.name);
    Arrivals arrivals;
    std::unique_ptr<midi::MidiInput> input;
    try {
        input = midi::OpenInputPort(port, [&](const midi::MidiMessage& m) { arrivals.Add(m); });
    } catch (const midi::SendError& e) {
        ErrorLine(err, label + ": " + FailureText(midi::Failure::OpenFailed) + " (" + e.what() + ")");
        return kExitFileError;
    }
    platform::StopRequests stop([&](int sig) { arrivals.Stop(sig); });
    midi::Follower follow;
    auto print = [&](const midi::SetupDiff& d) {
        for (const int w : d.words) out << ShowLine(follow.Setup(), w) << '\n';
        if (d.name) out << ShowNameLine(follow.Setup()) << '\n';
        return !d.Empty() ? static_cast<bool>(out.flush()) : true;
    };
    auto tell = [&](const std::deque<midi::MidiMessage>& messages) {
        for (const midi::MidiMessage& m : messages) {
            if (!print(follow.Take(m))) return false;
        }
        return true;
    };
    auto cannotWrite = [&] {
        ErrorLine(err, "the settings could not be written to standard output");
        return kExitFileError;
    };
    using Clock = std::chrono::steady_clock;
    const auto end = seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point::max();
    std::string failure;
    auto nextLook = Clock::now();
    while (!arrivals.Stopped() && Clock::now() < end) {
        // The port is looked at a few times a second: a program that closed
        // it, or a server that went, ends the listening.
        const auto until = std::min(end, Clock::now() + std::chrono::milliseconds(250));
        if (!tell(arrivals.Take(until))) return cannotWrite();
        if (Clock::now() < nextLook) continue;
        nextLook = Clock::now() + std::chrono::milliseconds(250);
        try {
            if (!input->StillThere()) failure = "the port went away";
        } catch (const midi::SendError& e) {
            failure = std::string("the port went away (") + e.what() + ")";
        }
        if (!failure.empty()) break;
    }
    const std::uint64_t dropped = input->Dropped();
    input.reset();
    // What had arrived before the end is still told.
    if (!tell(arrivals.Take(Clock::now())) || !print(follow.Flush())) return cannotWrite();
    if (dropped > 0)
        ErrorLine(err, label + ": " + std::to_string(dropped) + " message" + (dropped == 1 ? "" : "s") +
                           " too long or cut short " + (dropped == 1 ? "was" : "were") + " dropped");
    if (!failure.empty()) {
        ErrorLine(err, label + ": " + failure);
        return kExitFileError;
    }
    return kExitOk;
}

}  // namespace

int RunLiveOutput(const ExportJob& job, const FxSetup& setup, std::ostream& out, std::ostream& err) {
    if (job.listPorts || job.sendPort || job.listenPort) {
        const midi::PortListing listing = midi::ListOutputPorts();
        if (job.listenPort) {
            const midi::PortListing inputs = midi::ListInputPorts();
            PortPick pick = PickInputPort(*job.listenPort, listing, inputs);
            if (!pick.port && inputs.reachable.empty()) pick.error = NoBackEndText(inputs);
            if (!pick.port) {
                ErrorLine(err, "--listen " + ShownName(*job.listenPort) + ": " + pick.error);
                return kExitFileError;
            }
            return Listen(*pick.port, job.listenSeconds, out, err);
        }
        if (job.listPorts) {
            out << PortLines(listing);
            out << InputPortLines(midi::ListInputPorts(), listing.ports.size());
            if (!out.flush()) return kExitFileError;
            if (listing.reachable.empty()) {
                ErrorLine(err, NoBackEndText(listing));
                return kExitFileError;
            }
        }
        if (job.sendPort) {
            PortPick pick = PickPort(*job.sendPort, listing);
            if (!pick.port && listing.reachable.empty()) pick.error = NoBackEndText(listing);
            if (!pick.port) {
                ErrorLine(err, "--send " + ShownName(*job.sendPort) + ": " + pick.error);
                return kExitFileError;
            }
            return Send(setup, job.pauseMs, job.testNotesSeconds, midi::PortChoice::Of(*pick.port),
                        ShownName(pick.port->name), err);
        }
    }
    if (job.virtualPort)
        return Send(setup, job.pauseMs, job.testNotesSeconds, midi::PortChoice::OwnVirtual(), "virtual port", err);
    return kExitOk;
}

}  // namespace vantreo::cli
