// What arrives at a MIDI input port, as whole messages.
//
// A back end hands over what arrives in packets of its own making: JACK
// gives one event per message but a long system-exclusive message may come
// in pieces (F0 ... in one event, the rest up to F7 in the next), and a
// real-time byte (clock, start, stop) may even sit inside such a message.
// The assembler below turns any such stream back into whole messages, so
// that whatever passes a message on (to the output port, to the window)
// never cuts one and never sends half of one. A message longer than the
// output back ends take is dropped whole and counted, never cut.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "midi/MidiSender.h"
#include "midi/Sequence.h"

namespace vantreo::midi {

// The longest message passed on: what the JACK output takes in one event
// (see backend/Jack.cpp). The module's own messages are ten bytes.
inline constexpr std::size_t kLongestMessage = 4096;

// Called with each whole message that arrives, on a thread of the back end
// (never the window's); it must be quick and must not call back into the
// input.
using InputFn = std::function<void(const MidiMessage&)>;

// One opened input port. Closing it (the destructor) waits until no call
// of its InputFn runs any more, and none comes after.
class MidiInput {
public:
    virtual ~MidiInput() = default;
    // Whether the port we listen to is still there. May throw SendError
    // (PortVanished) to say why it is not: the server has gone.
    virtual bool StillThere() = 0;
    // Messages thrown away so far: too long, or cut short by the sender.
    virtual std::uint64_t Dropped() const = 0;
};

// Turns a stream of MIDI bytes, in packets of any size, into whole
// messages. Running status is completed (a note without its status byte
// gets it back), real-time bytes come out on their own at once, a
// system-exclusive message comes out from F0 to F7. Used by one thread.
class MessageAssembler {
public:
    using Emit = std::function<void(const MidiMessage&)>;
    explicit MessageAssembler(std::size_t longest = kLongestMessage) : longest_(longest) {}

    void Feed(std::span<const std::uint8_t> bytes, const Emit& emit);
    // Part of the stream was lost (the back end had no room for it): a
    // message begun is thrown away, since its rest may be gone.
    void Lost();
    // Messages thrown away: longer than `longest`, or a system-exclusive
    // message that a status byte or a loss ended before its F7.
    std::uint64_t Dropped() const { return dropped_.load(); }

private:
    void Drop();

    std::size_t longest_;
    MidiMessage current_;
    bool inSysEx_ = false;
    bool tooLong_ = false;  // the system-exclusive message begun is over the limit
    std::uint8_t running_ = 0;  // the channel status that data bytes continue
    std::size_t need_ = 0;      // data bytes the message begun still lacks
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace vantreo::midi
