// The window's MIDI link on the tests' recording port (RecordingPort, shared
// with the sender's tests) and a port list of the test's own, with the
// remembered MIDI settings forgotten between tests.
#pragma once

#include <memory>

#include "RecordingPort.h"
#include "midi/Ports.h"
#include "ui/MidiLink.h"

namespace vantreo::uitest {

// Opens the recording port log, whichever port the link chose.
MidiLink::Opener OpenerOf(std::shared_ptr<test::RecordingPort> log);

// The port list the doubles show: one JACK port, "NS5R:in".
midi::PortListing OnePortListing();

// Forgets the remembered MIDI settings, so that each test starts from none.
void ClearSettings();

}  // namespace vantreo::uitest
