// The MIDI module: the one piece of the programs that links the MIDI
// libraries. ALSA sequencer ports go through RtMidi (which a Windows build
// compiles for WinMM instead); JACK ports through libjack directly, since
// a JACK send must be able to tell whether the server really took it (see
// Jack.cpp). Loaded by midi/BackendLoader.cpp on the first MIDI use.
#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/Backend.h"
#include "midi/backend/Jack.h"
#include "midi/backend/RtMidiInput.h"
#include "midi/backend/RtMidiOutput.h"

namespace vantreo::midi {
namespace {

// alsa-lib prints its errors ("ALSA lib seq_hw.c:... open /dev/snd/seq
// failed") unless a handler takes them; we report in our own words.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool HasAlsa() {
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    for (RtMidi::Api a : compiled) {
        if (a == RtMidi::LINUX_ALSA) return true;
    }
    return false;
}

// An ALSA RtMidiOut reporting into r. Throws SendError when the sequencer
// cannot be reached (no /dev/snd/seq throws from the constructor).
std::unique_ptr<RtMidiOut> MakeAlsaOut(const std::string& clientName, RtReports& r) {
    // RtMidi prints its constructor's error before it throws; asking the
    // sequencer first keeps that off the terminal.
    snd_seq_t* probe = nullptr;
    if (snd_seq_open(&probe, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        throw SendError(Failure::OpenFailed, "ALSA: the sequencer cannot be reached");
    snd_seq_close(probe);
    std::unique_ptr<RtMidiOut> out;
    try {
        out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName);
    } catch (const RtMidiError& e) {
        throw SendError(Failure::OpenFailed, "ALSA: " + e.getMessage());
    }
    out->setErrorCallback(&CollectRtReport, &r);
    return out;
}

std::unique_ptr<MidiOutput> OpenAlsa(const PortChoice& choice, const std::string& clientName) {
    auto r = std::make_unique<RtReports>();
    std::unique_ptr<RtMidiOut> out = MakeAlsaOut(clientName, *r);
    if (choice.kind == PortChoice::Virtual) {
        out->openVirtualPort(kOutPortName);
        // (isPortOpen stays false for a virtual port.)
        if (r->error) throw SendError(Failure::OpenFailed, "ALSA: " + r->text);
        return std::make_unique<RtMidiOutput>(std::move(r), std::move(out), std::string());
    }
    const unsigned n = out->getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        if (out->getPortName(i) != choice.port.name) continue;
        r->error = false;
        out->openPort(i, kOutPortName);
        if (r->error || !out->isPortOpen())
            throw SendError(Failure::OpenFailed, r->text.empty() ? "the port could not be opened" : r->text);
        return std::make_unique<RtMidiOutput>(std::move(r), std::move(out), choice.port.name);
    }
    throw SendError(Failure::OpenFailed, "the port is not there");
}

// An ALSA RtMidiIn reporting into r, as MakeAlsaOut. Throws SendError.
std::unique_ptr<RtMidiIn> MakeAlsaIn(const std::string& clientName, RtReports& r) {
    snd_seq_t* probe = nullptr;
    if (snd_seq_open(&probe, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        throw SendError(Failure::OpenFailed, "ALSA: the sequencer cannot be reached");
    snd_seq_close(probe);
    std::unique_ptr<RtMidiIn> in;
    try {
        in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName);
    } catch (const RtMidiError& e) {
        throw SendError(Failure::OpenFailed, "ALSA: " + e.getMessage());
    }
    in->setErrorCallback(&CollectRtReport, &r);
    return in;
}

std::unique_ptr<MidiInput> OpenAlsaInput(const PortId& port, const std::string& clientName, InputFn onMessage) {
    auto r = std::make_unique<RtReports>();
    std::unique_ptr<RtMidiIn> in = MakeAlsaIn(clientName, *r);
    const unsigned n = in->getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        if (in->getPortName(i) != port.name) continue;
        auto input = std::make_unique<RtMidiInput>(std::move(r), std::move(in), port.name, std::move(onMessage));
        input->Start(i, kInPortName);
        return input;
    }
    throw SendError(Failure::OpenFailed, "the port is not there");
}

class LinuxBackend : public Backend {
public:
    LinuxBackend() {
        jack::Silence();
        snd_lib_error_set_handler(&QuietAlsa);
    }

