// The queue between the editor and the port: what is still to be sent.
//
// Edits can come far faster than the module takes them (a dragged balance
// bar changes its word dozens of times a second, and each change is four
// messages with a pause after each). The queue keeps one entry per word: a
// newer value of a word replaces the older one where it waits, so the order
// of the different words stays as they were first changed and no stale
// value is ever sent. A whole setup replaces everything that waits, since it
// carries every word anyway.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "midi/Sequence.h"

namespace vantreo::midi {

// What a unit sets in the module; units with the same key coalesce.
struct SendKey {
    enum Kind { Whole, Word, Name };
    Kind kind = Whole;
    int word = -1;  // the FxCfg word, for Kind::Word

    static SendKey ForWhole() { return {Whole, -1}; }
    static SendKey ForWord(int w) { return {Word, w}; }
    static SendKey ForName() { return {Name, -1}; }
    bool operator==(const SendKey&) const = default;
};

// One framed group of messages (LeadIn2 ... LeadOut), sent without anything
// else in between.
struct SendUnit {
    SendKey key;
    std::vector<MidiMessage> messages;
};

SendUnit WholeSetupUnit(const FxSetup& setup);
SendUnit WordEditUnit(const FxSetup& setup, int word);
SendUnit NameEditUnit(const FxSetup& setup);

// What differs between two setups: the FxCfg words, in word order, and
// whether the names differ. The module that holds `from` holds `to` after
// one WordEditUnit per word and a NameEditUnit when the name differs, which
// is far less than the whole setup when two setups are compared.
struct SetupDiff {
    std::vector<int> words;
    bool name = false;
    bool Empty() const { return words.empty() && !name; }
    bool operator==(const SetupDiff&) const = default;
};
SetupDiff DiffSetups(const FxSetup& from, const FxSetup& to);
// The units that carry a module from `from` to `to`: the words first, in
// word order, then the name.
std::vector<SendUnit> DiffUnits(const FxSetup& from, const FxSetup& to);

class SendQueue {
public:
    void Post(SendUnit unit);
    std::optional<SendUnit> Pop();
    void Clear() { units_.clear(); }
    bool Empty() const { return units_.empty(); }
    // Messages still waiting, for the progress count.
    std::size_t MessageCount() const;
    const std::deque<SendUnit>& Units() const { return units_; }

private:
    std::deque<SendUnit> units_;
};

}  // namespace vantreo::midi
