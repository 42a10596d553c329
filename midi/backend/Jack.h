// The JACK back end of the MIDI module, straight on libjack.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi/Input.h"
#include "midi/MidiSender.h"

namespace vantreo::midi::jack {

// Keeps libjack quiet: its errors and notes would otherwise go to stderr.
void Silence();

// Whether a JACK server answers; false also for a server that crashed and
// left its socket behind. Asks the socket only, never the library.
bool ServerAnswers();

// The MIDI input ports of the server ("client:port"), which are where we
// can send to. False when no server answers.
bool ListInputPorts(const std::string& clientName, std::vector<std::string>& names);

// An output port of our own, connected to `destination` ("client:port"),
// or left unconnected for others to connect to when it is empty (our
// virtual port). Throws SendError.
std::unique_ptr<MidiOutput> Open(const std::string& clientName, const std::string& portName,
                                 const std::string& destination);

// The MIDI output ports of the server, which are what we can listen to,
// without those of our own client. False when no server answers.
bool ListSources(const std::string& clientName, std::vector<std::string>& names);

// An input port of our own ("<client>:<portName>"), connected from
// `source` ("client:port"); whole messages go to onMessage on a thread of
// ours, woken by the server's cycle. Throws SendError.
std::unique_ptr<MidiInput> OpenInput(const std::string& clientName, const std::string& portName,
                                     const std::string& source, InputFn onMessage);

}  // namespace vantreo::midi::jack
