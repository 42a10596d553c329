/*
 * Builds keyed units of messages from a setup and holds them, first in, first out, until Pop takes
 * them. Post keeps the keys in units_ unique, and a whole setup can only stand at the front,
 * because posting one empties the queue first.
 */
#include "midi/SendQueue.h"

#include <algorithm>

namespace vantreo::midi {

SendUnit WholeSetupUnit(const FxSetup& setup) { return {SendKey::ForWhole(), WholeSetupMessages(setup)}; }

SendUnit WordEditUnit(const FxSetup& setup, int word) {
    return {SendKey::ForWord(word), WordEditMessages(setup, word)};
}

SendUnit NameEditUnit(const FxSetup& setup) { return {SendKey::ForName(), NameEditMessages(setup)}; }

SetupDiff DiffSetups(const FxSetup& from, const FxSetup& to) {
    SetupDiff d;
    for (std::size_t w = 0; w < from.cfg.size(); ++w) {
        if (from.cfg[w] != to.cfg[w]) d.words.push_back(static_cast<int>(w));
    }
    d.name = from.name != to.name;
    return d;
}

std::vector<SendUnit> DiffUnits(const FxSetup& from, const FxSetup& to) {
    const SetupDiff d = DiffSetups(from, to);
    std::vector<SendUnit> units;
    units.reserve(d.words.size() + 1);
    // Units are built from `to`, so they carry the new values; `from` only decides which units are
    // needed.
    for (const int w : d.words) units.push_back(WordEditUnit(to, w));
    if (d.name) units.push_back(NameEditUnit(to));
    return units;
}

void SendQueue::Post(SendUnit unit) {
    if (unit.key.kind == SendKey::Whole) {
        units_.clear();
        units_.push_back(std::move(unit));
        return;
    }
    // The same word waiting behind a whole setup still gets its own entry
    // after it: the whole setup carries the older value.
    const auto same = std::find_if(units_.begin(), units_.end(),
                                   [&](const SendUnit& u) { return u.key == unit.key; });
    if (same != units_.end()) {
        // Only the messages change, not the position: posting words 3, 7, 3 leaves word 3 with its
        // newer value, then word 7. A unit already popped is no longer found here, so a later edit
        // of its word queues at the back.
        same->messages = std::move(unit.messages);
    } else {
        units_.push_back(std::move(unit));
    }
}

std::optional<SendUnit> SendQueue::Pop() {
    if (units_.empty()) return std::nullopt;
    SendUnit u = std::move(units_.front());
    units_.pop_front();
    return u;
}

std::size_t SendQueue::MessageCount() const {
    std::size_t n = 0;
    // The framing messages count too: one waiting word edit adds 4, its two entries plus LeadIn2
    // and LeadOut.
    for (const SendUnit& u : units_) n += u.messages.size();
    return n;
}

}  // namespace vantreo::midi
