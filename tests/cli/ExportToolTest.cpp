// The export tool run in-process: what it accepts, what it refuses, and that
// what it writes is exactly what the editor's export commands write.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "CliTestUtil.h"
#include "cli/ExportTool.h"
#include "formats/Prt.h"
#include "formats/Smf.h"
#include "model/ParaList.h"

namespace vantreo::clitest {
namespace {

// The factory state gives this first message; the tool must start from it.
constexpr const char* kFirstDefaultLine = "F0 42 30 42 08 00 00 52 00 F7";

// "リバーブ" in CP932.
const std::string kReverbCp932 = "\x83\x8A\x83\x6F\x81\x5B\x83\x75";

// In the SMF, the list entries follow the 22 header bytes and the three
// lead-in events (8 + 9 + 10 bytes); each entry is a 12-byte event.
constexpr std::size_t kSmfEntry0 = 22 + 27;
// The 12 bytes are the delta time, F0, the length 09 and the nine bytes it counts, ending in F7.
// Thirty entries run from offset 49 to 409, which leaves 13 of the file's 422 bytes behind them.
constexpr std::size_t kSmfEntrySize = 12;
// In the PRT, they follow the 8 header bytes and the 16 of LeadIn2's block;
// each is a block of six 4-byte events.
constexpr std::size_t kPrtEntry0 = 8 + 16;
// Thirty entries run from offset 24 to 744, which leaves 16 of the file's 760 bytes behind them.
constexpr std::size_t kPrtEntrySize = 24;

// List positions: eight name entries, then word k in family A and B.
constexpr std::size_t EntryA(int word) { return 8 + 2 * static_cast<std::size_t>(word); }
// The families alternate word by word: word 1 is at entries 10 and 11, and the last word, 10, at
// 28 and 29.
constexpr std::size_t EntryB(int word) { return EntryA(word) + 1; }

// A range that runs past the end gives an empty vector, so a file that is too short fails the
// comparison instead of being read out of bounds.
ByteVec Slice(const ByteVec& bytes, std::size_t at, std::size_t n) {
    if (at + n > bytes.size()) return {};
    return ByteVec(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Entry 10 of the SMF, for example, starts at 49 + 12 * 10 = 169.
ByteVec SmfEntry(const ByteVec& smf, std::size_t i) { return Slice(smf, kSmfEntry0 + kSmfEntrySize * i, kSmfEntrySize); }
// Entry 10 of the PRT starts at 24 + 24 * 10 = 264.
ByteVec PrtEntry(const ByteVec& prt, std::size_t i) { return Slice(prt, kPrtEntry0 + kPrtEntrySize * i, kPrtEntrySize); }

// Makes the command line that SCOPED_TRACE shows, which is how a failure inside a table loop tells
// its row.
std::string Joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

// ---------------------------------------------------------------- bad input

struct BadCase {
    std::vector<std::string> args;  // "@" at the start of an argument stands for the scratch folder
    // Texts that must all occur in the error message, in whatever order.
    std::vector<std::string> mustSay;
    // Set to false where the row tests the outputs themselves: the added ones would turn its --smf
    // or --print into a repeat, or give a run something to do that should have nothing.
    bool withOutputs = true;  // put --smf, --prt and --print in front of args
};

// Replaces the mark by the folder's path: "@/b.mid" becomes that path plus "/b.mid". A mark later
// in an argument, as after an equals sign, is left alone.
std::vector<std::string> Expand(const std::vector<std::string>& args, const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& a : args) out.push_back(!a.empty() && a[0] == '@' ? dir.path() + a.substr(1) : a);
    return out;
}

TEST(ExportToolRefuses, BadInputWithExitTwoAMessageNamingTheOptionAndNoFile) {
    // Some rows depend on more than their own text. The lone "--print" and "--smf" rows are
    // repeats because the outputs are put in front. The 23-digit number is too big for a 64-bit
    // integer, yet must be called out of range and not a non-number. The "same file" rows show
    // that paths are compared by the place they lead to, not by spelling: "@/./same" and
    // "@/sub/../same" both name "@/same".
    const std::vector<BadCase> cases = {
        // Numbers out of the controls' ranges, and things that are no number.
        {{"--fx1-balance1", "101"}, {"--fx1-balance1", "\"101\"", "out of range", "0 to 100"}},
        {{"--fx2-balance2=-1"}, {"--fx2-balance2", "0 to 100"}},
        {{"--fx2-balance1", "99999999999999999999999"}, {"--fx2-balance1", "out of range"}},
        {{"--fx1-balance2", "1.5"}, {"--fx1-balance2", "not a whole number", "0 to 100"}},
        {{"--fx1-balance1="}, {"--fx1-balance1", "not a whole number"}},
        {{"--fx1-intensity", "16"}, {"--fx1-intensity", "-15 to 15"}},
        {{"--fx2-intensity", "-16"}, {"--fx2-intensity", "-15 to 15"}},
        {{"--fx1-intensity", "ten"}, {"--fx1-intensity", "not a whole number"}},
        {{"--fx1-intensity", " 3"}, {"--fx1-intensity", "not a whole number"}},
        {{"--fx1-type", "48"}, {"--fx1-type", "0 to 47", "Stereo Chorus 1"}},
        {{"--fx2-type", "-1"}, {"--fx2-type", "0 to 47"}},
        {{"--fx1-source", "7"}, {"--fx1-source", "0 to 6", "VDA EG"}},
        {{"--place", "4"}, {"--place", "0 to 3", "Serial, Parallel, Parallel2, Parallel3"}},
        // Texts that are in no list.
        {{"--fx1-type", "Stereo Chorus"}, {"--fx1-type", "unknown effect type \"Stereo Chorus\""}},
        {{"--fx2-type", "19:Hall"}, {"--fx2-type", "unknown effect type"}},
        {{"--fx1-type", "0x13"}, {"--fx1-type", "unknown effect type"}},
        {{"--fx2-source", "VDA"}, {"--fx2-source", "unknown modulation source", "JS(+Y) CC#01"}},
        {{"--place", "Parallel4"}, {"--place", "unknown placement", "Parallel3"}},
        {{"--place", " Serial"}, {"--place", "unknown placement"}},
        // Names: too long in CP932, characters it lacks, broken UTF-8.
        {{"--name", "あいうえ1"}, {"--name", "9 bytes", "at most 8"}},
        {{"--name", "123456789"}, {"--name", "9 bytes"}},
        {{"--name=€uro"}, {"--name", "U+20AC", "CP932"}},
        {{"--name", "Hall\xF0\x9F\x8E\xB5"}, {"--name", "U+1F3B5"}},
        {{"--name", "ab\xFF"}, {"--name", "not valid UTF-8"}},
        {{"--name", "\xED\xA0\x80"}, {"--name", "not valid UTF-8"}},  // a UTF-16 surrogate
        {{"--name", "\xC0\xAF"}, {"--name", "not valid UTF-8"}},      // overlong "/"
        {{"--name", "a\tb"}, {"--name", "control character"}},
        {{"--name", "line\n"}, {"--name", "control character"}},
        {{"--name", "a\x7F"}, {"--name", "control character"}},
        // Missing values, at the end and before the next option.
        {{"--fx1-type"}, {"--fx1-type", "needs a value", "0 to 47"}},
        {{"--name", "--fx1-type", "2"}, {"--name", "needs a value"}},
        {{"--fx2-balance1", "--place", "1"}, {"--fx2-balance1", "needs a value", "0 to 100"}},
        // Repeats, whichever form they take.
        {{"--fx1-type", "1", "--fx1-type=2"}, {"--fx1-type", "more than once"}},
        {{"--name=a", "--name=a"}, {"--name", "more than once"}},
        {{"--smf", "@/b.mid"}, {"--smf", "more than once"}},
        {{"--print"}, {"--print", "more than once"}},
        // What is no option of ours.
        {{"--fx3-type", "1"}, {"\"--fx3-type\"", "unknown option", "--help"}},
        {{"--fx1-type1=3"}, {"\"--fx1-type1\"", "unknown option"}},
        {{"--PRINT"}, {"\"--PRINT\"", "unknown option"}},
        {{"-x"}, {"\"-x\"", "unknown option"}},
        {{"--"}, {"\"--\"", "unknown option"}},
        {{"out.mid"}, {"\"out.mid\"", "unexpected argument"}},
        {{"--print=yes"}, {"--print", "takes no value"}, false},
        // Nothing to do, or outputs that make no sense.
        {{}, {"--smf", "--prt", "--print", "nothing to do"}, false},
        {{"--fx1-type", "2", "--name", "x"}, {"--smf", "--prt", "--print"}, false},
        {{"--smf", "@/same", "--prt", "@/same"}, {"--smf", "--prt", "same file"}, false},
        {{"--smf", "@/same", "--prt", "@/./same"}, {"--smf", "--prt", "same file"}, false},
        {{"--smf", "@/same", "--prt", "@/sub/../same"}, {"--smf", "--prt", "same file"}, false},
        {{"--smf=", "--print"}, {"--smf", "file name is empty"}, false},
        {{"--prt", "", "--print"}, {"--prt", "file name is empty"}, false},
    };

    for (const BadCase& c : cases) {
        // A fresh folder for every row, so that a file found in it can only come from this run.
        TempDir dir;
        std::vector<std::string> args;
        // The outputs go first so that a row such as {"--fx1-type"} still ends the command line,
        // which is what leaves it without a value.
        if (c.withOutputs) args = {"--smf", dir.file("a.mid"), "--prt", dir.file("a.prt"), "--print"};
        for (const auto& a : Expand(c.args, dir)) args.push_back(a);
        SCOPED_TRACE(Joined(args));

        const ToolRun run = RunTool(args);
        // Status 2 stands for a bad command line; failures on files give 1.
        EXPECT_EQ(run.status, 2);
        // With position 0, rfind can match at the start and nowhere else, so this tests for the
        // prefix.
        EXPECT_EQ(run.err.rfind("vantreo-export: ", 0), 0u) << run.err;
        for (const auto& text : c.mustSay) EXPECT_NE(run.err.find(text), std::string::npos) << "missing \"" << text << "\" in: " << run.err;
        EXPECT_EQ(run.out, "") << "nothing may be printed when an option is bad";
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(dir.Entries().empty()) << "a file was written: " << dir.Entries().front();
    }
}

TEST(ExportToolRefuses, AnOldFileStaysAsItWasWhenAnOptionIsBad) {
    TempDir dir;
    const ByteVec old = Hex("01 02 03");
    WriteFile(dir.file("a.mid"), old);
    // The output path is read before the bad option turns up, so opening the file while still
    // parsing would already damage the old content.
    const ToolRun run = RunTool({"--smf", dir.file("a.mid"), "--place", "Parallel9"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(ReadFile(dir.file("a.mid")), old);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.mid"});
}

// --------------------------------------------------------------- good input

struct GoodCase {
    std::vector<std::string> args;
    // Works on a copy of FxSetup::Defaults(), so whatever it does not touch is expected to keep
    // its factory value.
    std::function<void(FxSetup&)> edit;  // what the options do to the factory setup
};

TEST(ExportToolWrites, TheEditorsFilesForTheEditedSetup) {
    // The rows also fix how values are read: "07" is decimal 7, a plus sign is accepted, and list
    // texts match without regard to case, with or without their number. "-Lead-" is a name despite
    // its dash, because no option is called that. Half-width katakana take one byte each in CP932,
    // so eight of them fit, and the yen sign becomes 5C.
    const std::vector<GoodCase> cases = {
        {{}, [](FxSetup&) {}},
        {{"--fx1-type", "19:Stereo Chorus 1"}, [](FxSetup& s) { s.cfg[Fx1Type] = 19; }},
        {{"--fx1-type=Stereo Chorus 1"}, [](FxSetup& s) { s.cfg[Fx1Type] = 19; }},
        {{"--fx2-type", "0"}, [](FxSetup& s) { s.cfg[Fx2Type] = 0; }},
        {{"--fx2-type", "delay/rotary speaker"}, [](FxSetup& s) { s.cfg[Fx2Type] = 47; }},
        {{"--fx1-type", "07"}, [](FxSetup& s) { s.cfg[Fx1Type] = 7; }},
        {{"--fx1-intensity", "-15", "--fx2-intensity=+15"},
         [](FxSetup& s) { s.cfg[Fx1Amount] = -15; s.cfg[Fx2Amount] = 15; }},
        {{"--fx1-source", "VDA EG", "--fx2-source", "3"},
         [](FxSetup& s) { s.cfg[Fx1Source] = 6; s.cfg[Fx2Source] = 3; }},
        {{"--fx2-source=js(-y) cc#02"}, [](FxSetup& s) { s.cfg[Fx2Source] = 2; }},
        {{"--place", "Serial"}, [](FxSetup& s) { s.cfg[Place] = 0; }},
        {{"--place=1"}, [](FxSetup& s) { s.cfg[Place] = 1; }},
        {{"--fx1-balance1", "100", "--fx2-balance1", "1", "--fx1-balance2", "50", "--fx2-balance2", "99"},
         [](FxSetup& s) { s.cfg[Fx1Efct1] = 100; s.cfg[Fx2Efct1] = 1; s.cfg[Fx1Efct2] = 50; s.cfg[Fx2Efct2] = 99; }},
        // Built, not assigned from "A": GCC 12 at -O3 reports a one-letter
        // literal's assignment as an overlapping copy (-Wrestrict, GCC bug 105329).
        {{"--name", "A"}, [](FxSetup& s) { s.name = std::string(1, 'A'); }},
        {{"--name="}, [](FxSetup& s) { s.name = ""; }},
        {{"--name", "12345678"}, [](FxSetup& s) { s.name = "12345678"; }},
        {{"--name", "-Lead-"}, [](FxSetup& s) { s.name = "-Lead-"; }},
        {{"--name", "リバーブ"}, [](FxSetup& s) { s.name = kReverbCp932; }},
        {{"--name", "ｱｲｳｴｵｶｷｸ"}, [](FxSetup& s) { s.name = "\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8"; }},
        {{"--name", "〜¥"}, [](FxSetup& s) { s.name = "\x81\x60\x5C"; }},
        {{"--fx1-type", "Rotary Speaker", "--fx1-intensity", "-3", "--fx1-source", "After Touch",
          "--fx1-balance1", "70", "--fx1-balance2", "30", "--fx2-type", "40:Delay/Hall", "--fx2-intensity", "7",
          "--fx2-source", "pedal2 cc#13", "--fx2-balance1", "25", "--fx2-balance2", "75", "--place", "Parallel2",
          "--name", "Rotary"},
         [](FxSetup& s) {
             // The values fill cfg in word order: type, intensity and source of FX1, the same
             // three of FX2, then the placement. The balances are not grouped by effect: balance 1
             // of FX1 and FX2 (70, 25) comes before balance 2 of both (30, 75).
             s.cfg = {34, -3, 3, 40, 7, 5, 2, 70, 25, 30, 75};
             s.name = "Rotary";
         }},
    };

    for (const GoodCase& c : cases) {
        TempDir dir;
        std::vector<std::string> args = c.args;
        // Here the outputs follow the options, the reverse of the bad-input test, so the tool is
        // seen to accept both orders.
        args.insert(args.end(), {"--smf", dir.file("x.mid"), "--prt", dir.file("x.prt")});
        SCOPED_TRACE(Joined(args));

        // The expected setup comes from the row's edit and not from the tool's parser, which keeps
        // the two sides of the comparison independent.
        FxSetup expected = FxSetup::Defaults();
        c.edit(expected);
        const ToolRun run = RunTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // A successful export to files is silent on both streams.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");

        const ParaList list = ParaRec(expected);
        EXPECT_EQ(ToHex(ReadFile(dir.file("x.mid"))), ToHex(SmfBytes(list)));
        EXPECT_EQ(ToHex(ReadFile(dir.file("x.prt"))), ToHex(PrtBytes(list)));
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"x.mid", "x.prt"})) << "no temporary file may be left";

        // The parser's own view agrees, so a setup that both sides got wrong
        // the same way would still show here.
        const cli::ParsedArgs parsed = cli::ParseExportArgs(args);
        // ParsedArgs holds either a job or a usage error, and std::get throws on the wrong one, so
        // the kind is asserted first.
        ASSERT_TRUE(std::holds_alternative<cli::ExportJob>(parsed));
        EXPECT_EQ(std::get<cli::ExportJob>(parsed).setup, expected);
    }
}

TEST(ExportToolWrites, TheChangedEventsAsTheFormatsPrescribe) {
    TempDir dir;
    const ToolRun run = RunTool({"--fx1-intensity", "-15", "--fx2-balance1", "100", "--place", "Serial", "--name", "Hi",
                                 "--smf", dir.file("x.mid"), "--prt", dir.file("x.prt")});
    ASSERT_EQ(run.status, 0) << run.err;
    const ByteVec smf = ReadFile(dir.file("x.mid"));
    const ByteVec prt = ReadFile(dir.file("x.prt"));
    // Checking the sizes first makes sure that the slices below lie inside the files. 422 is 49 +
    // 30 * 12 + 13, and 760 is 24 + 30 * 24 + 16.
    ASSERT_EQ(smf.size(), 422u);
    ASSERT_EQ(prt.size(), 760u);

    // Intensity -15 as 71 7F, to 0101h in family A and to 0124h in family B.
    EXPECT_EQ(ToHex(SmfEntry(smf, EntryA(Fx1Amount))), "08 F0 09 42 30 42 08 01 01 71 7F F7");
    // Values and addresses are sent low part first. In 14-bit two's complement -15 is 3FF1h, whose
    // low seven bits are 71h and high seven 7Fh; the address 0124h goes out as 24 01. Family B has
    // 36 41 where family A has 42 08.
    EXPECT_EQ(ToHex(SmfEntry(smf, EntryB(Fx1Amount))), "08 F0 09 42 30 36 41 24 01 71 7F F7");
    // Balance 100 as 64 00.
    EXPECT_EQ(ToHex(SmfEntry(smf, EntryA(Fx2Efct1))), "08 F0 09 42 30 42 08 02 02 64 00 F7");
    // 100 is 64h and fits in seven bits, so the second data byte is 0.
    EXPECT_EQ(ToHex(SmfEntry(smf, EntryB(Fx2Efct1))), "08 F0 09 42 30 36 41 26 01 64 00 F7");
    // Serial is placement 0.
    EXPECT_EQ(ToHex(SmfEntry(smf, EntryA(Place))), "08 F0 09 42 30 42 08 11 00 00 00 F7");
    // The name "Hi", padded with spaces.
    EXPECT_EQ(ToHex(SmfEntry(smf, 0)), "08 F0 09 42 30 42 08 00 00 48 00 F7");
    // A name entry carries one character, with its position as the address: 48h "H" at 0, 69h "i"
    // at 1, and a space, 20h, from position 2 on.
    EXPECT_EQ(ToHex(SmfEntry(smf, 1)), "08 F0 09 42 30 42 08 01 00 69 00 F7");
    EXPECT_EQ(ToHex(SmfEntry(smf, 2)), "08 F0 09 42 30 42 08 02 00 20 00 F7");
    // Unchanged words keep the factory values: FX2 is still 19 (13h).
    EXPECT_EQ(ToHex(SmfEntry(smf, EntryB(Fx2Type))), "08 F0 09 42 30 36 41 11 01 13 00 F7");

    // After the first four bytes, each group is F7 00 and two bytes of the message without its F0.
    // The nine bytes 42 to F7 need five such groups, and the odd one is filled up with another F7.
    EXPECT_EQ(ToHex(PrtEntry(prt, EntryA(Fx1Amount))),
              "98 00 60 00 F7 00 42 30 F7 00 42 08 F7 00 01 01 F7 00 71 7F F7 00 F7 F7");
    // The same message as the family B entry of the SMF above, cut into pairs: 36 41, then 24 01,
    // then 71 7F.
    EXPECT_EQ(ToHex(PrtEntry(prt, EntryB(Fx1Amount))),
              "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 24 01 F7 00 71 7F F7 00 F7 F7");
    EXPECT_EQ(ToHex(PrtEntry(prt, EntryB(Fx2Efct1))),
              "98 00 60 00 F7 00 42 30 F7 00 36 41 F7 00 26 01 F7 00 64 00 F7 00 F7 F7");
}

TEST(ExportToolWrites, OverAnExistingFileAndOnlyTheOutputsAsked) {
    TempDir dir;
    // The old file is longer than the 760 bytes that replace it, so a tail left over from it would
    // make the comparison fail.
    WriteFile(dir.file("old.prt"), ByteVec(2000, 0xAA));
    const ToolRun run = RunTool({"--prt", dir.file("old.prt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.file("old.prt")), PrtBytes(ParaRec(FxSetup::Defaults())));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"old.prt"});
    EXPECT_EQ(run.out, "") << "--print was not asked for";
}

// ------------------------------------------------------------------- --print

TEST(ExportToolPrint, TheDefaultSetupsThirtyMessagesAsHexLines) {
    const ToolRun run = RunTool({"--print"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Checked on the raw text because Lines gives the same result with and without a final
    // newline.
    ASSERT_EQ(run.out.back(), '\n');
    const std::vector<std::string> lines = Lines(run.out);
    // Eight name messages and two for each of the eleven words.
    ASSERT_EQ(lines.size(), 30u);

    EXPECT_EQ(lines[0], kFirstDefaultLine);
    EXPECT_EQ(lines[3], "F0 42 30 42 08 03 00 2F 00 F7");   // '/' of "Rev/Cho"
    EXPECT_EQ(lines[7], "F0 42 30 42 08 07 00 20 00 F7");   // padding space
    EXPECT_EQ(lines[8], "F0 42 30 42 08 08 00 01 00 F7");   // FX1 type 1, family A
    EXPECT_EQ(lines[9], "F0 42 30 36 41 10 01 01 00 F7");   // the same in family B
    // FX2 type is word 3, so its family A line is 8 + 2 * 3 = 14. By the same count the placement,
    // word 6, has its family B line at 8 + 2 * 6 + 1 = 21.
    EXPECT_EQ(lines[14], "F0 42 30 42 08 09 00 13 00 F7");  // FX2 type 19
    EXPECT_EQ(lines[21], "F0 42 30 36 41 1A 01 03 00 F7");  // Parallel3
    EXPECT_EQ(lines[29], "F0 42 30 36 41 27 01 00 00 F7");  // FX2 balance 2, last
    // Ten bytes in upper-case hex with single spaces between them. regex_match has to cover the
    // whole line, so a trailing space or carriage return fails too.
    const std::regex form("F0( [0-9A-F]{2}){8} F7");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, form)) << line;
}

TEST(ExportToolPrint, AJapaneseNameGoesOutAsItsCp932BytesWithBitSevenCleared) {
    const cli::ParsedArgs parsed = cli::ParseExportArgs(std::vector<std::string>{"--name", "リバーブ", "--print"});
    ASSERT_TRUE(std::holds_alternative<cli::ExportJob>(parsed));
    // The setup keeps the full CP932 bytes, which the file formats also start from; bit 7 is
    // cleared later, when the messages are made.
    EXPECT_EQ(ToHex(ByteVec(std::get<cli::ExportJob>(parsed).setup.name.begin(),
                            std::get<cli::ExportJob>(parsed).setup.name.end())),
              "83 8A 83 6F 81 5B 83 75");

    // The messages carry each byte with bit 7 cleared: 83 -> 03, 8A -> 0A.
    const ToolRun run = RunTool({"--name", "リバーブ", "--print"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 30u);
    // 6F, 5B and 75 are below 80h already and pass unchanged; 81 becomes 01.
    const std::vector<std::string> data = {"03", "0A", "03", "6F", "01", "5B", "03", "75"};
    for (std::size_t p = 0; p < 8; ++p) {
        // One digit after the "0" is enough for the address because p stops at 7.
        EXPECT_EQ(lines[p], "F0 42 30 42 08 0" + std::to_string(p) + " 00 " + data[p] + " 00 F7");
    }
}

TEST(ExportToolPrint, AnEightByteJapaneseNameFitsAndNineBytesDoNot) {
    // Four characters of two bytes fill the limit of 8 exactly, and the added "1" makes 9. The
    // limit counts CP932 bytes, not characters, and not the 12 bytes these four take in UTF-8.
    EXPECT_EQ(RunTool({"--name", "あいうえ", "--print"}).status, 0);
    const ToolRun nine = RunTool({"--name", "あいうえ1", "--print"});
    EXPECT_EQ(nine.status, 2);
    EXPECT_NE(nine.err.find("--name"), std::string::npos);
    EXPECT_EQ(nine.out, "");
}

// --------------------------------------------------------------- text forms

TEST(ExportToolParse, ListValuesAsNumberOrText) {
    struct TextCase {
        std::vector<std::string> args;
        // Index into cfg of the word the option sets.
        int word;
        // The position in the option's list, counted from 0, which is what cfg stores whichever
        // form was typed.
        int value;
    };
    // An effect type can be given as a number, as its text, or as both with a colon between them;
    // the case of the letters does not matter in any list.
    const std::vector<TextCase> cases = {
        {{"--fx2-type", "19:Stereo Chorus 1"}, Fx2Type, 19},
        {{"--fx1-type", "19:Stereo Chorus 1"}, Fx1Type, 19},
        {{"--fx1-type", "Stereo Chorus 1"}, Fx1Type, 19},
        {{"--fx1-type", "19"}, Fx1Type, 19},
        {{"--fx1-type", "STEREO CHORUS 1"}, Fx1Type, 19},
        {{"--fx2-type", "00:No Effect"}, Fx2Type, 0},
        {{"--fx2-type", "No Effect"}, Fx2Type, 0},
        {{"--fx1-type", "Tremoro"}, Fx1Type, 36},
        {{"--fx2-type=Delay/Over Drive"}, Fx2Type, 45},
        {{"--place", "Parallel3"}, Place, 3},
        {{"--place", "Parallel2"}, Place, 2},
        {{"--place", "parallel"}, Place, 1},
        {{"--place", "SERIAL"}, Place, 0},
        {{"--fx1-source", "VDA EG"}, Fx1Source, 6},
        {{"--fx1-source", "vda eg"}, Fx1Source, 6},
        {{"--fx2-source", "JS(+Y) CC#01"}, Fx2Source, 1},
        {{"--fx2-source", "NONE"}, Fx2Source, 0},
        {{"--fx1-source", "Pedal1 CC#12"}, Fx1Source, 4},
    };
    for (const TextCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--print");
        SCOPED_TRACE(Joined(args));
        // Where the value equals the factory one (Parallel3, FX2 19, NONE),
        // the row still fails if the text is refused.
        const cli::ParsedArgs parsed = cli::ParseExportArgs(args);
        // The message is fetched only when the assertion fails, which is when parsed holds a
        // UsageError.
        ASSERT_TRUE(std::holds_alternative<cli::ExportJob>(parsed)) << std::get<cli::UsageError>(parsed).message;
        EXPECT_EQ(std::get<cli::ExportJob>(parsed).setup.cfg[static_cast<std::size_t>(c.word)], c.value);
    }
}

TEST(ExportToolParse, OutputsInAnyOrderAndEitherForm) {
    // Both option forms are mixed here, and the setup option stands between the outputs, so no
    // order may be assumed. The job must carry the two paths just as they were typed.
    const std::vector<std::string> args = {"--print", "--prt", "b.prt", "--fx1-type", "2", "--smf=a.mid"};
    const cli::ParsedArgs parsed = cli::ParseExportArgs(args);
    ASSERT_TRUE(std::holds_alternative<cli::ExportJob>(parsed));
    const auto& job = std::get<cli::ExportJob>(parsed);
    EXPECT_EQ(job.smfPath, "a.mid");
    EXPECT_EQ(job.prtPath, "b.prt");
    EXPECT_TRUE(job.print);
    EXPECT_EQ(job.setup.cfg[Fx1Type], 2);
}

// ------------------------------------------------------------- file errors

TEST(ExportToolFileError, AMissingFolderGivesTheErrorBoxTextAndStatusOne) {
    TempDir dir;
    // The folder "missing" is not created, and the tool must not create it either, as the empty
    // listing below checks.
    const std::string target = dir.file("missing/x.mid");
    // The files are written before the messages are printed, so a failed file has to leave
    // standard output empty although --print was given.
    const ToolRun run = RunTool({"--smf", target, "--print"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("不正なファイル名です."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(target), std::string::npos) << "the message names the file: " << run.err;
    EXPECT_EQ(run.out, "") << "a failed export prints nothing";
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(ExportToolFileError, AFolderAsTheTargetIsAccessDenied) {
    TempDir dir;
    // The path exists but is a folder, which gives a different text from a missing folder while
    // the status stays 1.
    const ToolRun run = RunTool({"--prt", dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ファイルへのアクセスが拒否されました."), std::string::npos) << run.err;
}

TEST(ExportToolFileError, TheFirstFailureStopsTheRun) {
    {
        TempDir dir;
        // The SMF is written first. Its failure must end the run, although the path of the PRT is
        // good.
        const ToolRun run = RunTool({"--smf", dir.file("no/x.mid"), "--prt", dir.file("x.prt")});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(dir.Entries().empty()) << "the PRT file comes after the failed SMF file";
    }
    {
        TempDir dir;
        // Now the second file fails: the SMF stays, since a later failure does not undo it, and
        // the printing that would come last is skipped.
        const ToolRun run = RunTool({"--smf", dir.file("x.mid"), "--prt", dir.file("no/x.prt"), "--print"});
        EXPECT_EQ(run.status, 1);
        // Path and text are searched for as one string, so the message must blame the PRT and not
        // the SMF.
        EXPECT_NE(run.err.find("no/x.prt: 不正なファイル名です."), std::string::npos) << run.err;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"x.mid"}) << "the SMF file was done before";
        // The full length shows that the earlier file was finished and not cut off by the failure.
        EXPECT_EQ(ReadFile(dir.file("x.mid")).size(), 422u);
        EXPECT_EQ(run.out, "");
    }
}

// ---------------------------------------------------------- help and version

TEST(ExportToolInfo, VersionAndHelp) {
    // --version does its work without an output option, where other runs would be told there is
    // nothing to do.
    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vantreo-export " VANTREO_VERSION "\n");
    EXPECT_EQ(version.err, "");

    // Help wins over what follows it and writes nothing.
    TempDir dir;
    // --smf names a path that could be written, so the empty folder shows that the export was not
    // run.
    const ToolRun help = RunTool({"--help", "--smf", dir.file("x.mid")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(dir.Entries().empty());
    // "fxN" stands for fx1 and fx2 alike. The effect types 00 and 47 are the two ends of their
    // list, and 6 and 3 are the last source and the last placement, so a list cut short would be
    // noticed.
    for (const char* text : {"--fxN-type", "--fxN-intensity", "--fxN-source", "--fxN-balance1", "--fxN-balance2",
                             "--place", "--name", "--smf", "--prt", "--print", "--help", "--version", "case",
                             "00:No Effect", "47:Delay/Rotary Speaker", "6 VDA EG", "3 Parallel3", "Exit status"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace vantreo::clitest
