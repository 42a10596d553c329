// The seam between the programs and the MIDI back ends.
//
// Everything that links a MIDI library (RtMidi, libjack, libasound; WinMM
// on Windows) is built into one shared module, vantreo-midi-backend, that
// the programs load with dlopen on the first MIDI use: opening the port
// list or sending. Until then no MIDI library is mapped, so the editor
// starts as fast as a window without MIDI, and a machine without the MIDI
// libraries still runs everything else. The module exports one C function
// that returns the Backend below; the interface is kept small, so that
// each platform's module implements only these calls: the output ports and
// opening one, the input ports and opening one.
#pragma once

#include <memory>
#include <string>

#include "midi/Input.h"
#include "midi/MidiSender.h"
#include "midi/Ports.h"

namespace vantreo::midi {

class Backend {
public:
    virtual ~Backend() = default;
    // The output ports of every back end that answers. Never throws.
    virtual PortListing ListOutputPorts(const std::string& clientName) = 0;
    // Opens the chosen port (a named one, or our own virtual port). Throws
    // SendError. The output is used by one thread at a time.
    virtual std::unique_ptr<MidiOutput> Open(const PortChoice& choice, const std::string& clientName) = 0;
    // The ports that send to us (a keyboard, a sequencer's output), of
    // every back end that answers; our own ports are left out, so that the
    // output never feeds the input. Never throws.
    virtual PortListing ListInputPorts(const std::string& clientName) = 0;
    // Listens to the chosen port: each whole message that arrives goes to
    // `onMessage`. Opening sends nothing. Throws SendError.
    virtual std::unique_ptr<MidiInput> OpenInput(const PortId& port, const std::string& clientName,
                                                 InputFn onMessage) = 0;
};

// The module's one export: returns its back end, which lives as long as
// the process (the module is never unloaded).
inline constexpr const char* kBackendEntryName = "vantreo_midi_backend_v1";
using BackendEntry = Backend* (*)();

// Loads the module on the first call (from any thread; later calls return
// the same answer). Null when it cannot be loaded; then `problem` says why.
Backend* LoadBackend(std::string* problem = nullptr);

}  // namespace vantreo::midi
