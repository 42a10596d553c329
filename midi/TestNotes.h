// Test notes: a short phrase, repeated, so that an effect can be heard while
// it is edited without a keyboard or a sequencer at hand.
//
// This part is pure: the phrase as timed short messages, and a player that
// says which of them are due at a given moment and which notes it has left
// sounding. The sender sends what the player hands it between its other
// messages (never inside a system-exclusive message: each message goes out
// whole), on its own thread.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "midi/Sequence.h"

namespace vantreo::midi {

enum class TestPhrase { Single, Chord, Arpeggio };

struct TestNoteSettings {
    int channel = 1;  // 1..16
    TestPhrase phrase = TestPhrase::Chord;
    int velocity = 100;      // 1..127
    int intervalMs = 2000;   // from one start of the phrase to the next
    bool operator==(const TestNoteSettings&) const = default;
};

inline constexpr int kTestChannelMin = 1;
inline constexpr int kTestChannelMax = 16;
inline constexpr int kTestVelocityMin = 1;
inline constexpr int kTestVelocityMax = 127;
inline constexpr int kTestIntervalMinMs = 500;
inline constexpr int kTestIntervalMaxMs = 10'000;

// The settings with every value brought into its range.
TestNoteSettings Clamped(TestNoteSettings s);

// The names the settings file and the command line use for the phrases.
std::string_view PhraseName(TestPhrase p);
std::optional<TestPhrase> PhraseFromName(std::string_view name);

// Channel 1..16, note, velocity.
MidiMessage NoteOn(int channel, int note, int velocity);
MidiMessage NoteOff(int channel, int note);
// Controller 123 (All Notes Off) on the channel.
MidiMessage AllNotesOff(int channel);

// The phrase's notes, around middle C (60): C alone; C, E and G together;
// or C, E, G and the C above one after another.
std::vector<int> PhraseNotes(TestPhrase p);

// One pass of the phrase, from its start. Every note ends within the
// interval, three quarters of the way: the rest is silence before the next
// pass. In an arpeggio each note ends as the next begins (the note-off
// first).
struct TimedMessage {
    int atMs = 0;
    MidiMessage message;
};
std::vector<TimedMessage> PhrasePass(const TestNoteSettings& s);

// Plays the phrase over and over from Start until Stop, and keeps count of
// the notes it has started and not yet ended.
class TestNotePlayer {
public:
    using Clock = std::chrono::steady_clock;

    // The first pass is due at `now`, and begins when its first message is
    // taken (the sender may hold it back for the pause after a
    // system-exclusive message): every later pass comes a whole interval
    // after the one before, the second included. A player already playing
    // is stopped first; what that returns is what Start returns.
    std::vector<MidiMessage> Start(const TestNoteSettings& s, Clock::time_point now);
    // Ends the phrase: a note-off for every note still sounding and All
    // Notes Off on the channel. Nothing when it was not playing.
    std::vector<MidiMessage> Stop();

    bool Playing() const { return playing_; }
    const TestNoteSettings& Settings() const { return settings_; }
    // When the next message is due; nothing when not playing.
    std::optional<Clock::time_point> NextDue() const;
    // The messages due at `now`, in order (a chord's notes together). A
    // player held up for longer than a pass skips what it missed rather
    // than playing it all at once.
    std::vector<MidiMessage> TakeDue(Clock::time_point now);
    // Notes started and not ended.
    const std::vector<int>& Sounding() const { return sounding_; }

private:
    TestNoteSettings settings_;
    bool playing_ = false;
    std::vector<TimedMessage> pass_;
    std::size_t next_ = 0;
    Clock::time_point passStart_{};
    bool begun_ = false;  // the first pass's first message was taken
    std::vector<int> sounding_;
};

// Whether a message is a note-on with a velocity (one that starts a note).
bool StartsNote(const MidiMessage& m);
// Whether a message ends the note: a note-off, or a note-on with velocity 0.
bool EndsNote(const MidiMessage& m);

}  // namespace vantreo::midi
