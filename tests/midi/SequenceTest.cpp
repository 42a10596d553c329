// The messages of a live send, built from the setup alone.
#include <gtest/gtest.h>

#include "TestBytes.h"
#include "formats/Reader.h"
#include "midi/SendQueue.h"
#include "midi/Sequence.h"
#include "model/ParaList.h"

namespace vantreo::midi {
namespace {

using test::Hex;
using test::ToHex;

std::string Lines(const std::vector<MidiMessage>& ms) {
    std::string s;
    for (const MidiMessage& m : ms) s += ToHex(m) + "\n";
    return s;
}

constexpr const char* kLeadIn2 = "F0 42 30 42 00 05 F7";
constexpr const char* kLeadOut = "F0 42 30 42 00 01 F7";

TEST(LiveSequence, WholeSetupIsThePrtSequenceWithoutGmReset) {
    const auto ms = WholeSetupMessages(FxSetup::Defaults());
    ASSERT_EQ(ms.size(), 32u);
    // Framed by LeadIn2 and LeadOut; never GM System On, never LeadIn3.
    EXPECT_EQ(ToHex(ms.front()), kLeadIn2);
    EXPECT_EQ(ToHex(ms.back()), kLeadOut);
    // The first and last entries of the default list, byte for byte.
    EXPECT_EQ(ToHex(ms[1]), "F0 42 30 42 08 00 00 52 00 F7");   // 'R' at name position 0
    EXPECT_EQ(ToHex(ms[8]), "F0 42 30 42 08 07 00 20 00 F7");   // padding space at 7
    EXPECT_EQ(ToHex(ms[9]), "F0 42 30 42 08 08 00 01 00 F7");   // Fx1Type, family A
    EXPECT_EQ(ToHex(ms[10]), "F0 42 30 36 41 10 01 01 00 F7");  // Fx1Type, family B
    EXPECT_EQ(ToHex(ms[30]), "F0 42 30 36 41 27 01 00 00 F7");  // Fx2Efct2, family B
    // Every entry is exactly the message ParaRec gives, in list order.
    const ParaList list = ParaRec(FxSetup::Defaults());
    for (int i = 0; i < list.count; ++i) {
        const auto sx = SysExOf(list.msg[static_cast<std::size_t>(i)]);
        EXPECT_EQ(ms[static_cast<std::size_t>(i) + 1], MidiMessage(sx.begin(), sx.end())) << "entry " << i;
    }
}

struct WordCase {
    const char* what;
    int word;
    std::int16_t value;
    const char* a;  // family A message
    const char* b;  // family B message
};

class WordEdit : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordEdit, SendsOnlyThatWordInBothFamilies) {
    const WordCase& c = GetParam();
    FxSetup s = FxSetup::Defaults();
    s.cfg[static_cast<std::size_t>(c.word)] = c.value;
    const auto ms = WordEditMessages(s, c.word);
    EXPECT_EQ(Lines(ms), std::string(kLeadIn2) + "\n" + c.a + "\n" + c.b + "\n" + kLeadOut + "\n") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Words, WordEdit,
    ::testing::Values(WordCase{"Fx1Type 47", Fx1Type, 47, "F0 42 30 42 08 08 00 2F 00 F7", "F0 42 30 36 41 10 01 2F 00 F7"},
                      WordCase{"Fx1Amount -15", Fx1Amount, -15, "F0 42 30 42 08 01 01 71 7F F7", "F0 42 30 36 41 24 01 71 7F F7"},
                      WordCase{"Fx2Source 6", Fx2Source, 6, "F0 42 30 42 08 00 02 06 00 F7", "F0 42 30 36 41 30 01 06 00 F7"},
                      WordCase{"Place 0", Place, 0, "F0 42 30 42 08 11 00 00 00 F7", "F0 42 30 36 41 1A 01 00 00 F7"},
                      WordCase{"Fx2Efct1 100", Fx2Efct1, 100, "F0 42 30 42 08 02 02 64 00 F7", "F0 42 30 36 41 26 01 64 00 F7"},
                      WordCase{"Fx2Efct2 37", Fx2Efct2, 37, "F0 42 30 42 08 03 02 25 00 F7", "F0 42 30 36 41 27 01 25 00 F7"}),
    [](const auto& p) { return "word" + std::to_string(p.param.word); });

TEST(LiveSequence, NameEditSendsTheEightNameMessagesPadded) {
    FxSetup s = FxSetup::Defaults();
    s.name = "AB";
    const auto ms = NameEditMessages(s);
    ASSERT_EQ(ms.size(), 10u);
    EXPECT_EQ(ToHex(ms[0]), kLeadIn2);
    EXPECT_EQ(ToHex(ms[1]), "F0 42 30 42 08 00 00 41 00 F7");
    EXPECT_EQ(ToHex(ms[2]), "F0 42 30 42 08 01 00 42 00 F7");
    for (std::size_t p = 2; p < 8; ++p)
        EXPECT_EQ(ms[p + 1], Hex("F0 42 30 42 08 0" + std::to_string(p) + " 00 20 00 F7")) << "position " << p;
    EXPECT_EQ(ToHex(ms[9]), kLeadOut);
}

TEST(LiveSequence, TheModuleSideReadsBackWhatWasSent) {
    FxSetup s = FxSetup::Defaults();
    s.cfg = {47, -15, 6, 0, 15, 3, 1, 100, 37, 1, 99};
    s.name = "Drag ABC";
    EXPECT_EQ(ApplyMessages(FxSetup::Defaults(), WholeSetupMessages(s)), s);
    // A single edit changes only its word.
    FxSetup one = FxSetup::Defaults();
    one.cfg[Fx2Efct1] = 55;
    EXPECT_EQ(ApplyMessages(FxSetup::Defaults(), WordEditMessages(one, Fx2Efct1)), one);
}

// --- The difference between two setups ------------------------------------

// Each row: what changes from the defaults, and the words and name the rule
// must find. The units built from it carry a module that holds the first
// setup to the second, and hold nothing else.
TEST(SetupDiff, FindsExactlyTheDifferingWordsAndName) {
    struct Row {
        const char* what;
        std::vector<std::pair<int, std::int16_t>> changes;
        const char* name;  // nullptr: the same name
        std::vector<int> words;
        bool nameDiffers;
    };
    const std::vector<Row> rows = {
        {"same setup", {}, nullptr, {}, false},
        {"one word", {{Fx2Efct1, 55}}, nullptr, {Fx2Efct1}, false},
        {"name only", {}, "Other", {}, true},
        {"first and last word", {{0, 47}, {kFxWordCount - 1, 99}}, nullptr, {0, kFxWordCount - 1}, false},
        {"two words and the name", {{Fx2Efct1, 55}, {1, -15}}, "Hall 2", {1, Fx2Efct1}, true},
        {"every word", {{0, 47}, {1, -15}, {2, 6}, {3, 0}, {4, 15}, {5, 3}, {6, 1}, {7, 100}, {8, 37}, {9, 1}, {10, 99}},
         nullptr, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const FxSetup from = FxSetup::Defaults();
        FxSetup to = from;
        for (const auto& [w, v] : row.changes) to.cfg[static_cast<std::size_t>(w)] = v;
        if (row.name) to.name = row.name;
        const SetupDiff d = DiffSetups(from, to);
        EXPECT_EQ(d.words, row.words);
        EXPECT_EQ(d.name, row.nameDiffers);
        EXPECT_EQ(d.Empty(), row.words.empty() && !row.nameDiffers);
        // Both ways round the same words differ.
        EXPECT_EQ(DiffSetups(to, from), d);

        const std::vector<SendUnit> units = DiffUnits(from, to);
        ASSERT_EQ(units.size(), row.words.size() + (row.nameDiffers ? 1u : 0u));
        std::vector<MidiMessage> all;
        for (std::size_t i = 0; i < units.size(); ++i) {
            const bool isName = i == row.words.size();
            const SendKey key = isName ? SendKey::ForName() : SendKey::ForWord(row.words[i]);
            EXPECT_EQ(units[i].key, key) << "unit " << i;
            EXPECT_EQ(units[i].messages, isName ? NameEditMessages(to) : WordEditMessages(to, row.words[i]))
                << "unit " << i;
            all.insert(all.end(), units[i].messages.begin(), units[i].messages.end());
        }
        EXPECT_EQ(ApplyMessages(from, all), to);
    }
}

// --- The queue -------------------------------------------------------------

std::vector<SendKey> Keys(const SendQueue& q) {
    std::vector<SendKey> k;
    for (const SendUnit& u : q.Units()) k.push_back(u.key);
    return k;
}

// The module's side and the file reader read the same messages alike: both
// go through the one decoder, and a second decoder with its own rules (one
// took any channel, the other only 30h) would show here.
TEST(LiveSequence, TheModuleSideAndTheFileReaderAgreeOnEveryMessage) {
    struct Row {
        const char* what;
        const char* bytes;  // one or more messages, as a .syx holds them
    } rows[] = {
        {"ours", "F0 42 30 42 08 08 00 07 00 F7"},
        {"channel 16", "F0 42 3F 36 41 1C 01 63 00 F7"},
        {"not format 3", "F0 42 20 42 08 08 00 07 00 F7  F0 42 30 42 08 11 00 00 00 F7"},
        {"nine bytes", "F0 42 30 42 08 08 00 07 F7  F0 42 30 42 08 11 00 00 00 F7"},
        {"another maker", "F0 41 30 42 08 08 00 07 00 F7  F0 42 30 42 08 11 00 00 00 F7"},
        {"unknown address", "F0 42 30 42 08 30 00 07 00 F7  F0 42 30 42 08 11 00 00 00 F7"},
        {"name byte with data high", "F0 42 30 42 08 01 00 02 01 F7"},
        {"negative intensity", "F0 42 35 42 08 01 02 71 7F F7"},
        {"name and padding", "F0 42 30 42 08 02 00 20 00 F7  F0 42 30 42 08 00 00 5A 00 F7"},
        {"the later family wins", "F0 42 30 42 08 02 01 0A 00 F7  F0 42 30 36 41 1B 01 5A 00 F7"},
    };
    for (const Row& r : rows) {
        const auto bytes = Hex(r.bytes);
        std::vector<MidiMessage> messages;
        for (std::size_t start = 0, i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == 0xF7) {
                messages.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                start = i + 1;
            }
        }
        const ReadResult read = ReadSetupBytes(bytes);
        ASSERT_TRUE(read) << r.what << ": " << read.error.message;
        EXPECT_EQ(ApplyMessages(FxSetup::Defaults(), messages), read.setup->setup) << r.what;
        EXPECT_NE(read.setup->setup, FxSetup::Defaults()) << r.what << ": the row changes nothing";
    }
}

TEST(SendQueue, ALaterValueOfAWordReplacesTheWaitingOneInPlace) {
    SendQueue q;
    FxSetup s = FxSetup::Defaults();
    for (int v = 1; v <= 50; ++v) {
        s.cfg[Fx1Efct1] = static_cast<std::int16_t>(v);
        q.Post(WordEditUnit(s, Fx1Efct1));
        if (v == 10) {
            s.cfg[Place] = 1;
            q.Post(WordEditUnit(s, Place));
        }
    }
    q.Post(NameEditUnit(s));
    // Three entries, in the order the words were first changed.
    EXPECT_EQ(Keys(q), (std::vector<SendKey>{SendKey::ForWord(Fx1Efct1), SendKey::ForWord(Place), SendKey::ForName()}));
    EXPECT_EQ(q.MessageCount(), 4u + 4u + 10u);
    // The balance carries its latest value, 50.
    EXPECT_EQ(ToHex(q.Units().front().messages[1]), "F0 42 30 42 08 02 01 32 00 F7");
}

TEST(SendQueue, AWholeSetupReplacesEverythingWaitingAndLaterEditsFollowIt) {
    SendQueue q;
    FxSetup s = FxSetup::Defaults();
    q.Post(WordEditUnit(s, Fx1Type));
    q.Post(NameEditUnit(s));
    q.Post(WholeSetupUnit(s));
    EXPECT_EQ(Keys(q), std::vector<SendKey>{SendKey::ForWhole()});
    s.cfg[Fx1Type] = 5;
    q.Post(WordEditUnit(s, Fx1Type));
    s.cfg[Fx1Type] = 6;
    q.Post(WordEditUnit(s, Fx1Type));
    EXPECT_EQ(Keys(q), (std::vector<SendKey>{SendKey::ForWhole(), SendKey::ForWord(Fx1Type)}));
    // Sent in order, the module ends with the last value.
    std::vector<MidiMessage> all;
    while (auto u = q.Pop()) all.insert(all.end(), u->messages.begin(), u->messages.end());
    EXPECT_EQ(ApplyMessages(FxSetup::Defaults(), all), s);
    EXPECT_TRUE(q.Empty());
}

}  // namespace
}  // namespace vantreo::midi
