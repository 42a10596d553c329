/*
 * Turns a phrase into a list of messages with offsets in milliseconds, and plays that list in a
 * loop against a clock the caller supplies. Start builds the list; the caller then waits until
 * NextDue and sends what TakeDue returns. TakeDue also records which notes are sounding, so that
 * Stop can end exactly those. The player sends nothing itself, so messages returned by Start, Stop
 * and TakeDue must be sent in the order they come.
 */
#include "midi/TestNotes.h"

#include <algorithm>

namespace vantreo::midi {

namespace {

// Channels count from 1 here but from 0 in the status byte: kind 0x90 on channel 10 gives 0x99.
std::uint8_t Status(std::uint8_t kind, int channel) {
    return static_cast<std::uint8_t>(kind | ((channel - 1) & 0x0F));
}

// Keeps the top bit clear, since a set top bit marks a status byte. Values above 127 wrap instead
// of saturating: 128 becomes 0.
std::uint8_t Data(int v) { return static_cast<std::uint8_t>(v & 0x7F); }

}  // namespace

TestNoteSettings Clamped(TestNoteSettings s) {
    s.channel = std::clamp(s.channel, kTestChannelMin, kTestChannelMax);
    s.velocity = std::clamp(s.velocity, kTestVelocityMin, kTestVelocityMax);
    s.intervalMs = std::clamp(s.intervalMs, kTestIntervalMinMs, kTestIntervalMaxMs);
    return s;
}

std::string_view PhraseName(TestPhrase p) {
    switch (p) {
    case TestPhrase::Single: return "single";
    case TestPhrase::Chord: return "chord";
    case TestPhrase::Arpeggio: return "arpeggio";
    }
    return "chord";
}

std::optional<TestPhrase> PhraseFromName(std::string_view name) {
    // Compares against PhraseName, so each spelling is kept in one place. The match is exact,
    // including case.
    for (TestPhrase p : {TestPhrase::Single, TestPhrase::Chord, TestPhrase::Arpeggio})
        if (PhraseName(p) == name) return p;
    return std::nullopt;
}

MidiMessage NoteOn(int channel, int note, int velocity) { return {Status(0x90, channel), Data(note), Data(velocity)}; }

MidiMessage NoteOff(int channel, int note) { return {Status(0x80, channel), Data(note), 0x40}; }

MidiMessage AllNotesOff(int channel) { return {Status(0xB0, channel), 123, 0}; }

std::vector<int> PhraseNotes(TestPhrase p) {
    switch (p) {
    case TestPhrase::Single: return {60};
    case TestPhrase::Chord: return {60, 64, 67};
    case TestPhrase::Arpeggio: return {60, 64, 67, 72};
    }
    return {60};
}

// Offsets never decrease within a pass, which TakeDue relies on because it stops at the first
// message not yet due. With an interval of 2000 ms, sounding is 1500: a chord starts at 0 and ends
// at 1500, and an arpeggio steps by 375, with notes at 0, 375, 750 and 1125 and the last note-off
// at 1500.
std::vector<TimedMessage> PhrasePass(const TestNoteSettings& given) {
    const TestNoteSettings s = Clamped(given);
    const std::vector<int> notes = PhraseNotes(s.phrase);
    const int sounding = s.intervalMs * 3 / 4;
    std::vector<TimedMessage> pass;
    if (s.phrase == TestPhrase::Arpeggio) {
        const int step = sounding / static_cast<int>(notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const int at = static_cast<int>(i) * step;
            if (i > 0) pass.push_back({at, NoteOff(s.channel, notes[i - 1])});
            pass.push_back({at, NoteOn(s.channel, notes[i], s.velocity)});
        }
        pass.push_back({static_cast<int>(notes.size()) * step, NoteOff(s.channel, notes.back())});
    } else {
        for (int n : notes) pass.push_back({0, NoteOn(s.channel, n, s.velocity)});
        for (int n : notes) pass.push_back({sounding, NoteOff(s.channel, n)});
    }
    return pass;
}

// The size is tested first, so m[0] and m[2] are read only when they exist. The mask drops the
// channel: 0x99 counts as 0x90.
bool StartsNote(const MidiMessage& m) { return m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] != 0; }

bool EndsNote(const MidiMessage& m) {
    return m.size() == 3 && ((m[0] & 0xF0) == 0x80 || ((m[0] & 0xF0) == 0x90 && m[2] == 0));
}

std::vector<MidiMessage> TestNotePlayer::Start(const TestNoteSettings& s, Clock::time_point now) {
    // Must come before settings_ is replaced: Stop addresses its note-offs to the channel the old
    // notes were started on.
    std::vector<MidiMessage> ended = Stop();
    settings_ = Clamped(s);
    pass_ = PhrasePass(settings_);
    next_ = 0;
    passStart_ = now;
    begun_ = false;
    playing_ = true;
    return ended;
}

std::vector<MidiMessage> TestNotePlayer::Stop() {
    std::vector<MidiMessage> out;
    // Between passes no note sounds but playing_ is still true, so All Notes Off is still returned
    // then. A second Stop in a row returns nothing.
    if (!playing_ && sounding_.empty()) return out;
    for (int n : sounding_) out.push_back(NoteOff(settings_.channel, n));
    out.push_back(AllNotesOff(settings_.channel));
    sounding_.clear();
    playing_ = false;
    return out;
}

std::optional<TestNotePlayer::Clock::time_point> TestNotePlayer::NextDue() const {
    if (!playing_ || pass_.empty()) return std::nullopt;
    // Offsets count from the start of the current pass, so the result may already lie in the past
    // when the caller is late.
    return passStart_ + std::chrono::milliseconds(pass_[next_].atMs);
}

std::vector<MidiMessage> TestNotePlayer::TakeDue(Clock::time_point now) {
    std::vector<MidiMessage> out;
    const std::chrono::milliseconds interval(settings_.intervalMs);
    // The phrase is timed from its first message as it goes out, not from
    // Start: the export tool starts the notes right after the setup's last
    // message, and a first chord held back by the pause that follows it
    // would otherwise leave the second pass that much short.
    if (playing_ && !begun_ && !pass_.empty() && passStart_ <= now) {
        passStart_ = now;
        begun_ = true;
    }
    // One call can return several messages and cross into the next pass; next_ always points at
    // the first message not yet taken.
    while (playing_ && !pass_.empty() && passStart_ + std::chrono::milliseconds(pass_[next_].atMs) <= now) {
        const MidiMessage& m = pass_[next_].message;
        if (StartsNote(m)) {
            sounding_.push_back(m[1]);
        } else if (EndsNote(m)) {
            sounding_.erase(std::remove(sounding_.begin(), sounding_.end(), m[1]), sounding_.end());
        }
        out.push_back(m);
        if (++next_ == pass_.size()) {
            next_ = 0;
            // Adding the interval to the planned start, not to now, keeps small delays from
            // building up over the passes.
            passStart_ += interval;
            // Held up for more than a whole pass: go on from now.
            if (passStart_ + interval <= now) passStart_ = now;
        }
    }
    return out;
}

}  // namespace vantreo::midi
