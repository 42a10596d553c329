/*
 * Pins the MIDI file writer to exact bytes. One hex dump of the factory setup serves as the
 * reference: the first test compares the whole file with it, and the edit table patches single
 * events into a copy of it to get each expected file. The length test covers other entry counts by
 * formula, and a sink with limited room checks that an output error reaches the caller of
 * WriteSmf.
 */
#include <gtest/gtest.h>

#include "TestBytes.h"
#include "formats/Smf.h"
#include "model/Cp932.h"
#include "model/IoError.h"

namespace vantreo {
namespace {

using test::Hex;
using test::ToHex;

// The factory setup as a Standard MIDI File, 422 bytes. Each event is a
// one-byte delta, F0, the length of the rest, and the message after its F0:
// GM System On at 0, the two KORG lead-ins 24 ticks apart, the 30 entries
// 8 ticks apart, the closing message 16 ticks later, end of track after 48.
constexpr const char* kDefaultSmf =
    "4D 54 68 64 00 00 00 06 00 00 00 01 00 30"  // MThd, length 6, format 0, one track, division 48
    "4D 54 72 6B 00 00 01 90"  // MTrk, track length 400
    "00 F0 05 7E 7F 09 01 F7"
    "18 F0 06 42 30 42 00 05 F7"
    "18 F0 07 42 30 36 4E 04 00 F7"
    "08 F0 09 42 30 42 08 00 00 52 00 F7"
    "08 F0 09 42 30 42 08 01 00 65 00 F7"
    "08 F0 09 42 30 42 08 02 00 76 00 F7"
    "08 F0 09 42 30 42 08 03 00 2F 00 F7"
    "08 F0 09 42 30 42 08 04 00 43 00 F7"
    "08 F0 09 42 30 42 08 05 00 68 00 F7"
    "08 F0 09 42 30 42 08 06 00 6F 00 F7"
    "08 F0 09 42 30 42 08 07 00 20 00 F7"
    "08 F0 09 42 30 42 08 08 00 01 00 F7"
    "08 F0 09 42 30 36 41 10 01 01 00 F7"
    "08 F0 09 42 30 42 08 01 01 00 00 F7"
    "08 F0 09 42 30 36 41 24 01 00 00 F7"
    "08 F0 09 42 30 42 08 00 01 00 00 F7"
    "08 F0 09 42 30 36 41 25 01 00 00 F7"
    "08 F0 09 42 30 42 08 09 00 13 00 F7"
    "08 F0 09 42 30 36 41 11 01 13 00 F7"
    "08 F0 09 42 30 42 08 01 02 00 00 F7"
    "08 F0 09 42 30 36 41 2F 01 00 00 F7"
    "08 F0 09 42 30 42 08 00 02 00 00 F7"
    "08 F0 09 42 30 36 41 30 01 00 00 F7"
    "08 F0 09 42 30 42 08 11 00 03 00 F7"
    "08 F0 09 42 30 36 41 1A 01 03 00 F7"
    "08 F0 09 42 30 42 08 02 01 00 00 F7"
    "08 F0 09 42 30 36 41 1B 01 00 00 F7"
    "08 F0 09 42 30 42 08 02 02 00 00 F7"
    "08 F0 09 42 30 36 41 26 01 00 00 F7"
    "08 F0 09 42 30 42 08 03 01 00 00 F7"
    "08 F0 09 42 30 36 41 1C 01 00 00 F7"
    "08 F0 09 42 30 42 08 03 02 00 00 F7"
    "08 F0 09 42 30 36 41 27 01 00 00 F7"
    "10 F0 06 42 30 42 00 01 F7"
    "30 FF 2F 00";

TEST(Smf, FactorySetupGivesTheWholeFile) {
    const Bytes bytes = SmfBytes(ParaRec(FxSetup::Defaults()));
    // The size is checked first and ends the test if wrong, so a missing or extra event is
    // reported as a length before the long hex comparison. Both sides go through ToHex to give a
    // failure message in the same spacing.
    ASSERT_EQ(bytes.size(), 422u);
    EXPECT_EQ(ToHex(bytes), ToHex(Hex(kDefaultSmf)));
}

TEST(Smf, LengthsFollowTheEntryCount) {
    // N = 36 + 12 * entries event bytes, track length N + 4, file 26 + N.
    for (int entries : {0, 1, 30, 128}) {
        ParaList list;
        // The loop index becomes the parameter number and the value stays 0. The lengths depend on
        // the number of entries, not on what they hold.
        for (int i = 0; i < entries; ++i) ParaAdd(list, kHeadA, static_cast<std::uint16_t>(i), 0);
        const Bytes b = SmfBytes(list);
        // The 36 fixed bytes are GM System On (8), the two lead-ins (9 and 10) and the closing
        // message (9). For 30 entries n is 396, which gives a track length of 400 and a file of
        // 422 bytes, as in the dump above.
        const std::size_t n = 36 + 12 * static_cast<std::size_t>(entries);
        ASSERT_EQ(b.size(), 26 + n) << entries << " entries";
        // The track length is big-endian and follows the 14-byte header chunk and the four letters
        // MTrk, so it starts at byte 18.
        const std::uint32_t len = (std::uint32_t{b[18]} << 24) | (b[19] << 16) | (b[20] << 8) | b[21];
        EXPECT_EQ(len, n + 4) << entries << " entries";
        // The end-of-track event, its delta of 48 ticks included, makes up the 4 bytes added to n
        // in the track length.
        EXPECT_EQ(ToHex({b.end() - 4, b.end()}), "30 FF 2F 00");
    }
}

// Edited setups: the changed entries as their SMF events. Entry 8 + 2k is
// word k in family A, 9 + 2k the same word in family B.
struct Edit {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*apply)(FxSetup&);
    std::vector<std::pair<int, const char*>> events;  // entry index, SMF event
};

// Built once, on the first call. An event's last two data bytes carry the value's low seven bits
// and then the next seven: -15 is FFF1 in sixteen bits and gives 71 7F, while 15 gives 0F 00. FX1
// intensity is word 1, so its edit changes entries 10 and 11. Names use entries 0 to 7, one byte
// of the name in each, with no second family.
const std::vector<Edit>& Edits() {
    static const std::vector<Edit> edits = {
        {"FX1 intensity -15", [](FxSetup& s) { s.cfg[Fx1Amount] = -15; },
         {{10, "08 F0 09 42 30 42 08 01 01 71 7F F7"}, {11, "08 F0 09 42 30 36 41 24 01 71 7F F7"}}},
        {"FX2 intensity 15", [](FxSetup& s) { s.cfg[Fx2Amount] = 15; },
         {{16, "08 F0 09 42 30 42 08 01 02 0F 00 F7"}, {17, "08 F0 09 42 30 36 41 2F 01 0F 00 F7"}}},
        {"FX1 type 47", [](FxSetup& s) { s.cfg[Fx1Type] = 47; },
         {{8, "08 F0 09 42 30 42 08 08 00 2F 00 F7"}, {9, "08 F0 09 42 30 36 41 10 01 2F 00 F7"}}},
        {"FX2 type No Effect", [](FxSetup& s) { s.cfg[Fx2Type] = 0; },
         {{14, "08 F0 09 42 30 42 08 09 00 00 00 F7"}, {15, "08 F0 09 42 30 36 41 11 01 00 00 F7"}}},
        {"FX2 source VDA EG", [](FxSetup& s) { s.cfg[Fx2Source] = 6; },
         {{18, "08 F0 09 42 30 42 08 00 02 06 00 F7"}, {19, "08 F0 09 42 30 36 41 30 01 06 00 F7"}}},
        {"Serial", [](FxSetup& s) { s.cfg[Place] = 0; },
         {{20, "08 F0 09 42 30 42 08 11 00 00 00 F7"}, {21, "08 F0 09 42 30 36 41 1A 01 00 00 F7"}}},
        {"FX1 balance 1 all effect", [](FxSetup& s) { s.cfg[Fx1Efct1] = 100; },
         {{22, "08 F0 09 42 30 42 08 02 01 64 00 F7"}, {23, "08 F0 09 42 30 36 41 1B 01 64 00 F7"}}},
        {"FX2 balance 2 at 37", [](FxSetup& s) { s.cfg[Fx2Efct2] = 37; },
         {{28, "08 F0 09 42 30 42 08 03 02 25 00 F7"}, {29, "08 F0 09 42 30 36 41 27 01 25 00 F7"}}},
        {"name ABCDEFGH", [](FxSetup& s) { s.name = "ABCDEFGH"; },
         {{0, "08 F0 09 42 30 42 08 00 00 41 00 F7"}, {1, "08 F0 09 42 30 42 08 01 00 42 00 F7"},
          {2, "08 F0 09 42 30 42 08 02 00 43 00 F7"}, {3, "08 F0 09 42 30 42 08 03 00 44 00 F7"},
          {4, "08 F0 09 42 30 42 08 04 00 45 00 F7"}, {5, "08 F0 09 42 30 42 08 05 00 46 00 F7"},
          {6, "08 F0 09 42 30 42 08 06 00 47 00 F7"}, {7, "08 F0 09 42 30 42 08 07 00 48 00 F7"}}},
        {"empty name: eight spaces", [](FxSetup& s) { s.name.clear(); },
         {{0, "08 F0 09 42 30 42 08 00 00 20 00 F7"}, {1, "08 F0 09 42 30 42 08 01 00 20 00 F7"},
          {2, "08 F0 09 42 30 42 08 02 00 20 00 F7"}, {3, "08 F0 09 42 30 42 08 03 00 20 00 F7"},
          {4, "08 F0 09 42 30 42 08 04 00 20 00 F7"}, {5, "08 F0 09 42 30 42 08 05 00 20 00 F7"},
          {6, "08 F0 09 42 30 42 08 06 00 20 00 F7"}, {7, "08 F0 09 42 30 42 08 07 00 20 00 F7"}}},
        // 83 8A 83 6F 81 5B 83 75, each byte sent with bit 7 cleared.
        {"name in kana", [](FxSetup& s) { s.name = *Utf8ToCp932("リバーブ"); },
         {{0, "08 F0 09 42 30 42 08 00 00 03 00 F7"}, {1, "08 F0 09 42 30 42 08 01 00 0A 00 F7"},
          {2, "08 F0 09 42 30 42 08 02 00 03 00 F7"}, {3, "08 F0 09 42 30 42 08 03 00 6F 00 F7"},
          {4, "08 F0 09 42 30 42 08 04 00 01 00 F7"}, {5, "08 F0 09 42 30 42 08 05 00 5B 00 F7"},
          {6, "08 F0 09 42 30 42 08 06 00 03 00 F7"}, {7, "08 F0 09 42 30 42 08 07 00 75 00 F7"}}},
    };
    return edits;
}

TEST(Smf, EditedSetupsChangeOnlyTheirOwnEvents) {
    const Bytes base = Hex(kDefaultSmf);
    for (const Edit& e : Edits()) {
        // Each edit starts from fresh defaults and a fresh copy of the dump, so the rows do not
        // build on one another.
        FxSetup s = FxSetup::Defaults();
        e.apply(s);
        Bytes expected = base;
        for (const auto& [index, event] : e.events) {
            const Bytes ev = Hex(event);
            // The entries start after 22 bytes of chunk headers and the 27 bytes of the first
            // three events, and each takes 12 bytes: entry 10 begins at 22 + 27 + 120 = 169. An
            // event in the table must be exactly 12 bytes long, or it would spill into the next
            // one; equal length also keeps the track length valid.
            std::copy(ev.begin(), ev.end(), expected.begin() + 22 + 27 + 12 * index);
        }
        EXPECT_EQ(ToHex(SmfBytes(ParaRec(s))), ToHex(expected)) << e.what;
    }
}

// A sink that takes `room` bytes and then fails as a full disk does.
class FailingSink final : public ByteSink {
public:
    explicit FailingSink(std::size_t room) : room_(room) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        // A write that does not fit is refused whole and not counted, so taken never exceeds
        // room_. One that fills the room exactly still succeeds.
        if (taken + bytes.size() > room_) throw IoError(iocode::DiskFull);
        taken += bytes.size();
    }
    std::size_t taken = 0;

private:
    std::size_t room_;
};

TEST(Smf, AFailingWriteStopsTheWriter) {
    const ParaList list = ParaRec(FxSetup::Defaults());
    // The rooms stop the writer at chosen places: at the very start, one byte before the end of
    // the letters MTrk, just before the track length, just after it, and one byte short of the
    // full file.
    for (std::size_t room : {0u, 17u, 18u, 22u, 421u}) {
        FailingSink sink(room);
        try {
            WriteSmf(sink, list);
            // Reached when WriteSmf returns normally, which would mean that the sink's error was
            // swallowed.
            FAIL() << "no error with room for " << room << " bytes";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), iocode::DiskFull);
            // At most, not exactly, room: how much was taken before the refused write depends on
            // how the writer divides its output.
            EXPECT_LE(sink.taken, room);
        }
    }
    // With room for exactly 422 bytes the same list goes through, so the errors above come from
    // the missing room and nothing else.
    FailingSink enough(422);
    WriteSmf(enough, list);
    EXPECT_EQ(enough.taken, 422u);
}

}  // namespace
}  // namespace vantreo
