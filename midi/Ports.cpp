#include "midi/Ports.h"

#include <RtMidi.h>

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantreo::midi {
namespace {

// RtMidi reports through a callback once one is set, instead of printing
// warnings and throwing errors. We keep the last report and decide.
struct Reports {
    bool error = false;    // anything worse than a warning
    bool warning = false;
    std::string text;
};

void Collect(RtMidiError::Type type, const std::string& text, void* data) {
    auto* r = static_cast<Reports*>(data);
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
        r->warning = true;
    } else {
        r->error = true;
    }
    r->text = text;
}

RtMidi::Api ApiOf(const std::string& name) {
    if (name == "ALSA") return RtMidi::LINUX_ALSA;
    if (name == "JACK") return RtMidi::UNIX_JACK;
    if (name == "WinMM") return RtMidi::WINDOWS_MM;
    return RtMidi::UNSPECIFIED;
}

std::string NameOf(RtMidi::Api api) {
    if (api == RtMidi::WINDOWS_MM) return "WinMM";
    return api == RtMidi::LINUX_ALSA ? "ALSA" : "JACK";
}

// The back ends this RtMidi has, ALSA first (the usual one on Linux).
std::vector<RtMidi::Api> Apis() {
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    std::vector<RtMidi::Api> apis;
    for (RtMidi::Api a : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK, RtMidi::WINDOWS_MM}) {
        for (RtMidi::Api c : compiled) {
            if (c == a) apis.push_back(a);
        }
    }
    return apis;
}

bool JackServerAnswers();

// An RtMidiOut reporting into r. Throws SendError when the back end cannot
// be reached (the ALSA sequencer device missing throws from the constructor).
std::unique_ptr<RtMidiOut> MakeOut(RtMidi::Api api, const std::string& clientName, Reports& r) {
    PrepareBackends();
    // A new client of a JACK server that crashed makes the JACK library
    // free every client it still has for that server, including a port we
    // may still hold open elsewhere; so a dead server is not asked at all.
    if (api == RtMidi::UNIX_JACK && !JackServerAnswers())
        throw SendError(Failure::OpenFailed, "JACK: the server does not answer");
    std::unique_ptr<RtMidiOut> out;
    try {
        out = std::make_unique<RtMidiOut>(api, clientName);
    } catch (const RtMidiError& e) {
        throw SendError(Failure::OpenFailed, NameOf(api) + ": " + e.getMessage());
    }
    out->setErrorCallback(&Collect, &r);
    return out;
}

// Whether a port is in the list of an RtMidiOut.
bool Lists(RtMidiOut& out, const std::string& portName) {
    const unsigned n = out.getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        if (out.getPortName(i) == portName) return true;
    }
    return false;
}

class RtOutput : public MidiOutput {
public:
    RtOutput(std::unique_ptr<Reports> reports, std::unique_ptr<RtMidiOut> out, RtMidi::Api api,
             std::string portName, std::string clientName)
        : reports_(std::move(reports)), out_(std::move(out)), api_(api), portName_(std::move(portName)),
          clientName_(std::move(clientName)) {}

    ~RtOutput() override {
        if (out_) out_->closePort();
    }

    void Send(const MidiMessage& message) override {
        reports_->error = false;
        out_->sendMessage(message.data(), message.size());
        if (reports_->error) throw SendError(Failure::SendFailed, reports_->text);
    }

    bool StillThere() override {
        if (portName_.empty()) return true;  // our own virtual port
        // A port whose program closed leaves the list at once.
        if (!Lists(*out_, portName_)) return false;
        if (api_ != RtMidi::UNIX_JACK) return true;
        // A JACK client reads the port list from the server's shared memory,
        // which outlives a server that crashed, and RtMidi's output hears
        // nothing of it: it goes on filling its buffer. Opening another
        // client to ask is no way out either, since the JACK library then
        // frees every client of the dead server, ours included. So we knock
        // at the server's socket now and then instead.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProbe_ < kProbeEvery) return true;
        lastProbe_ = now;
        return JackServerAnswers();
    }

private:
    static constexpr std::chrono::milliseconds kProbeEvery{250};

    std::unique_ptr<Reports> reports_;  // RtMidi keeps a pointer to it
    std::unique_ptr<RtMidiOut> out_;
    RtMidi::Api api_;
    std::string portName_;
    std::string clientName_;
    std::chrono::steady_clock::time_point lastProbe_ = std::chrono::steady_clock::now();
};

