// The MIDI choices the window remembers from one run to the next: the output
// port, whether every edit is sent, the pause between messages and the test
// notes' settings. Whether the test notes sound is not remembered: a new run
// starts silent.
//
// They are kept where the system keeps a program's settings (on Linux
// ~/.config/Vantreo/Vantreo.conf, on Windows the registry under
// HKEY_CURRENT_USER\Software\Vantreo), in the default format, so that the
// tests can keep theirs in a folder of their own on every system.
#pragma once

#include "midi/Ports.h"
#include "midi/Sequence.h"
#include "midi/TestNotes.h"

class QSettings;

namespace vantreo {

// Where the program's choices are remembered (the MIDI choices here, the
// library window's folder).
QSettings RememberedSettings();

struct MidiSettings {
    midi::PortChoice port;
    bool sendOnEdit = false;
    int pauseMs = midi::kDefaultPauseMs;  // one of midi::kPauseChoicesMs
    midi::TestNoteSettings testNotes;

    // What was remembered. Anything missing or unknown is the default (a
    // port of a back end this build lacks: none; a pause the menu does not
    // offer: the default pause); the test notes' settings are brought into
    // their ranges.
    static MidiSettings Load();
    // Remembers every choice.
    void Save() const;
};

}  // namespace vantreo
