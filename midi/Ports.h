// The MIDI output ports of this machine (ALSA sequencer and JACK on Linux,
// WinMM devices on Windows).
// The code that talks to the back ends lives in a module of its own (see
// Backend.h), loaded on the first call of a function here: merely starting
// the editor or the export tool loads and opens nothing MIDI.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "midi/Input.h"
#include "midi/MidiSender.h"

namespace vantreo::midi {

// The name our programs go by in the back ends (ALSA client, JACK client).
inline constexpr const char* kClientName = "Vantreo";
// Our own output port's name, and that of the virtual port others connect to.
inline constexpr const char* kOutPortName = "out";
// Our own input port's name, where the port listened to is connected.
inline constexpr const char* kInPortName = "in";

// Whether this system can give the programs a port of their own that other
// programs connect to (the ALSA sequencer and JACK can; Windows' WinMM has
// no such thing).
#ifdef _WIN32
inline constexpr bool kHasVirtualPorts = false;
#else
inline constexpr bool kHasVirtualPorts = true;
#endif

// Whether api names one of this system's back ends, as PortId::api does.
inline bool IsPortApi(std::string_view api) {
#ifdef _WIN32
    return api == "WinMM";
#else
    return api == "ALSA" || api == "JACK";
#endif
}

struct PortId {
    std::string api;   // "ALSA" or "JACK"; "WinMM" on Windows
    std::string name;  // as the back end names it
    bool operator==(const PortId&) const = default;
};

struct PortListing {
    std::vector<PortId> ports;
    // Back ends that answered (possibly with no ports); empty when none did.
    std::vector<std::string> reachable;
    // Set when the MIDI module itself could not be loaded: the reason.
    std::string moduleProblem;
};

// The output ports of every back end that can be reached.
PortListing ListOutputPorts(const std::string& clientName = kClientName);

// The input ports of every back end that can be reached: those that send
// to us. Our own ports are not among them.
PortListing ListInputPorts(const std::string& clientName = kClientName);

// Where a sender sends to: a port of the list, or our own virtual port.
struct PortChoice {
    enum Kind { None, Named, Virtual };
    Kind kind = None;
    PortId port;  // for Named

    static PortChoice OwnVirtual() { return {PortChoice::Virtual, {}}; }
    static PortChoice Of(PortId id) { return {PortChoice::Named, std::move(id)}; }
    bool operator==(const PortChoice&) const = default;
};

// Opens a fresh output on the chosen port each time it is called: a named
// port is looked up by name then, so a remembered port is found even when
// the back end numbers it differently. clientName must be unique per JACK
// server where several run at once (tests).
OutputFactory PortOutputFactory(PortChoice choice, std::string clientName = kClientName);

// Listens to a port of ListInputPorts; each whole message that arrives
// goes to onMessage, on a thread of the back end. Loads the MIDI module if
// it is not yet. Throws SendError. clientName as for PortOutputFactory.
std::unique_ptr<MidiInput> OpenInputPort(const PortId& port, InputFn onMessage,
                                         const std::string& clientName = kClientName);

// Timing that suits the choice: a virtual port stays open.
SenderTiming TimingFor(const PortChoice& choice, std::chrono::milliseconds pause);

}  // namespace vantreo::midi
