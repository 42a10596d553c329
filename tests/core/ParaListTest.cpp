/*
 * Checks how a setup, eleven effect words and a name, becomes the messages sent to the module, and
 * how one message is read back. ParaRec turns an FxSetup into a ParaList of six-byte entries,
 * SysExOf frames one entry as a ten-byte message, and DecodePara takes such a message apart again
 * or returns nothing. The value tables come in because their ranges decide which numbers the round
 * trip has to survive. Most expected bytes are spelled out as hex text, so the wire form is pinned
 * independently of the code that produces it. Each test builds its own setup and list, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include "TestBytes.h"
#include "model/FxCfg.h"
#include "model/ParaList.h"
#include "model/ValueLists.h"

namespace vantreo {

// Failure messages show what a message sets, not its bytes.
void PrintTo(const DecodedPara& d, std::ostream* os) {
    *os << (d.target == DecodedPara::Target::Word ? "word " : "name byte ") << d.index << " = " << d.value;
}

namespace {

using test::Hex;
using test::ToHex;

// Joins the six bytes of each entry in sending order, without the F0 42 30 and F7 around them.
// Only the first count entries are read, so whatever lies behind them in msg cannot affect a
// comparison.
std::vector<std::uint8_t> EntryBytes(const ParaList& list) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < list.count; ++i) {
        const auto b = list.msg[static_cast<std::size_t>(i)].Bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The factory setup, entry by entry: eight name messages ("Rev/Cho" and a
// space), then each word in family A (head 42 08) and family B (head 36 41).
constexpr const char* kDefaultEntries =
    "42 08 00 00 52 00  42 08 01 00 65 00  42 08 02 00 76 00  42 08 03 00 2F 00"
    "42 08 04 00 43 00  42 08 05 00 68 00  42 08 06 00 6F 00  42 08 07 00 20 00"
    "42 08 08 00 01 00  36 41 10 01 01 00"   // Fx1Type 1
    "42 08 01 01 00 00  36 41 24 01 00 00"   // Fx1Amount
    "42 08 00 01 00 00  36 41 25 01 00 00"   // Fx1Source
    "42 08 09 00 13 00  36 41 11 01 13 00"   // Fx2Type 19
    "42 08 01 02 00 00  36 41 2F 01 00 00"   // Fx2Amount
    "42 08 00 02 00 00  36 41 30 01 00 00"   // Fx2Source
    "42 08 11 00 03 00  36 41 1A 01 03 00"   // Place 3
    "42 08 02 01 00 00  36 41 1B 01 00 00"   // Fx1Efct1
    "42 08 02 02 00 00  36 41 26 01 00 00"   // Fx2Efct1
    "42 08 03 01 00 00  36 41 1C 01 00 00"   // Fx1Efct2
    "42 08 03 02 00 00  36 41 27 01 00 00";  // Fx2Efct2

TEST(FxSetup, ResetGivesTheFactorySetup) {
    FxSetup s;
    // No factory word is 7 and the name is not "x", so a word or name that Reset forgets to write
    // shows up in the comparison.
    s.cfg.fill(7);
    s.name = "x";
    s.Reset();
    EXPECT_EQ(s.cfg, (FxCfg{1, 0, 0, 19, 0, 0, 3, 0, 0, 0, 0}));
    EXPECT_EQ(s.name, "Rev/Cho");
    EXPECT_EQ(s.cfg[Fx2Type], 19);
    EXPECT_EQ(s.cfg[Place], 3);
}

// The two slots are not laid out at one fixed distance. Type, Amount and Source of slot 1 lie
// three words after those of slot 0 (words 0 to 2 and 3 to 5), but the Efct words alternate after
// Place (7 and 8, then 9 and 10), so their step is one. A single stride for all five formulas
// would pick wrong words.
TEST(FxSetup, SlotFormulasFindEachSlotsOwnWords) {
    EXPECT_EQ(TypeWord(0), Fx1Type);
    EXPECT_EQ(AmountWord(0), Fx1Amount);
    EXPECT_EQ(SourceWord(0), Fx1Source);
    EXPECT_EQ(Efct1Word(0), Fx1Efct1);
    EXPECT_EQ(Efct2Word(0), Fx1Efct2);
    EXPECT_EQ(TypeWord(1), Fx2Type);
    EXPECT_EQ(AmountWord(1), Fx2Amount);
    EXPECT_EQ(SourceWord(1), Fx2Source);
    EXPECT_EQ(Efct1Word(1), Fx2Efct1);
    EXPECT_EQ(Efct2Word(1), Fx2Efct2);
}

TEST(ValueLists, TextsAndBalanceLabels) {
    ASSERT_EQ(EffectTypes.size(), 48u);
    // The value sent is the index into this table, so an entry out of place would show one effect
    // and select another. stoi reads base 10 here, so a leading zero as in "08" still gives 8.
    for (std::size_t i = 0; i < EffectTypes.size(); ++i) {
        // Every effect text begins with its own value in two digits.
        EXPECT_EQ(std::stoi(std::string(EffectTypes[i].substr(0, 2))), static_cast<int>(i)) << EffectTypes[i];
        EXPECT_EQ(EffectTypes[i][2], ':');
    }
    EXPECT_EQ(EffectTypes[36], "36:Tremoro");
    EXPECT_EQ(EffectTypes[47], "47:Delay/Rotary Speaker");
    EXPECT_EQ(Placements[3], "Parallel3");
    EXPECT_EQ(Sources[1], "JS(+Y) CC#01");
    EXPECT_EQ(Sources[6], "VDA EG");

    // The value is the effect's share and the text puts the dry share first: 30 gives 100 - 30 =
    // 70, hence "70:30". The two ends are words instead of "100:0" and "0:100".
    EXPECT_EQ(BalanceText(0), "DRY");
    EXPECT_EQ(BalanceText(100), "EFF");
    EXPECT_EQ(BalanceText(1), "99:1");
    EXPECT_EQ(BalanceText(30), "70:30");
    EXPECT_EQ(BalanceText(37), "63:37");
    EXPECT_EQ(BalanceText(99), "1:99");
}

// Both ends of a range belong to it. Testing one step outside each end as well catches a bound
// that is off by one: for an Amount, -15 and 15 are taken while -16 and 16 are not.
TEST(ValueLists, EveryWordHasTheRangeOfItsControl) {
    struct Row {
        int word;
        int lo, hi;
    } rows[] = {
        {Fx1Type, 0, 47},  {Fx1Amount, -15, 15}, {Fx1Source, 0, 6}, {Fx2Type, 0, 47},
        {Fx2Amount, -15, 15}, {Fx2Source, 0, 6}, {Place, 0, 3},     {Fx1Efct1, 0, 100},
        {Fx2Efct1, 0, 100}, {Fx1Efct2, 0, 100},  {Fx2Efct2, 0, 100},
    };
    // A word added to kWordRanges without a row here stops the test, so the table cannot grow
    // unchecked.
    ASSERT_EQ(std::size(rows), kWordRanges.size());
    for (const Row& r : rows) {
        EXPECT_EQ(WordRange(r.word).lo, r.lo) << "word " << r.word;
        EXPECT_EQ(WordRange(r.word).hi, r.hi) << "word " << r.word;
        EXPECT_TRUE(WordRange(r.word).Contains(r.lo) && WordRange(r.word).Contains(r.hi)) << "word " << r.word;
        EXPECT_FALSE(WordRange(r.word).Contains(r.lo - 1) || WordRange(r.word).Contains(r.hi + 1)) << "word " << r.word;
    }
}

// --- Reading a message back ---------------------------------------------------

using Decoded = std::optional<DecodedPara>;
constexpr auto kWord = DecodedPara::Target::Word;
constexpr auto kNameByte = DecodedPara::Target::NameByte;

// The value is 14 bits, low seven first, with the top bit as sign. For 71 7F that is 7Fh * 128 +
// 71h = 16369, and less 16384 it gives -15. An address counts only together with the head of its
// own family. The decoder does not apply WordRange: 1FFFh comes back as an Fx1Type, so a caller
// that stores the value has to check the range itself.
TEST(DecodePara, TellsTheModulesMessagesFromEverythingElse) {
    struct Row {
        const char* what;
        const char* bytes;
        Decoded want;
    } rows[] = {
        {"name byte 0", "F0 42 30 42 08 00 00 52 00 F7", DecodedPara{kNameByte, 0, 'R'}},
        {"name byte 7", "F0 42 30 42 08 07 00 20 00 F7", DecodedPara{kNameByte, 7, ' '}},
        {"family A word", "F0 42 30 42 08 01 01 71 7F F7", DecodedPara{kWord, Fx1Amount, -15}},
        {"family B word", "F0 42 30 36 41 27 01 64 00 F7", DecodedPara{kWord, Fx2Efct2, 100}},
        // The module listens on the channel it is set to: 3n for any n.
        {"channel 2", "F0 42 31 42 08 11 00 02 00 F7", DecodedPara{kWord, Place, 2}},
        {"channel 16", "F0 42 3F 36 41 1C 01 63 00 F7", DecodedPara{kWord, Fx1Efct2, 99}},
        {"name byte, high not 00", "F0 42 30 42 08 03 00 02 01 F7", DecodedPara{kNameByte, 3, 0x82}},
        {"14-bit extremes", "F0 42 30 42 08 08 00 7F 3F F7", DecodedPara{kWord, Fx1Type, 0x1FFF}},
        {"14-bit lowest", "F0 42 30 42 08 08 00 00 40 F7", DecodedPara{kWord, Fx1Type, -0x2000}},
        {"not format 3", "F0 42 20 42 08 08 00 01 00 F7", std::nullopt},
        {"format 4", "F0 42 40 42 08 08 00 01 00 F7", std::nullopt},
        {"another maker", "F0 41 30 42 08 08 00 01 00 F7", std::nullopt},
        {"nine bytes", "F0 42 30 42 08 08 00 01 F7", std::nullopt},
        {"eleven bytes", "F0 42 30 42 08 08 00 01 00 00 F7", std::nullopt},
        {"no F7", "F0 42 30 42 08 08 00 01 00 00", std::nullopt},
        {"no F0", "00 42 30 42 08 08 00 01 00 F7", std::nullopt},
        {"a status byte inside", "F0 42 30 42 08 08 00 81 00 F7", std::nullopt},
        {"unknown head", "F0 42 30 42 09 08 00 01 00 F7", std::nullopt},
        {"LeadIn2", "F0 42 30 42 00 05 F7", std::nullopt},
        {"family A, an address of family B", "F0 42 30 42 08 10 01 01 00 F7", std::nullopt},
        {"family B, a name address", "F0 42 30 36 41 00 00 41 00 F7", std::nullopt},
        {"family A, address 0030h", "F0 42 30 42 08 30 00 09 00 F7", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(DecodePara(Hex(r.bytes)), r.want) << r.what;
}

// Sending drops bit 7 of the low byte, so only values from -128 to 127 come back unchanged. The
// ranges of the words, -15 to 100 at the widest, stay inside that; a word with a wider range would
// fail here. Both heads must lead to the same word index, although their addresses differ.
TEST(DecodePara, UndoesEveryMessageTheEditorSends) {
    for (int k = 0; k < kFxWordCount; ++k) {
        for (int v = WordRange(k).lo; v <= WordRange(k).hi; ++v) {
            for (const auto head : {kHeadA, kHeadB}) {
                ParaList list;
                ParaAdd(list, head, (head == kHeadA ? AddrA : AddrB)[static_cast<std::size_t>(k)],
                        static_cast<std::int16_t>(v));
                const auto m = SysExOf(list.msg[0]);
                EXPECT_EQ(DecodePara(m), (DecodedPara{kWord, k, v})) << "word " << k << " value " << v << " head " << head;
            }
        }
    }
    // A name byte as ParaRec sends it: every byte with bit 7 cleared.
    for (int b = 0; b < 0x100; ++b) {
        // Byte 0 is covered too: the string is built with a length of one, so it holds a real zero
        // byte and is not the empty name, which would send a space.
        FxSetup s = FxSetup::Defaults();
        s.name = std::string(1, static_cast<char>(b));
        const Decoded d = DecodePara(SysExOf(ParaRec(s).msg[0]));
        ASSERT_TRUE(d.has_value()) << "byte " << b;
        EXPECT_EQ(NameByteOf(d->value), b & 0x7F) << "byte " << b;
    }
    // What a data high byte other than 00 carries is no name byte.
    EXPECT_EQ(NameByteOf(0x82), kNameUnknownByte);
    // A negative value has data high bits set, just as 82h does (02 01 on the wire), so neither
    // can be one of the seven-bit name bytes.
    EXPECT_EQ(NameByteOf(-1), kNameUnknownByte);
}

// Spaces at the end cannot be told from the padding, so "AB  " comes back as "AB" and a name does
// not always survive the round trip. Spaces at the front are kept.
TEST(NameBytes, PaddedToEightAndBackWithoutThePadding) {
    struct Row {
        std::string name;
        const char* bytes;
        std::string back;
    } rows[] = {
        {"", "20 20 20 20 20 20 20 20", ""},
        {"Rev/Cho", "52 65 76 2F 43 68 6F 20", "Rev/Cho"},
        {"ABCDEFGH", "41 42 43 44 45 46 47 48", "ABCDEFGH"},
        {"AB  ", "41 42 20 20 20 20 20 20", "AB"},
        {" A", "20 41 20 20 20 20 20 20", " A"},
    };
    for (const Row& r : rows) {
        const auto bytes = NameBytes(r.name);
        EXPECT_EQ(ToHex({bytes.begin(), bytes.end()}), r.bytes) << "\"" << r.name << "\"";
        EXPECT_EQ(NameFromBytes(bytes), r.back) << "\"" << r.name << "\"";
    }
}

// Thirty is eight name bytes plus eleven words sent twice, 8 + 2 * 11.
TEST(ParaRec, FactorySetupGivesTheThirtyEntries) {
    const ParaList list = ParaRec(FxSetup::Defaults());
    ASSERT_EQ(list.count, 30);
    // The expected text goes through Hex and ToHex to even out its spacing: it has double spaces
    // between entries and none where two literals join.
    EXPECT_EQ(ToHex(EntryBytes(list)), ToHex(Hex(kDefaultEntries)));
    const auto first = SysExOf(list.msg[0]);
    EXPECT_EQ(ToHex({first.begin(), first.end()}), "F0 42 30 42 08 00 00 52 00 F7");
}

// Each byte of the 16-bit value loses its own bit 7: -15 is FFF1h, so F1 becomes 71 and FF becomes
// 7F. This is not a split into 7-bit groups, which would send 80h as 00 01. The address also goes
// low byte first, 012Fh as 2F 01.
TEST(ParaAdd, DataBytesAreTheWordsBytesWithBit7Cleared) {
    struct Case {
        std::int16_t value;
        const char* data;
    } cases[] = {
        {0, "00 00"},   {1, "01 00"},    {19, "13 00"},   {100, "64 00"},
        {-1, "7F 7F"},  {-15, "71 7F"},  {15, "0F 00"},
        // Bit 7 of the value is dropped, not carried into the high byte.
        {0x80, "00 00"}, {0xFF, "7F 00"}, {0x1234, "34 12"},
    };
    for (const auto& c : cases) {
        ParaList list;
        ParaAdd(list, kHeadB, 0x012F, c.value);
        ASSERT_EQ(list.count, 1);
        const auto b = list.msg[0].Bytes();
        EXPECT_EQ(ToHex({b.begin(), b.end()}), std::string("36 41 2F 01 ") + c.data) << "value " << c.value;
    }
}

// Clearing bit 7 loses information: A0h arrives as 20h, the same as a padding space, so a Japanese
// name cannot be rebuilt from these messages.
TEST(ParaRec, NameIsPaddedWithSpacesAndSentWithBit7Cleared) {
    struct Case {
        std::string name;
        const char* dataLo;  // data low byte of the messages at addresses 0..7
    } cases[] = {
        {"", "20 20 20 20 20 20 20 20"},
        {"A", "41 20 20 20 20 20 20 20"},
        {"ABCDEFG", "41 42 43 44 45 46 47 20"},
        {"ABCDEFGH", "41 42 43 44 45 46 47 48"},
        // Half-width katakana "ｱ" (B1) and "あ" (82 A0): bit 7 goes, data high stays 00.
        {"\xB1\x82\xA0", "31 02 20 20 20 20 20 20"},
    };
    for (const auto& c : cases) {
        FxSetup s = FxSetup::Defaults();
        s.name = c.name;
        const ParaList list = ParaRec(s);
        ASSERT_EQ(list.count, 30);
        std::vector<std::uint8_t> lo;
        for (int p = 0; p < 8; ++p) {
            const ParaMsg& m = list.msg[static_cast<std::size_t>(p)];
            EXPECT_EQ(m.headLo, 0x42);
            EXPECT_EQ(m.headHi, 0x08);
            EXPECT_EQ(m.addrLo, p);
            EXPECT_EQ(m.addrHi, 0);
            EXPECT_EQ(m.dataHi, 0) << "name \"" << c.name << "\" position " << p;
            lo.push_back(m.dataLo);
        }
        EXPECT_EQ(ToHex(lo), c.dataLo) << "name \"" << c.name << "\"";
    }
}

// Three words are changed, near the start, in the middle and at the very end of the list. Place is
// word 6, so its pair is at 8 + 12 = 20 and 21; Fx2Efct2 is word 10 and fills the last two
// entries, 28 and 29.
TEST(ParaRec, EditedWordsGoToBothAddresses) {
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx1Amount] = -15;
    s.cfg[Fx2Efct2] = 100;
    s.cfg[Place] = 0;
    const ParaList list = ParaRec(s);
    auto entry = [&](int i) {
        const auto b = list.msg[static_cast<std::size_t>(i)].Bytes();
        return ToHex({b.begin(), b.end()});
    };
    // Word k sits at entries 8 + 2k (family A) and 9 + 2k (family B).
    EXPECT_EQ(entry(10), "42 08 01 01 71 7F");
    EXPECT_EQ(entry(11), "36 41 24 01 71 7F");
    EXPECT_EQ(entry(20), "42 08 11 00 00 00");
    EXPECT_EQ(entry(21), "36 41 1A 01 00 00");
    EXPECT_EQ(entry(28), "42 08 03 02 64 00");
    EXPECT_EQ(entry(29), "36 41 27 01 64 00");
}

// The overload that fills a caller's list has to start again from an empty one. If it appended,
// the second call would bring count to 60 and send each message twice.
TEST(ParaRec, RebuildsFromScratchEachTime) {
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx2Type] = 47;
    ParaList list;
    ParaRec(list, s);
    const auto once = EntryBytes(list);
    ParaRec(list, s);
    EXPECT_EQ(list.count, 30);
    EXPECT_EQ(EntryBytes(list), once);
}

}  // namespace
}  // namespace vantreo
