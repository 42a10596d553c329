// A MIDI port of the test's own for the window's MIDI link: it keeps what
// reached it, and fails as real ports do when the test asks it to (an open
// refused, a message refused, a port gone, a port that stops taking
// messages without a word).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "midi/MidiSender.h"
#include "midi/Ports.h"
#include "ui/MidiLink.h"

namespace vantreo::uitest {

struct PortLog {
    std::mutex m;
    std::vector<midi::MidiMessage> got;  // what the port took, in order
    int opens = 0;                       // how often the port was opened
    midi::Failure failOpen = midi::Failure::None;  // opening fails this way
    int refuseAt = -1;     // this message (0-based) is refused, once
    int vanishAfter = -1;  // the port is gone once it has taken this many
    int hangAt = -1;       // sending this message (0-based) does not return until release
    std::atomic<bool> hanging{false};
    std::atomic<bool> release{false};

    std::vector<midi::MidiMessage> Got() {
        std::lock_guard lk(m);
        return got;
    }
};

// Opens the double on log, as the link opens a real port.
MidiLink::Opener OpenerOf(std::shared_ptr<PortLog> log);

// The port list the doubles show: one JACK port, "NS5R:in".
midi::PortListing OnePortListing();

// Forgets the remembered MIDI settings, so that each test starts from none.
void ClearSettings();

}  // namespace vantreo::uitest
