// How the editor's run ends: by the user (the close button, 終了) or by a
// request from outside (SIGINT, SIGTERM, SIGHUP: Ctrl+C in the terminal it
// was started from, kill, a logout; on Windows a console's Ctrl+C or close).
//
// Both end the same way: the window closes, which ends the test notes, and
// the MIDI sender is ended on a thread of its own, so that a send under way
// stops between whole messages (an edit begun gets its LeadOut) and every
// note sounding gets its note-off and All Notes Off before the port closes.
// A signal used to end the program on the spot, with the chord left
// sounding in the module.
#pragma once

namespace vantreo {

class TForm1;

// Runs the application's event loop until the window is closed or a stop
// request comes (see platform::StopRequests): that closes any box or dialog
// open and then the window, as 終了 does. Afterwards the window's sender is
// retired (MidiLink::Shutdown). Returns the exit status: 128 + the signal's
// number after a stop request, else the event loop's. The caller waits for
// the sender's thread with midi::FinishBackgroundThreads, which bounds the
// wait for a port that hangs.
int RunUntilEnd(TForm1& form);

}  // namespace vantreo
