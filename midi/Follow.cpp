/*
 * Keeps a copy of the module's setup current, message by message. A word goes into setup_ at once;
 * name bytes gather in nameBytes_ and reach setup_ only when TakeName closes their run.
 */
#include "midi/Follow.h"

namespace vantreo::midi {

Follower::Follower() { nameBytes_ = NameBytes(setup_.name); }

Follower::Follower(const FxSetup& start) : setup_(start), nameKnown_(true) {
    known_.fill(true);
    nameBytes_ = NameBytes(setup_.name);
}

SetupDiff Follower::TakeName() {
    SetupDiff d;
    if (!nameBegun_) return d;
    nameBegun_ = false;
    FxName name = NameFromBytes(nameBytes_);
    d.name = !nameKnown_ || name != setup_.name;
    nameKnown_ = true;
    setup_.name = std::move(name);
    return d;
}

SetupDiff Follower::Flush() { return TakeName(); }

SetupDiff Follower::Take(std::span<const std::uint8_t> message) {
    if (message.empty() || message.front() != 0xF0) return {};
    const std::optional<DecodedPara> para = DecodePara(message);
    if (!para) return TakeName();  // another exclusive message ends the name's run
    if (para->target == DecodedPara::Target::NameByte) {
        // Positions a run skips keep their earlier bytes: a run from 0 that ends after index 2
        // leaves 3 to 7 as they were.
        nameBytes_[static_cast<std::size_t>(para->index)] = NameByteOf(para->value);
        nameBegun_ = true;
        if (para->index + 1 == static_cast<int>(kFxNameMax)) return TakeName();
        return {};
    }
    // A word also closes an open name run, so one call can report both changes.
    SetupDiff d = TakeName();
    const auto w = static_cast<std::size_t>(para->index);
    const auto value = static_cast<std::int16_t>(para->value);
    if (!known_[w] || setup_.cfg[w] != value) d.words.push_back(para->index);
    known_[w] = true;
    setup_.cfg[w] = value;
    return d;
}

}  // namespace vantreo::midi
