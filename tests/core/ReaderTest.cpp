// Reading a setup back from the three kinds of file: what our own writers
// produce must come back unchanged, files that other programs re-saved must
// give the module's state after playing them, and damaged or foreign files
// must be refused with an error that says why.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <random>

#include "TestBytes.h"
#include "TestMessages.h"
#include "fileio/SetupFile.h"
#include "formats/Prt.h"
#include "formats/Reader.h"
#include "formats/Smf.h"
#include "formats/Syx.h"
#include "model/IoError.h"
#include "model/ValueLists.h"

namespace vantreo {
namespace {

using test::Hex;
using test::TempDir;
using test::ToHex;
using test::Vlq;
using test::Chunk;
using test::Msg;
using test::NameByte;
using test::WordA;
using test::WordB;

// --- Building files ------------------------------------------------------------

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A whole system-exclusive event of an SMF track: delta, F0, length, rest.
Bytes SysExEvent(std::uint32_t delta, const Bytes& msg) {
    Bytes e = Vlq(delta);
    e.push_back(0xF0);
    const Bytes len = Vlq(static_cast<std::uint32_t>(msg.size() - 1));
    e.insert(e.end(), len.begin(), len.end());
    e.insert(e.end(), msg.begin() + 1, msg.end());
    return e;
}

Bytes SmfFile(int format, std::uint16_t division, const std::vector<Bytes>& tracks, const Bytes& extraChunks = {}) {
    const auto n = static_cast<std::uint8_t>(tracks.size());
    Bytes f = Chunk("MThd", {0, static_cast<std::uint8_t>(format), 0, n, static_cast<std::uint8_t>(division >> 8),
                             static_cast<std::uint8_t>(division)});
    f.insert(f.end(), extraChunks.begin(), extraChunks.end());
    for (const Bytes& t : tracks) {
        const Bytes c = Chunk("MTrk", Cat({t, Hex("00 FF 2F 00")}));
        f.insert(f.end(), c.begin(), c.end());
    }
    return f;
}

// A PRT file with the given exclusive blocks (and other events) and length word.
Bytes PrtFile(const Bytes& events, std::size_t lengthWord) {
    Bytes f = Hex("52 43 50 50 52 01");
    f.push_back(static_cast<std::uint8_t>(lengthWord & 0xFF));
    f.push_back(static_cast<std::uint8_t>(lengthWord >> 8));
    f.insert(f.end(), events.begin(), events.end());
    return f;
}

// A message as an exclusive block: start event, then pairs of bytes after F0,
// the closing F7 padded with another F7 when it falls first in a pair.
Bytes PrtBlock(const Bytes& msg, const Bytes& start = Hex("98 00 60 00")) {
    Bytes b = start;
    Bytes rest(msg.begin() + 1, msg.end());
    if (rest.size() % 2) rest.push_back(0xF7);
    for (std::size_t i = 0; i < rest.size(); i += 2) b.insert(b.end(), {0xF7, 0x00, rest[i], rest[i + 1]});
    return b;
}

FxSetup MakeSetup(FxCfg cfg, std::string name) {
    FxSetup s;
    s.cfg = cfg;
    s.name = std::move(name);
    return s;
}

std::string Describe(const ReadResult& r) {
    if (r) return "read";
    return "refused: " + r.error.message;
}

// --- Round trip ----------------------------------------------------------------

// Setups the editor can produce: every value of every word (the others
// scattered), and random setups with printable-ASCII names of 0..8 bytes.
std::vector<FxSetup> EditorSetups() {
    std::vector<FxSetup> out{FxSetup::Defaults()};
    std::mt19937 rng(6);
    auto randomCfg = [&] {
        FxCfg c{};
        for (int k = 0; k < kFxWordCount; ++k) {
            const ValueRange r = WordRange(k);
            c[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::uniform_int_distribution<int>(r.lo, r.hi)(rng));
        }
        return c;
    };
    auto randomName = [&] {
        std::string n(std::uniform_int_distribution<std::size_t>(0, 8)(rng), ' ');
        for (char& ch : n) ch = static_cast<char>(std::uniform_int_distribution<int>(0x20, 0x7E)(rng));
        return n;
    };
    for (int k = 0; k < kFxWordCount; ++k) {
        for (int v = WordRange(k).lo; v <= WordRange(k).hi; ++v) {
            FxSetup s = MakeSetup(randomCfg(), randomName());
            s.cfg[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(v);
            out.push_back(s);
        }
    }
    for (const char* n : {"", "A", "Rev/Cho", "12345678", "~\\\"'`{}|", " lead", "a b  c"}) out.push_back(MakeSetup(randomCfg(), n));
    return out;
}

TEST(ReaderRoundTrip, EverySetupComesBackAndWritesTheSameBytes) {
    const std::vector<FxSetup> setups = EditorSetups();
    for (const FileFormat& w : kFileFormats) {
        int failures = 0;
        for (const FxSetup& s : setups) {
            const Bytes file = FileBytes(w, ParaRec(s));
            const ReadResult r = ReadSetupBytes(file);
            ASSERT_TRUE(r) << w.name << ": " << Describe(r);
            // A name's trailing spaces are the padding of a short name.
            FxSetup expected = s;
            while (!expected.name.empty() && expected.name.back() == ' ') expected.name.pop_back();
            const bool same = r.setup->setup == expected && !r.setup->nameChanged && r.setup->kind == w.kind &&
                              FileBytes(w, ParaRec(r.setup->setup)) == file;
            EXPECT_TRUE(same) << w.name << ": setup with name \"" << s.name << "\" did not come back";
            if (!same && ++failures > 5) break;
        }
    }
}

TEST(ReaderRoundTrip, ANameWithTrailingSpacesComesBackWithoutThemAndTheSameBytes) {
    const FxSetup s = MakeSetup(kDefaultFxCfg, "AB  ");
    for (const FileFormat& w : kFileFormats) {
        const Bytes file = FileBytes(w, ParaRec(s));
        const ReadResult r = ReadSetupBytes(file);
        ASSERT_TRUE(r) << w.name;
        EXPECT_EQ(r.setup->setup.name, "AB") << w.name;
        EXPECT_EQ(FileBytes(w, ParaRec(r.setup->setup)), file) << w.name;
    }
}

TEST(SyxWriter, TheSmfMessagesInOrderWithNothingBetween) {
    const Bytes syx = SyxBytes(ParaRec(FxSetup::Defaults()));
    ASSERT_EQ(syx.size(), 328u);
    EXPECT_EQ(Bytes(syx.begin(), syx.begin() + 31),
              Hex("F0 7E 7F 09 01 F7  F0 42 30 42 00 05 F7  F0 42 30 36 4E 04 00 F7  F0 42 30 42 08 00 00 52 00 F7"));
    EXPECT_EQ(Bytes(syx.end() - 17, syx.end()), Hex("F0 42 30 36 41 27 01 00 00 F7  F0 42 30 42 00 01 F7"));

    TempDir dir;
    Export_Syx(dir.file("a.syx"), ParaRec(FxSetup::Defaults()));
    EXPECT_EQ(test::ReadFile(dir.file("a.syx")), syx);
    EXPECT_THROW(Export_Syx(dir.file("no/such/folder/a.syx"), ParaRec(FxSetup::Defaults())), IoError);
}

// --- Files from other programs ------------------------------------------------

TEST(ReaderForeign, FormatOneTracksMergeByTimeWithTiesInTrackOrder) {
    // Track 0: tempo and a name; track 1: notes with running status and our
    // family A messages; track 2: family B messages for the same words.
    const Bytes t0 = Cat({Hex("00 FF 51 03 07 A1 20  00 FF 03 04 53 6F 6E 67"), SysExEvent(0, Bytes(LeadIn1.begin(), LeadIn1.end()))});
    const Bytes t1ok = Cat({Hex("00 90 3C 64  10 3E 64  10 40 64"),
                            SysExEvent(0x30, WordA(Fx1Type, 5)),   // t = 0x50
                            // A system-exclusive event ends running status: the status comes again.
                            Hex("00 80 3C 00  00 3E 00"),
                            SysExEvent(0x30, WordA(Place, 0)),     // t = 0x80
                            SysExEvent(0x10, WordA(Fx2Efct1, 40))}); // t = 0x90
    const Bytes t2 = Cat({SysExEvent(0x50, WordB(Fx1Type, 7)),     // t = 0x50: tie, track 2 plays after track 1
                          SysExEvent(0x20, WordB(Place, 1)),       // t = 0x70: before track 1's Place
                          SysExEvent(0x30, WordB(Fx2Efct1, 60))}); // t = 0xA0: after track 1's
    // SMPTE division: 25 frames, 40 ticks each.
    const ReadResult r = ReadSetupBytes(SmfFile(1, 0xE728, {t0, t1ok, t2}));
    ASSERT_TRUE(r) << Describe(r);
    FxCfg want = kDefaultFxCfg;
    want[Fx1Type] = 7;
    want[Place] = 0;
    want[Fx2Efct1] = 60;
    EXPECT_EQ(r.setup->setup, MakeSetup(want, "Rev/Cho"));
    EXPECT_EQ(r.setup->kind, FileKind::Smf);
}

TEST(ReaderForeign, SplitPacketsEscapesOtherChunksAndOtherMakersMessages) {
    const Bytes type = WordA(Fx2Type, 33);
    // F0 packet with the first four bytes, two F7 continuations.
    const Bytes split = Cat({Hex("00 F0 04"), Bytes(type.begin() + 1, type.begin() + 5), Hex("05 F7 03"),
                             Bytes(type.begin() + 5, type.begin() + 8), Hex("00 B0 07 64"),  // a controller between
                             Hex("05 F7 02"), Bytes(type.begin() + 8, type.end())});
    // The whole message inside an F7 escape event.
    const Bytes amount = WordB(Fx2Amount, -15);
    const Bytes escape = Cat({Hex("00 F7 0A"), amount});
    const Bytes roland = Hex("00 F0 0A 41 10 42 12 40 01 30 00 0F F7");
    const Bytes yamaha = Hex("00 F0 08 43 10 4C 00 00 7E 00 F7");
    const Bytes korgOther = SysExEvent(0, Msg(kHeadA, 0x0030, 9));     // no address of ours
    const Bytes otherChannel = SysExEvent(0, Msg(kHeadB, AddrB[Fx1Efct2], 99, 0x0F));  // channel 16: still ours
    // Running status carried on across a meta and a system-exclusive event,
    // as some sequencers write it.
    const Bytes carried = Cat({Hex("00 90 3C 64  00 FF 01 01 41  10 3C 00"), roland, Hex("00 3E 40")});
    const Bytes track = Cat({roland, split, yamaha, escape, korgOther, otherChannel, carried});
    const ReadResult r = ReadSetupBytes(SmfFile(0, 96, {track}, Chunk("XFIH", Hex("01 02 03"))));
    ASSERT_TRUE(r) << Describe(r);
    FxCfg want = kDefaultFxCfg;
    want[Fx2Type] = 33;
    want[Fx2Amount] = -15;
    want[Fx1Efct2] = 99;
    EXPECT_EQ(r.setup->setup, MakeSetup(want, "Rev/Cho"));
}

TEST(ReaderForeign, TheLaterOfTwoDisagreeingFamiliesWins) {
    for (const bool aLast : {true, false}) {
        const Bytes a = WordA(Fx1Efct1, 10);
        const Bytes b = WordB(Fx1Efct1, 90);
        const Bytes syx = aLast ? Cat({b, a}) : Cat({a, b});
        const ReadResult r = ReadSetupBytes(syx);
        ASSERT_TRUE(r) << Describe(r);
        EXPECT_EQ(r.setup->setup.cfg[Fx1Efct1], aLast ? 10 : 90);
    }
}

TEST(ReaderForeign, PrtWithALengthWordOfNAndOtherEventsBetweenBlocks) {
    const Bytes events = Cat({Hex("90 30 3C 64"),  // a note
                              PrtBlock(Bytes(LeadIn2.begin(), LeadIn2.end())),
                              PrtBlock(WordA(Fx1Source, 6), Hex("98 18 00 00")),
                              Hex("E6 00 78 00"),  // a tempo change
                              PrtBlock(WordB(Fx2Source, 4)), PrtBlock(NameByte(0, 'Z'))});
    for (const std::size_t w : {events.size(), events.size() + 1}) {
        const ReadResult r = ReadSetupBytes(PrtFile(events, w));
        ASSERT_TRUE(r) << "length word " << w << ": " << Describe(r);
        FxCfg want = kDefaultFxCfg;
        want[Fx1Source] = 6;
        want[Fx2Source] = 4;
        EXPECT_EQ(r.setup->setup, MakeSetup(want, "Zev/Cho")) << "length word " << w;
        EXPECT_EQ(r.setup->kind, FileKind::Prt);
    }
}

TEST(ReaderName, PaddingIsDroppedControlsBecomeAQuestionMarkAndTheUserIsTold) {
    struct Row {
        const char* what;
        std::vector<std::pair<int, std::int16_t>> bytes;  // position, value
        const char* name;
        bool changed;
    };
    const Row rows[] = {
        {"only the first byte set", {{0, 'X'}}, "Xev/Cho", false},
        {"all spaces", {{0, ' '}, {1, ' '}, {2, ' '}, {3, ' '}, {4, ' '}, {5, ' '}, {6, ' '}}, "", false},
        {"inner spaces stay", {{0, 'A'}, {1, ' '}, {2, 'B'}, {3, ' '}, {4, ' '}, {5, ' '}, {6, ' '}}, "A B", false},
        {"a tab", {{2, '\t'}}, "Re?/Cho", true},
        {"DEL", {{6, 0x7F}}, "Rev/Ch?", true},
        {"a NUL as padding", {{7, 0}}, "Rev/Cho?", true},
        {"a value beyond a byte", {{1, 0x141}}, "R?v/Cho", true},
        // A double-byte name loses bit 7 of each byte on the way out: "ア" 83 41 comes back as 03 41.
        {"a double-byte name", {{0, 0x03}, {1, 0x41}}, "?Av/Cho", true},
    };
    for (const Row& row : rows) {
        Bytes syx;
        for (const auto& [p, v] : row.bytes) syx = Cat({syx, NameByte(p, v)});
        const ReadResult r = ReadSetupBytes(syx);
        ASSERT_TRUE(r) << row.what << ": " << Describe(r);
        EXPECT_EQ(r.setup->setup.name, row.name) << row.what;
        EXPECT_EQ(r.setup->nameChanged, row.changed) << row.what;
    }
}

// --- Refused files -------------------------------------------------------------

struct BadFile {
    const char* name;
    Bytes bytes;
    ReadFault fault;
    const char* says;  // part of the message
};
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class ReaderRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReaderRefuses, WithTheRightFaultAndMessage) {
    const BadFile& b = GetParam();
    const ReadResult r = ReadSetupBytes(b.bytes);
    ASSERT_FALSE(r) << b.name << " was read";
    EXPECT_EQ(r.error.fault, b.fault) << r.error.message;
    EXPECT_NE(r.error.message.find(b.says), std::string::npos) << r.error.message;
}

const Bytes kOk = WordA(Fx1Type, 3);
const Bytes kOkEvent = SysExEvent(0, kOk);

std::vector<BadFile> BadFiles() {
    const Bytes goodSmf = SmfFile(0, 48, {kOkEvent});
    Bytes cutSmf(goodSmf.begin(), goodSmf.end() - 6);  // the track's length now runs past the end
    return {
        {"empty", {}, ReadFault::UnknownKind, "どれでもありません"},
        {"text", Hex("68 65 6C 6C 6F"), ReadFault::UnknownKind, "どれでもありません"},
        {"RIFF", Hex("52 49 46 46 00 00 00 00"), ReadFault::UnknownKind, "どれでもありません"},
        {"RCPPR without 01", Hex("52 43 50 50 52 02 00 00"), ReadFault::UnknownKind, "どれでもありません"},
        // SMF
        {"smf header only", Hex("4D 54 68 64 00 00"), ReadFault::Damaged, "ヘッダー"},
        {"smf header length 2", Hex("4D 54 68 64 00 00 00 02 00 00 00 00 00 00"), ReadFault::Damaged, "ヘッダー"},
        {"smf header length past end", Hex("4D 54 68 64 FF FF FF F0 00 00 00 01 00 30"), ReadFault::Damaged, "末尾"},
        {"smf track past end", cutSmf, ReadFault::Damaged, "末尾を越えて"},
        {"smf missing track", Cat({Chunk("MThd", Hex("00 01 00 02 00 30")), Chunk("MTrk", kOkEvent)}),
         ReadFault::Damaged, "トラックが足りません"},
        {"smf sysex length past track", SmfFile(0, 48, {Hex("00 F0 7F 42 30")}), ReadFault::Damaged, "長さ"},
        {"smf huge sysex length", SmfFile(0, 48, {Hex("00 F0 FF FF FF 7F 42")}), ReadFault::Damaged, "長さ"},
        {"smf five-byte delta", SmfFile(0, 48, {Cat({Hex("81 81 81 81 01 90 3C 40"), kOkEvent})}), ReadFault::Damaged, "デルタタイム"},
        {"smf data byte without status", SmfFile(0, 48, {Cat({kOkEvent, Hex("00 3C 40")})}), ReadFault::Damaged, "ステータスのない"},
        {"smf data byte first", SmfFile(0, 48, {Hex("00 3C 40")}), ReadFault::Damaged, "ステータスのない"},
        {"smf cut channel event", Cat({Chunk("MThd", Hex("00 00 00 01 00 30")), Chunk("MTrk", Cat({kOkEvent, Hex("00 90 3C")}))}),
         ReadFault::Damaged, "途中で切れて"},
        {"smf split without end", SmfFile(0, 48, {Hex("00 F0 03 42 30 42")}), ReadFault::Damaged, "F7"},
        {"smf new sysex before F7", SmfFile(0, 48, {Cat({Hex("00 F0 03 42 30 42"), kOkEvent})}), ReadFault::Damaged, "F7"},
        {"smf status F4", SmfFile(0, 48, {Cat({kOkEvent, Hex("00 F4")})}), ReadFault::Damaged, "F4h"},
        {"smf format 2", SmfFile(2, 48, {kOkEvent}), ReadFault::Unsupported, "形式 2"},
        {"smf format 7", SmfFile(7, 48, {kOkEvent}), ReadFault::Damaged, "形式 7"},
        {"smf without our messages", SmfFile(0, 48, {Cat({SysExEvent(0, Bytes(LeadIn1.begin(), LeadIn1.end())),
                                                          SysExEvent(0, Bytes(LeadOut.begin(), LeadOut.end()))})}),
         ReadFault::NoEffectMessages, "エフェクトの設定がありません"},
        {"smf no tracks", Chunk("MThd", Hex("00 00 00 00 00 30")), ReadFault::NoEffectMessages, "エフェクト"},
        // PRT
        {"prt cut header", Hex("52 43 50 50 52 01 10"), ReadFault::Damaged, "ヘッダー"},
        {"prt length past end", PrtFile(PrtBlock(kOk), 200), ReadFault::Damaged, "末尾"},
        {"prt cut event", PrtFile(Cat({PrtBlock(kOk), Hex("90 30")}), 26), ReadFault::Damaged, "途中で切れて"},
        {"prt block without F7", PrtFile(Hex("98 00 60 00 F7 00 42 30 F7 00 42 08"), 12), ReadFault::Damaged, "F7"},
        {"prt block cut by a note", PrtFile(Hex("98 00 60 00 F7 00 42 30 90 30 3C 64"), 12), ReadFault::Damaged, "F7"},
        {"prt new block before F7", PrtFile(Cat({Hex("98 00 60 00 F7 00 42 30"), PrtBlock(kOk)}), 32), ReadFault::Damaged, "F7"},
        {"prt only fixed blocks", PrtFile(Cat({PrtBlock(Bytes(LeadIn2.begin(), LeadIn2.end())),
                                                PrtBlock(Bytes(LeadOut.begin(), LeadOut.end()))}), 33),
         ReadFault::NoEffectMessages, "エフェクト"},
        // .syx
        {"syx byte between messages", Cat({kOk, Hex("00"), kOk}), ReadFault::Damaged, "00h"},
        {"syx text after messages", Cat({kOk, Hex("0A")}), ReadFault::Damaged, "余分なバイト"},
        {"syx missing F7 at end", Bytes(kOk.begin(), kOk.end() - 1), ReadFault::Damaged, "F7"},
        {"syx F0 inside a message", Cat({Bytes(kOk.begin(), kOk.end() - 1), kOk}), ReadFault::Damaged, "F7"},
        {"syx only GM on", Bytes(LeadIn1.begin(), LeadIn1.end()), ReadFault::NoEffectMessages, "エフェクト"},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderRefuses, ::testing::ValuesIn(BadFiles()),
                         [](const auto& row) {
                             std::string n = row.param.name;
                             for (char& c : n) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(ReaderRefusesValues, OutsideWhatTheWindowCanShowNamingTheSettingAndValue) {
    struct Row {
        Bytes msg;
        int word;
        int value;
        const char* setting;
    };
    const Row rows[] = {
        {WordA(Fx1Type, 48), Fx1Type, 48, "FX1 のエフェクトタイプ"},
        {WordB(Fx2Type, 127), Fx2Type, 127, "FX2 のエフェクトタイプ"},
        {WordA(Fx1Amount, -16), Fx1Amount, -16, "FX1 のモジュレーションの強さ"},
        {WordB(Fx2Amount, 16), Fx2Amount, 16, "FX2 のモジュレーションの強さ"},
        {WordA(Fx2Source, 7), Fx2Source, 7, "FX2 のモジュレーションソース"},
        {WordB(Place, 4), Place, 4, "Place"},
        {WordA(Fx1Efct1, -1), Fx1Efct1, -1, "FX1 のバランス1"},
        {WordB(Fx2Efct2, 101), Fx2Efct2, 101, "FX2 のバランス2"},
        // 7F 3F: the largest positive 14-bit number.
        {Hex("F0 42 30 36 41 1B 01 7F 3F F7"), Fx1Efct1, 8191, "FX1 のバランス1"},
    };
    for (const Row& row : rows) {
        const ReadResult r = ReadSetupBytes(row.msg);
        ASSERT_FALSE(r) << row.setting << " " << row.value << " was read";
        EXPECT_EQ(r.error.fault, ReadFault::ValueOutOfRange) << r.error.message;
        EXPECT_EQ(r.error.word, row.word) << r.error.message;
        EXPECT_EQ(r.error.value, row.value) << r.error.message;
        EXPECT_NE(r.error.message.find(row.setting), std::string::npos) << r.error.message;
        EXPECT_NE(r.error.message.find(" " + std::to_string(row.value) + " "), std::string::npos) << r.error.message;
    }
    // The module's state counts: a bad value that a later message corrects is fine.
    const ReadResult r = ReadSetupBytes(Cat({WordA(Fx1Type, 48), WordB(Fx1Type, 47)}));
    ASSERT_TRUE(r) << Describe(r);
    EXPECT_EQ(r.setup->setup.cfg[Fx1Type], 47);
}

// --- The file on disk ------------------------------------------------------------

TEST(ReaderFile, ReadsWhatTheExportsWrote) {
    TempDir dir;
    FxSetup s = MakeSetup({40, -3, 2, 0, 15, 6, 1, 100, 1, 50, 99}, "Song 1");
    Export_SMF(dir.file("a.mid"), ParaRec(s));
    Export_Prt(dir.file("a.prt"), ParaRec(s));
    Export_Syx(dir.file("a.syx"), ParaRec(s));
    // The kind is told by the content: a .syx named .mid is read as .syx.
    std::filesystem::copy_file(dir.file("a.syx"), dir.file("really-syx.mid"));
    for (const char* f : {"a.mid", "a.prt", "a.syx", "really-syx.mid"}) {
        const ReadResult r = ReadSetupFile(dir.file(f));
        ASSERT_TRUE(r) << f << ": " << Describe(r);
        EXPECT_EQ(r.setup->setup, s) << f;
    }
    EXPECT_EQ(ReadSetupFile(dir.file("really-syx.mid")).setup->kind, FileKind::Syx);
}

TEST(ReaderFile, CannotReadGivesTheIoCodesAndTexts) {
    TempDir dir;
    struct Row {
        std::string path;
        int code;
        const char* text;
    };
    const Row rows[] = {
        {dir.file("missing.mid"), 2, "ファイルが見つかりません"},
        {dir.file("no-folder/a.mid"), 3, "不正なファイル名です"},
        {dir.path(), 5, "ファイルへのアクセスが拒否されました"},
    };
    for (const Row& row : rows) {
        const ReadResult r = ReadSetupFile(row.path);
        ASSERT_FALSE(r) << row.path;
        EXPECT_EQ(r.error.fault, ReadFault::Io) << row.path;
        EXPECT_EQ(r.error.ioCode, row.code) << row.path;
        EXPECT_EQ(r.error.message, row.text) << row.path;
    }
#ifndef _WIN32
    // (On Windows a read-only file can still be read; the platform tests
    // check the codes of files that cannot be written.)
    if (geteuid() != 0) {
        test::WriteFile(dir.file("locked.mid"), SmfBytes(ParaRec(FxSetup::Defaults())));
        ASSERT_EQ(chmod(dir.file("locked.mid").c_str(), 0), 0);
        const ReadResult r = ReadSetupFile(dir.file("locked.mid"));
        EXPECT_EQ(r.error.ioCode, 5) << Describe(r);
    }
#endif
}

TEST(ReaderFile, MoreThanSixteenMebibytesIsRefusedBeforeReading) {
    TempDir dir;
    // A sparse file that starts as a valid .syx: at the limit it is read (and
    // found damaged by its zeros), one byte more is refused for its size.
    for (const std::size_t size : {kMaxReadSize, kMaxReadSize + 1}) {
        const std::string f = dir.file("big" + std::to_string(size));
        test::WriteFile(f, kOk);
        std::filesystem::resize_file(f, size);
        const ReadResult r = ReadSetupFile(f);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error.fault, size > kMaxReadSize ? ReadFault::TooLarge : ReadFault::Damaged) << r.error.message;
    }
    // The pure reader holds to the same limit.
    const Bytes big(kMaxReadSize + 1, 0xF0);
    EXPECT_EQ(ReadSetupBytes(big).error.fault, ReadFault::TooLarge);
}

#ifndef _WIN32  // FIFOs, devices and sockets of the POSIX kind
// A FIFO, a device or a socket is refused at once: reading a FIFO would wait
// for a writer (the window would hang on it), /dev/zero would never end.
// Each read runs on a thread with a deadline, so that a reader that blocks
// fails the test instead of hanging it; a writer is then opened to free it.
TEST(ReaderFile, FifosAndDevicesAreRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.file("song.mid");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("link-to-fifo.mid");
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    const std::string busyFifo = dir.file("busy.mid");
    ASSERT_EQ(::mkfifo(busyFifo.c_str(), 0600), 0);
    // A FIFO with a writer that never writes nor closes: a blocking read of
    // it would wait for ever even once it is open.
    int busyWriter = ::open(busyFifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(busyWriter, 0);
    const std::string socket = dir.file("socket.mid");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socket.c_str(), socket.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    for (const std::string& path : {fifo, link, busyFifo, std::string("/dev/zero"), std::string("/dev/null"), socket}) {
        auto read = std::async(std::launch::async, [&path] { return ReadSetupFile(path); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << path << ": the read still waits after 5 s";
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
            if (path == busyFifo) {
                ::close(busyWriter);  // the end of the file, at last
                busyWriter = -1;
            }
        }
        const ReadResult r = read.get();
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error.fault, ReadFault::NotRegularFile) << path << ": " << r.error.message;
        EXPECT_EQ(r.error.message, "通常のファイルではありません (FIFO やデバイスからは読み込みません)") << path;
    }
    if (busyWriter >= 0) ::close(busyWriter);
    ::close(sock);

    // A link to a regular file is read as the file.
    test::WriteFile(dir.file("real.syx"), SyxBytes(ParaRec(FxSetup::Defaults())));
    ASSERT_EQ(::symlink(dir.file("real.syx").c_str(), dir.file("link.syx").c_str()), 0);
    const ReadResult viaLink = ReadSetupFile(dir.file("link.syx"));
    ASSERT_TRUE(viaLink) << Describe(viaLink);
    EXPECT_EQ(viaLink.setup->setup, FxSetup::Defaults());
}
#endif

}  // namespace
}  // namespace vantreo