    PortListing ListOutputPorts(const std::string& clientName) override {
        PortListing listing;
        if (HasAlsa()) {
            try {
                RtReports r;
                std::unique_ptr<RtMidiOut> out = MakeAlsaOut(clientName, r);
                const unsigned n = out->getPortCount();
                if (!r.error) {
                    listing.reachable.push_back("ALSA");
                    for (unsigned i = 0; i < n; ++i) {
                        std::string name = out->getPortName(i);
                        // (Not our own input: what it passes on would come round again.)
                        if (!name.empty() && !IsOwnPort(name, clientName))
                            listing.ports.push_back({"ALSA", std::move(name)});
                    }
                }
            } catch (const SendError&) {
                // No ALSA sequencer on this machine.
            }
        }
        std::vector<std::string> jackPorts;
        if (jack::ListInputPorts(clientName, jackPorts)) {
            listing.reachable.push_back("JACK");
            for (std::string& name : jackPorts) listing.ports.push_back({"JACK", std::move(name)});
        }
        return listing;
    }

    PortListing ListInputPorts(const std::string& clientName) override {
        PortListing listing;
        if (HasAlsa()) {
            try {
                RtReports r;
                std::unique_ptr<RtMidiIn> in = MakeAlsaIn(clientName, r);
                const unsigned n = in->getPortCount();
                if (!r.error) {
                    listing.reachable.push_back("ALSA");
                    for (unsigned i = 0; i < n; ++i) {
                        std::string name = in->getPortName(i);
                        if (!name.empty() && !IsOwnPort(name, clientName))
                            listing.ports.push_back({"ALSA", std::move(name)});
                    }
                }
            } catch (const SendError&) {
                // No ALSA sequencer on this machine.
            }
        }
        std::vector<std::string> jackPorts;
        if (jack::ListSources(clientName, jackPorts)) {
            listing.reachable.push_back("JACK");
            for (std::string& name : jackPorts) listing.ports.push_back({"JACK", std::move(name)});
        }
        return listing;
    }

    std::unique_ptr<MidiInput> OpenInput(const PortId& port, const std::string& clientName,
                                         InputFn onMessage) override {
        if (port.api == "ALSA") return OpenAlsaInput(port, clientName, std::move(onMessage));
        if (port.api == "JACK") return jack::OpenInput(clientName, kInPortName, port.name, std::move(onMessage));
        throw SendError(Failure::OpenFailed, "unknown back end " + port.api);
    }

    std::unique_ptr<MidiOutput> Open(const PortChoice& choice, const std::string& clientName) override {
        if (choice.kind == PortChoice::Named) {
            if (choice.port.api == "ALSA") return OpenAlsa(choice, clientName);
            if (choice.port.api == "JACK") return jack::Open(clientName, kOutPortName, choice.port.name);
            throw SendError(Failure::OpenFailed, "unknown back end " + choice.port.api);
        }
        if (choice.kind != PortChoice::Virtual) throw SendError(Failure::OpenFailed, "no port is chosen");
        // Our own virtual port: on the first back end that takes it.
        std::string why = "no MIDI back end is reachable";
        if (HasAlsa()) {
            try {
                return OpenAlsa(choice, clientName);
            } catch (const SendError& e) {
                why = e.what();
            }
        }
        try {
            return jack::Open(clientName, kOutPortName, std::string());
        } catch (const SendError& e) {
            why = e.what();
        }
        throw SendError(Failure::OpenFailed, why);
    }
};

}  // namespace
}  // namespace vantreo::midi

extern "C" __attribute__((visibility("default"))) vantreo::midi::Backend* vantreo_midi_backend_v1() {
    static vantreo::midi::LinuxBackend* backend = new vantreo::midi::LinuxBackend;
    return backend;
}
