// The JACK back end of the MIDI module, straight on libjack.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

}  // namespace vantreo::midi::jack
