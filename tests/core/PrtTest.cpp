#include <gtest/gtest.h>

#include "TestBytes.h"
#include "formats/Prt.h"

namespace vantreo {
namespace {

using test::Hex;
using test::ToHex;

// The factory setup as a PRT file, 760 bytes: "RCPPR" 01, the event length
// word W = N + 1 (low byte first), then four-byte events. Every message is a
// block: start event 98 00 60 00, then F7 00 with two message bytes each.
// LeadIn2 and LeadOut close with their last byte and F7 in one event; an
// entry closes with F7 00 F7 F7 after its three data events.
constexpr const char* kDefaultPrt =
    "52 43 50 50 52 01 F1 02"  // RCPPR 01, W = 753
    "98 00 60 00 F7 00 42 30 F7 00 42 00 F7 00 05 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 00 00 F7 00 52 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 01 00 F7 00 65 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 02 00 F7 00 76 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 03 00 F7 00 2F 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 04 00 F7 00 43 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 05 00 F7 00 68 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 06 00 F7 00 6F 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 07 00 F7 00 20 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 08 00 F7 00 01 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 10 01 F7 00 01 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 01 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 24 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 00 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 25 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 09 00 F7 00 13 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 11 01 F7 00 13 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 01 02 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 2F 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 00 02 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 30 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 11 00 F7 00 03 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 1A 01 F7 00 03 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 02 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 1B 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 02 02 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 26 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 03 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 1C 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 03 02 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 27 01 F7 00 00 00 F7 00 F7 F7"
    "98 00 60 00 F7 00 42 30 F7 00 42 00 F7 00 01 F7";

TEST(Prt, FactorySetupGivesTheWholeFile) {
    const Bytes bytes = PrtBytes(ParaRec(FxSetup::Defaults()));
    ASSERT_EQ(bytes.size(), 760u);
    EXPECT_EQ(ToHex(bytes), ToHex(Hex(kDefaultPrt)));
    // W counts one more than the 752 event bytes.
    EXPECT_EQ(bytes[6] | (bytes[7] << 8), 753);
}

TEST(Prt, LengthWordFollowsTheEntryCount) {
    for (int entries : {0, 1, 30, 128}) {
        ParaList list;
        for (int i = 0; i < entries; ++i) ParaAdd(list, kHeadA, static_cast<std::uint16_t>(i), 0);
        const Bytes b = PrtBytes(list);
        const std::size_t n = 32 + 24 * static_cast<std::size_t>(entries);
        ASSERT_EQ(b.size(), 8 + n) << entries << " entries";
        EXPECT_EQ(static_cast<std::size_t>(b[6] | (b[7] << 8)), n + 1) << entries << " entries";
    }
    // Only the two fixed blocks: they differ in their last data byte alone.
    EXPECT_EQ(ToHex(PrtBytes(ParaList{})),
              "52 43 50 50 52 01 21 00 "
              "98 00 60 00 F7 00 42 30 F7 00 42 00 F7 00 05 F7 "
              "98 00 60 00 F7 00 42 30 F7 00 42 00 F7 00 01 F7");
}

TEST(Prt, EditedSetupsChangeOnlyTheirOwnBlocks) {
    struct Case {
        const char* what;
        void (*apply)(FxSetup&);
        int entry;
        const char* block;
    } cases[] = {
        {"FX1 intensity -15", [](FxSetup& s) { s.cfg[Fx1Amount] = -15; }, 10,
         "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 01 01 F7 00 71 7F F7 00 F7 F7"},
        {"FX1 intensity -15, family B", [](FxSetup& s) { s.cfg[Fx1Amount] = -15; }, 11,
         "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 24 01 F7 00 71 7F F7 00 F7 F7"},
        {"FX2 balance 1 all effect", [](FxSetup& s) { s.cfg[Fx2Efct1] = 100; }, 25,
         "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 26 01 F7 00 64 00 F7 00 F7 F7"},
        {"Parallel", [](FxSetup& s) { s.cfg[Place] = 1; }, 20,
         "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 11 00 F7 00 01 00 F7 00 F7 F7"},
        // The names are built rather than assigned from a literal: GCC 12 at
        // -O3 reports that assignment as an overlapping copy (-Wrestrict, a
        // false positive, GCC bug 105329).
        {"name Z", [](FxSetup& s) { s.name = std::string(1, 'Z'); }, 0,
         "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 00 00 F7 00 5A 00 F7 00 F7 F7"},
        {"name Z pads position 1", [](FxSetup& s) { s.name = std::string(1, 'Z'); }, 1,
         "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 01 00 F7 00 20 00 F7 00 F7 F7"},
    };
    const Bytes base = Hex(kDefaultPrt);
    for (const auto& c : cases) {
        FxSetup s = FxSetup::Defaults();
        c.apply(s);
        const Bytes got = PrtBytes(ParaRec(s));
        ASSERT_EQ(got.size(), 760u) << c.what;
        const auto at = static_cast<std::ptrdiff_t>(8 + 16 + 24 * c.entry);
        EXPECT_EQ(ToHex({got.begin() + at, got.begin() + at + 24}), c.block) << c.what;
        // Everything outside that block and its family twin is the factory file.
        Bytes masked = got;
        for (int e = 0; e < 30; ++e) {
            if (e == c.entry || e == (c.entry ^ 1) || (c.entry < 8 && e < 8)) {
                const auto from = base.begin() + 8 + 16 + 24 * e;
                std::copy(from, from + 24, masked.begin() + 8 + 16 + 24 * e);
            }
        }
        EXPECT_EQ(ToHex(masked), ToHex(base)) << c.what;
    }
}

}  // namespace
}  // namespace vantreo
