// The MIDI back end on Windows: the Windows MultiMedia (WinMM) output
// devices through RtMidi, compiled in from Debian's rtmidi source. WinMM is
// part of Windows and mapped by every GUI program anyway, so unlike the
// Linux module (Module.cpp) this is linked into the programs: LoadBackend
// only hands it out.
#include <RtMidi.h>
#include <windows.h>
#include <mmsystem.h>

#include <memory>
#include <string>

#include "midi/Backend.h"
#include "midi/backend/RtMidiInput.h"
#include "midi/backend/RtMidiOutput.h"

namespace vantreo::midi {
namespace {

// r is registered by address, so it must outlive the returned RtMidiOut. The constructor runs
// before a callback is set, so its failure comes as an exception, which becomes a SendError here.
std::unique_ptr<RtMidiOut> MakeOut(const std::string& clientName, RtReports& r) {
    std::unique_ptr<RtMidiOut> out;
    try {
        out = std::make_unique<RtMidiOut>(RtMidi::WINDOWS_MM, clientName);
    } catch (const RtMidiError& e) {
        throw SendError(Failure::OpenFailed, "WinMM: " + e.getMessage());
    }
    // With a callback set, RtMidi reports errors through it instead of throwing, so callers have
    // to look at r afterwards.
    out->setErrorCallback(&CollectRtReport, &r);
    return out;
}

// Same contract as MakeOut: r has to stay at its address until the RtMidiIn is gone.
std::unique_ptr<RtMidiIn> MakeIn(const std::string& clientName, RtReports& r) {
    std::unique_ptr<RtMidiIn> in;
    try {
        in = std::make_unique<RtMidiIn>(RtMidi::WINDOWS_MM, clientName);
    } catch (const RtMidiError& e) {
        throw SendError(Failure::OpenFailed, "WinMM: " + e.getMessage());
    }
    in->setErrorCallback(&CollectRtReport, &r);
    return in;
}

// Whether a WinMM output device is held by another program: Windows lets
// one program at a time use a port, and RtMidi's message does not say so.
bool HeldByAnotherProgram(unsigned device) {
    HMIDIOUT h = nullptr;
    // The probe must run while this program does not hold the device itself. If it succeeds, the
    // handle is closed at once, or the probe would keep the port taken.
    const MMRESULT r = midiOutOpen(&h, device, 0, 0, CALLBACK_NULL);
    if (r == MMSYSERR_NOERROR) midiOutClose(h);
    return r == MMSYSERR_ALLOCATED;
}

// Keeps no state between calls: each listing or opening makes its own RtMidi client. The listings
// swallow a SendError and return what they have, while the two open methods let it reach the
// caller.
class WinMMBackend : public Backend {
public:
    PortListing ListOutputPorts(const std::string& clientName) override {
        PortListing listing;
        try {
            // Declared before out, so it is destroyed after it and the callback's pointer stays
            // valid throughout.
            RtReports r;
            std::unique_ptr<RtMidiOut> out = MakeOut(clientName, r);
            const unsigned n = out->getPortCount();
            // A reported error leaves reachable empty. Zero ports without an error still enter
            // WinMM there, which keeps "no devices" apart from "no answer".
            if (r.error) return listing;
            listing.reachable.push_back("WinMM");
            for (unsigned i = 0; i < n; ++i) {
                std::string name = out->getPortName(i);
                // RtMidi gives an empty name for a port number that is no longer valid, such as a
                // device unplugged since the count. Ports are opened by name, so such an entry
                // could not be chosen.
                if (!name.empty()) listing.ports.push_back({"WinMM", std::move(name)});
            }
        } catch (const SendError&) {
            // WinMM did not answer.
        }
        return listing;
    }

    PortListing ListInputPorts(const std::string& clientName) override {
        PortListing listing;
        try {
            RtReports r;
            std::unique_ptr<RtMidiIn> in = MakeIn(clientName, r);
            const unsigned n = in->getPortCount();
            if (r.error) return listing;
            listing.reachable.push_back("WinMM");
            for (unsigned i = 0; i < n; ++i) {
                std::string name = in->getPortName(i);
                if (!name.empty()) listing.ports.push_back({"WinMM", std::move(name)});
            }
        } catch (const SendError&) {
            // WinMM did not answer.
        }
        return listing;
    }

    // Looks the port up by name among the devices present now, because a device's number can
    // change when others come or go. If two share a name, the first is taken.
    std::unique_ptr<MidiInput> OpenInput(const PortId& port, const std::string& clientName,
                                         InputFn onMessage) override {
        if (port.api != "WinMM") throw SendError(Failure::OpenFailed, "unknown back end " + port.api);
        auto r = std::make_unique<RtReports>();
        std::unique_ptr<RtMidiIn> in = MakeIn(clientName, *r);
        const unsigned n = in->getPortCount();
        for (unsigned i = 0; i < n; ++i) {
            if (in->getPortName(i) != port.name) continue;
            // Moving the unique_ptr leaves the RtReports object where it is, so the address given
            // to the callback in MakeIn still holds.
            auto input = std::make_unique<RtMidiInput>(std::move(r), std::move(in), port.name, std::move(onMessage));
            input->Start(i, kInPortName);
            return input;
        }
        throw SendError(Failure::OpenFailed, "the port is not there");
    }

    std::unique_ptr<MidiOutput> Open(const PortChoice& choice, const std::string& clientName) override {
        if (choice.kind == PortChoice::Virtual)
            throw SendError(Failure::OpenFailed, "Windows has no virtual MIDI ports");
        if (choice.kind != PortChoice::Named) throw SendError(Failure::OpenFailed, "no port is chosen");
        if (choice.port.api != "WinMM") throw SendError(Failure::OpenFailed, "unknown back end " + choice.port.api);
        auto r = std::make_unique<RtReports>();
        std::unique_ptr<RtMidiOut> out = MakeOut(clientName, *r);
        const unsigned n = out->getPortCount();
        for (unsigned i = 0; i < n; ++i) {
            if (out->getPortName(i) != choice.port.name) continue;
            // Forgets errors reported while counting and naming ports, so that the checks below
            // judge openPort alone.
            r->error = false;
            out->openPort(i, kOutPortName);
            // The probe comes last in the condition, so it runs only after a failed open; after a
            // good one it would meet this program's own handle.
            if ((r->error || !out->isPortOpen()) && HeldByAnotherProgram(i))
                throw SendError(Failure::OpenFailed,
                                "another program is using the port; on Windows a MIDI port serves one program at a "
                                "time, so close the port there first");
            if (r->error || !out->isPortOpen())
                throw SendError(Failure::OpenFailed, r->text.empty() ? "the port could not be opened" : r->text);
            // Reports and device go over together, since the callback still writes to the reports.
            return std::make_unique<RtMidiOutput>(std::move(r), std::move(out), choice.port.name);
        }
        throw SendError(Failure::OpenFailed, "the port is not there");
    }
};

}  // namespace

// Each call gives the same object, which stays owned here: a caller that deleted it would leave
// later calls with a dangling pointer.
Backend* LoadBackend(std::string*) {
    static WinMMBackend* backend = new WinMMBackend;  // lives as long as the process
    return backend;
}

}  // namespace vantreo::midi
