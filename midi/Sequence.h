// What goes to the module over a MIDI port, as pure functions of the setup.
//
// A live send is framed like the PRT file: LeadIn2 opens the module's
// parameter edit, LeadOut closes it, and the parameter messages go in
// between. GM System On (LeadIn1) is never sent to a live module: it would
// reset everything the user's song has set, not just the effects. LeadIn3
// belongs to the Standard MIDI File only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/FxCfg.h"

namespace vantreo::midi {

using MidiMessage = std::vector<std::uint8_t>;

// The whole setup: LeadIn2, the 30 messages of ParaRec in list order, LeadOut.
std::vector<MidiMessage> WholeSetupMessages(const FxSetup& setup);

// One changed word: LeadIn2, its family A message, its family B message, LeadOut.
std::vector<MidiMessage> WordEditMessages(const FxSetup& setup, int word);

// A changed name: LeadIn2, the eight name messages (padded with spaces), LeadOut.
std::vector<MidiMessage> NameEditMessages(const FxSetup& setup);

// Test seam, not used by the program: the module's side of the messages.
// Reads parameter messages back into a setup, starting from `start`, with
// the one decoder of model/ParaList.h (DecodePara). Fixed messages and
// anything else that is not a parameter message are skipped. Tests and
// benchmarks use it to check that what a port received leaves the module
// holding the editor's setup.
FxSetup ApplyMessages(FxSetup start, const std::vector<MidiMessage>& messages);

// Pauses between two messages, in milliseconds. The default is the spacing
// of the exported files played at 120 BPM: 8 ticks at 48 per quarter note,
// 500 ms * 8 / 48 = 83 ms.
inline constexpr int kDefaultPauseMs = 83;
inline constexpr std::array<int, 6> kPauseChoicesMs = {0, 10, 20, 40, kDefaultPauseMs, 160};
// The longest pause the export tool accepts.
inline constexpr int kMaxPauseMs = 10'000;

}  // namespace vantreo::midi