// JACK 2 serves its clients on a Unix socket in /dev/shm named after the
// server and the user: jack_<server>_<uid>_0. A server that crashed leaves
// the file behind, and connecting to it is refused. Where the socket is not
// found (another JACK), we cannot tell and assume the server is there.
bool JackServerAnswers() {
#ifdef _WIN32
    return true;  // no JACK here
#else
    const char* env = std::getenv("JACK_DEFAULT_SERVER");
    const std::string server = env && *env ? env : "default";
    const std::string path = "/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return true;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = errno;
    ::close(fd);
    return rc == 0 || err != ECONNREFUSED;
#endif
}

// Whether a WinMM output device is held by another program: Windows lets
// one program at a time use a port, and RtMidi's message does not say so.
bool HeldByAnotherProgram([[maybe_unused]] unsigned device) {
#ifdef _WIN32
    HMIDIOUT h = nullptr;
    const MMRESULT r = midiOutOpen(&h, device, 0, 0, CALLBACK_NULL);
    if (r == MMSYSERR_NOERROR) midiOutClose(h);
    return r == MMSYSERR_ALLOCATED;
#else
    return false;
#endif
}

}  // namespace

void PrepareBackends() {
    // A JACK client would otherwise start a server when none runs, which
    // takes seconds and leaves a server behind. Overwrites any setting: the
    // editor never wants one started.
#ifndef _WIN32
    ::setenv("JACK_NO_START_SERVER", "1", 1);
#endif
}

PortListing ListOutputPorts(const std::string& clientName) {
    PortListing listing;
    for (RtMidi::Api api : Apis()) {
        Reports r;
        std::unique_ptr<RtMidiOut> out;
        try {
            out = MakeOut(api, clientName, r);
        } catch (const SendError&) {
            continue;  // that back end is not there
        }
        const unsigned n = out->getPortCount();
        // JACK without a server answers with a warning and no ports.
        if (r.error || (r.warning && n == 0)) continue;
        listing.reachable.push_back(NameOf(api));
        for (unsigned i = 0; i < n; ++i) {
            std::string name = out->getPortName(i);
            if (!name.empty()) listing.ports.push_back({NameOf(api), std::move(name)});
        }
    }
    return listing;
}

OutputFactory RtMidiOutputFactory(PortChoice choice, std::string clientName) {
    return [choice, clientName]() -> std::unique_ptr<MidiOutput> {
        if (choice.kind == PortChoice::None) throw SendError(Failure::OpenFailed, "no port is chosen");
        if (choice.kind == PortChoice::Virtual) {
            // The first back end that takes it.
            std::string why = "no MIDI back end is reachable";
            for (RtMidi::Api api : Apis()) {
                auto r = std::make_unique<Reports>();
                std::unique_ptr<RtMidiOut> out;
                try {
                    out = MakeOut(api, clientName, *r);
                } catch (const SendError& e) {
                    why = e.what();
                    continue;
                }
                out->openVirtualPort(kOutPortName);
                // (isPortOpen stays false for a virtual port.)
                if (r->error) {
                    why = NameOf(api) + ": " + (r->text.empty() ? "the virtual port could not be made" : r->text);
                    continue;
                }
                return std::make_unique<RtOutput>(std::move(r), std::move(out), api, std::string(), clientName);
            }
            throw SendError(Failure::OpenFailed, why);
        }

        const RtMidi::Api api = ApiOf(choice.port.api);
        if (api == RtMidi::UNSPECIFIED) throw SendError(Failure::OpenFailed, "unknown back end " + choice.port.api);
        auto r = std::make_unique<Reports>();
        std::unique_ptr<RtMidiOut> out = MakeOut(api, clientName, *r);
        const unsigned n = out->getPortCount();
        for (unsigned i = 0; i < n; ++i) {
            if (out->getPortName(i) != choice.port.name) continue;
            r->error = false;
            out->openPort(i, kOutPortName);
            if ((r->error || !out->isPortOpen()) && api == RtMidi::WINDOWS_MM && HeldByAnotherProgram(i))
                throw SendError(Failure::OpenFailed,
                                "another program is using the port; on Windows a MIDI port serves one program at a "
                                "time, so close the port there first");
            if (r->error || !out->isPortOpen())
                throw SendError(Failure::OpenFailed, r->text.empty() ? "the port could not be opened" : r->text);
            return std::make_unique<RtOutput>(std::move(r), std::move(out), api, choice.port.name, clientName);
        }
        throw SendError(Failure::OpenFailed, "the port is not there");
    };
}

SenderTiming TimingFor(const PortChoice& choice, std::chrono::milliseconds pause) {
    SenderTiming t;
    t.pause = pause;
    t.keepOpen = choice.kind == PortChoice::Virtual;
    return t;
}

}  // namespace vantreo::midi
