// The MIDI choices the window remembers from one run to the next: the output
// port, whether every edit is sent, the pause between messages, the test
// notes' settings, and the input: its port, whether what arrives is passed
// on to the output (thru) and whether the window follows it. Whether the test notes sound is not remembered: a new run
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
    // The input port listened to (None or Named; there is no virtual input).
    midi::PortChoice inputPort;
    bool thru = false;
    bool follow = false;

    // What was remembered. Anything missing or unknown is the default (a
    // port of a back end this build lacks: none; a pause the menu does not
    // offer: the default pause); the test notes' settings are brought into
    // their ranges.
    static MidiSettings Load();
    // Remembers every choice.
    void Save() const;
};

}  // namespace vantreo
