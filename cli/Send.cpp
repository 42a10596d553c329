#include "cli/Send.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/Messages.h"
#include "cli/Options.h"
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

// Why no port can be listed: the MIDI module missing, or no back end.
std::string NoBackEndText(const midi::PortListing& listing) {
    if (!listing.moduleProblem.empty()) return "the MIDI module could not be loaded: " + listing.moduleProblem;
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

}  // namespace

int RunLiveOutput(const ExportJob& job, const FxSetup& setup, std::ostream& out, std::ostream& err) {
    if (job.listPorts || job.sendPort) {
        const midi::PortListing listing = midi::ListOutputPorts();
        if (job.listPorts) {
            out << PortLines(listing);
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
