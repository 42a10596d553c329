// Following the module's setup from the messages that arrive.
//
// Another program (a sequencer playing a song, the module's own editor on
// another machine) may set the effects through the same messages we send.
// Reading them with the one decoder of model/ParaList.h (DecodePara), as
// the file reader and the check of a port's messages do, tells what the
// module holds now, and which settings each message changed.
#pragma once

#include <array>
#include <optional>

#include "midi/SendQueue.h"
#include "model/FxCfg.h"
#include "model/ParaList.h"

namespace vantreo::midi {

class Follower {
public:
    // Nothing known yet: the first value of each setting counts as a change.
    Follower();
    // Starting from what the module is known to hold.
    explicit Follower(const FxSetup& start);

    // One whole message that arrived. Returns what it changed: a word whose
    // value differs from the one known (or that was not known), and the
    // name. The name comes one byte per message; it counts as changed once
    // its last position (the eighth) has come, or when any other system-
    // exclusive message (the LeadOut that closes the edit) ends the run of
    // name bytes early. Anything that is no effect message changes nothing.
    SetupDiff Take(std::span<const std::uint8_t> message);
    // Ends a run of name bytes that nothing else ended (the input closes).
    SetupDiff Flush();

    const FxSetup& Setup() const { return setup_; }

private:
    SetupDiff TakeName();

    FxSetup setup_;
    std::array<bool, kFxWordCount> known_{};
    bool nameKnown_ = false;
    std::array<std::uint8_t, kFxNameMax> nameBytes_{};
    bool nameBegun_ = false;
};

}  // namespace vantreo::midi
