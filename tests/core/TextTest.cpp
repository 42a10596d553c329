// The core's texts in a second language: Fill's rules, the lookup, and the
// English that the export tool and the window get once it is chosen
// (translations/vantreo_core_en.ts), while the Japanese stays as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestBytes.h"
#include "TestMessages.h"
#include "formats/Reader.h"
#include "formats/Song.h"
#include "model/IoError.h"
#include "model/NameRule.h"
#include "model/Text.h"
#include "translations/CoreTexts.h"

namespace vantreo {
namespace {

using test::Chunk;
using test::Hex;
using test::WordA;

// One pass means that text put in for a placeholder is not scanned again: "%1 %2" with "%2" and
// "b" gives "%2 b", where replacing %1 first and %2 afterwards would give "b b".
TEST(TextFill, PlaceholdersInOnePass) {
    struct Row {
        const char* name;
        const char* pattern;
        std::vector<std::string> args;
        const char* filled;
    };
    // A placeholder is % and one digit from 1 to 9, and what does not fit stays as written. The
    // pair %% is used up before a digit is looked for, so "%%1" gives "%1" even with an argument
    // there. A number above the argument count keeps its placeholder, so that "%3" with two
    // arguments stays visible.
    const Row rows[] = {
        {"no placeholder", "ファイルが見つかりません", {"x"}, "ファイルが見つかりません"},
        {"one", "I/O エラー (%1)", {"32"}, "I/O エラー (32)"},
        {"in another order", "%2 then %1", {"a", "b"}, "b then a"},
        {"twice", "%1-%1", {"x"}, "x-x"},
        {"nine", "%9%1", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "91"},
        {"%% is one %", "100%% of %1", {"it"}, "100% of it"},
        {"%%1 is a % and a 1", "%%1", {"x"}, "%1"},
        {"an argument's own %2 stays", "%1 %2", {"%2", "b"}, "%2 b"},
        {"no argument for the number", "%1 %3", {"a", "b"}, "a %3"},
        {"%0 is no placeholder", "%0", {"a"}, "%0"},
        {"one digit only: %10 is %1 then 0", "%10", {"a"}, "a0"},
        {"a % at the end", "50%", {}, "50%"},
        {"a % before a letter", "%a", {"x"}, "%a"},
        {"an empty argument", "[%1]", {""}, "[]"},
        {"no arguments", "%1", {}, "%1"},
    };
    for (const Row& row : rows) {
        // The views point into the strings of row.args, which live as long as rows, so they are
        // still valid when Fill reads them.
        std::vector<std::string_view> views(row.args.begin(), row.args.end());
        std::string filled;
        switch (views.size()) {  // Fill takes a braced list
        case 0: filled = Fill(row.pattern, {}); break;
        case 1: filled = Fill(row.pattern, {views[0]}); break;
        case 2: filled = Fill(row.pattern, {views[0], views[1]}); break;
        // This branch reads views[0] to views[8], so a row needs none, one, two or nine arguments.
        // A row with another count needs a case of its own.
        default:
            filled = Fill(row.pattern, {views[0], views[1], views[2], views[3], views[4], views[5], views[6],
                                        views[7], views[8]});
        }
        EXPECT_EQ(filled, row.filled) << row.name;
    }
}

// Every test that chooses a language leaves the core in Japanese again.
class CoreLanguage : public ::testing::Test {
protected:
    // The language is set by a free function and outlives the test object. GoogleTest runs
    // TearDown after a failed ASSERT too, so a test that stops halfway does not leave English to
    // the next one.
    void TearDown() override { UseCoreLanguage(Language::Japanese); }
};

// True when every byte is ASCII: no Japanese character is left in an English text.
bool AllAscii(const std::string& s) {
    for (const char c : s) {
        // The cast matters where char is signed: the first byte of "有" in UTF-8, E6h, would be -26
        // there and never reach 0x80. An empty text passes, which is why the callers compare the
        // exact English as well.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// A lookup that knows a single pair. Both group and source must match, and the empty text tells Tr
// that there is no translation. The std::string wrappers compare characters; == on two const char*
// would compare addresses.
std::string FoundText(const char* context, const char* source) {
    return std::string(context) == "G" && std::string(source) == "有" ? "found" : "";
}

TEST_F(CoreLanguage, TrUsesTheLookupAndKeepsTheSourceWhereItHasNothing) {
    EXPECT_EQ(Tr("G", "有"), "有");
    SetTextLookup(&FoundText);
    EXPECT_EQ(Tr("G", "有"), "found");
    EXPECT_EQ(Tr("G", "無"), "無");   // the lookup has nothing (an empty text)
    EXPECT_EQ(Tr("H", "有"), "有");   // another group
    // Taking the lookup away must bring the source back, so a translation found earlier may not be
    // remembered by Tr.
    SetTextLookup(nullptr);
    EXPECT_EQ(Tr("G", "有"), "有");
    EXPECT_EQ(LanguageFromCode("ja"), Language::Japanese);
    EXPECT_EQ(LanguageFromCode("en"), Language::English);
    // A code must match whole and in lower case: "en_US" is not cut down to "en", and an unknown
    // code gives nullopt rather than a default language.
    for (const char* bad : {"", "EN", "en_US", "fr", "english"}) EXPECT_EQ(LanguageFromCode(bad), std::nullopt) << bad;
    EXPECT_STREQ(LanguageCode(Language::English), "en");
    EXPECT_STREQ(LanguageCode(Language::Japanese), "ja");
}

TEST_F(CoreLanguage, TheErrorTableInEnglishAndInJapanese) {
    struct Row {
        int code;
        const char* japanese;
        const char* english;
    };
    // The last three rows have no words of their own and show a number in the general text. From
    // ErrnoBase up it is the distance from the base, so ErrnoBase + 4 reads "errno 4".
    const Row rows[] = {
        {iocode::FileNotFound, "ファイルが見つかりません", "File not found"},
        {iocode::PathNotFound, "不正なファイル名です", "Invalid file name"},
        {iocode::TooManyOpenFiles, "オープンしたファイルが多すぎます", "Too many open files"},
        {iocode::AccessDenied, "ファイルへのアクセスが拒否されました", "File access denied"},
        {iocode::ReadBeyondEnd, "ファイルの末尾以降を読み込みました", "Read beyond end of file"},
        {iocode::DiskFull, "ディスクがいっぱいです", "Disk full"},
        {iocode::NotNumeric, "入力値が数値ではありません", "Invalid numeric format"},
        {iocode::SharingViolation, "I/O エラー (32)", "I/O error (32)"},
        {iocode::WriteFault, "I/O エラー (29)", "I/O error (29)"},
        {iocode::ErrnoBase + 4, "I/O エラー (errno 4)", "I/O error (errno 4)"},
    };
    // English comes round again after Japanese, so a text kept from the first use would fail in
    // the second or third round.
    for (const Language language : {Language::English, Language::Japanese, Language::English}) {
        UseCoreLanguage(language);
        for (const Row& row : rows) {
            const std::string text = IoErrorText(row.code);
            if (language == Language::English) {
                EXPECT_EQ(text, row.english) << row.code;
                EXPECT_TRUE(AllAscii(text)) << row.code << ": " << text;
                // what() returns a const char*; the std::string on the other side makes this a
                // comparison of characters.
                EXPECT_EQ(IoError(row.code).what(), std::string(row.english)) << row.code;
            } else {
                EXPECT_EQ(text, row.japanese) << row.code;
            }
        }
    }
    // The error box's full stop as for Japanese: none after a parenthesis.
    UseCoreLanguage(Language::English);
    EXPECT_EQ(ErrorBoxText(IoErrorText(iocode::FileNotFound)), "File not found.");
    EXPECT_EQ(ErrorBoxText(IoErrorText(iocode::SharingViolation)), "I/O error (32)");
}

TEST_F(CoreLanguage, ReaderFaultsInEnglishAndInJapanese) {
    struct Row {
        const char* name;
        Bytes file;
        ReadFault fault;
        const char* japanese;
        const char* english;
    };
    // Offsets count from the start of the file. The chunk type takes bytes 0 to 3, so a length of
    // 2, less than the six bytes a header needs, is reported at 4, and the format that follows the
    // length at 8. The range rows lie one step outside: 48 above 47, 4 above 3, -16 below -15.
    const Row rows[] = {
        {"damaged SMF header", Hex("4D 54 68 64 00 00 00 02 00 00 00 00 00 00"), ReadFault::Damaged,
         "ファイルが壊れています: ヘッダーが短すぎます (位置 4)",
         "The file is damaged: the header is too short (offset 4)"},
        {"SMF of format 7", Chunk("MThd", Hex("00 07 00 01 00 30")), ReadFault::Damaged,
         "ファイルが壊れています: SMF の形式 7 は不正です (位置 8)",
         "The file is damaged: SMF format 7 is invalid (offset 8)"},
        // A fault of the track walk (formats/SmfTrack.h), with a value in
        // it; the event starts after the header chunk (14) and the track's
        // type and length (8).
        {"SMF with status F4",
         [] {
             Bytes f = Chunk("MThd", Hex("00 00 00 01 00 30"));
             // The track data is a delta time of 00 and then the status. The fault names offset
             // 22, where the event begins with its delta time, although F4 itself is at 23.
             const Bytes track = Chunk("MTrk", Hex("00 F4"));
             f.insert(f.end(), track.begin(), track.end());
             return f;
         }(),
         ReadFault::Damaged, "ファイルが壊れています: 不明なステータス F4h (位置 22)",
         "The file is damaged: unknown status F4h (offset 22)"},
        {"SMF of format 2", Chunk("MThd", Hex("00 02 00 01 00 30")), ReadFault::Unsupported,
         "SMF の形式 2 (独立したトラックの集まり) は読めません",
         "SMF format 2 (a set of independent tracks) cannot be read"},
        {"a text file", Hex("68 65 6C 6C 6F"), ReadFault::UnknownKind,
         "MIDI ファイル (.mid)、PRT ファイル (.prt)、SysEx ファイル (.syx) のどれでもありません",
         "Not a MIDI file (.mid), a PRT file (.prt) or a SysEx file (.syx)"},
        {"FX1 type 48", WordA(Fx1Type, 48), ReadFault::ValueOutOfRange,
         "FX1 のエフェクトタイプの値 48 は範囲外です (0～47)", "FX1 effect type: the value 48 is out of range (0 to 47)"},
        {"placement 4", WordA(Place, 4), ReadFault::ValueOutOfRange, "エフェクトの接続 (Place)の値 4 は範囲外です (0～3)",
         "Effect placement (Place): the value 4 is out of range (0 to 3)"},
        {"FX2 intensity -16", WordA(Fx2Amount, -16), ReadFault::ValueOutOfRange,
         "FX2 のモジュレーションの強さ (INT)の値 -16 は範囲外です (-15～15)",
         "FX2 modulation intensity (INT): the value -16 is out of range (-15 to 15)"},
    };
    for (const Language language : {Language::English, Language::Japanese}) {
        UseCoreLanguage(language);
        for (const Row& row : rows) {
            // The message is finished text inside the result, so the file is read anew after each
            // change of language.
            const ReadResult r = ReadSetupBytes(row.file);
            // ASSERT ends the whole test here, because without a fault there is no error to
            // compare in the lines below.
            ASSERT_FALSE(r) << row.name;
            // The kind of fault must be the same in both languages; only the message changes.
            EXPECT_EQ(r.error.fault, row.fault) << row.name;
            if (language == Language::English) {
                EXPECT_EQ(r.error.message, row.english) << row.name;
                EXPECT_TRUE(AllAscii(r.error.message)) << row.name << ": " << r.error.message;
            } else {
                EXPECT_EQ(r.error.message, row.japanese) << row.name;
            }
        }
    }
}

TEST_F(CoreLanguage, TheConstantsAndTheSongsWordsInEnglish) {
    SongReport report;
    // The counts and the track differ from one another, so a mixed-up placeholder shows in the
    // text.
    report.removed = 30;
    report.added = 32;
    report.track = 1;
    // The setup ends at tick 480, after the first note at tick 0, which is the case the early-note
    // warning describes.
    report.setupEnd = 480;
    report.firstNote = 0;

    UseCoreLanguage(Language::English);
    EXPECT_EQ(NameChangedText(), "Characters not allowed in a name were replaced with \"?\"");
    EXPECT_EQ(TooLargeText(), "The file is too large (16 MiB at most)");
    EXPECT_EQ(FilterText(FormatOf(FileKind::Prt)), "RCM98 ver2.0 PRT format (*.PRT)");
    EXPECT_EQ(FilterText(FormatOf(FileKind::Smf)), "Standard MIDI File (*.MID)");  // no words to translate
    EXPECT_EQ(LibraryFileStem("  "), "Untitled");
    EXPECT_EQ(SongReportText(report), "Effect messages removed: 30, written: 32 (track 1)");
    EXPECT_EQ(SongEarlyNoteText(report),
              "Warning: the song's first note (tick 0) comes before the effect setup is complete (tick 480)");

    // The same report is put into words again: it holds numbers only, and the language counts at
    // the moment of the call.
    UseCoreLanguage(Language::Japanese);
    // The constant stays the Japanese source whatever language is chosen, so it equals the
    // function's result only in Japanese.
    EXPECT_EQ(NameChangedText(), kNameChangedText);
    EXPECT_EQ(NameChangedText(), "名前に使えない文字があったので「?」に置き換えました");
    EXPECT_EQ(TooLargeText(), "ファイルが大きすぎます (16 MiB まで)");
    EXPECT_EQ(FilterText(FormatOf(FileKind::Prt)), "RCM98 ver2.0 PRT形式 (*.PRT)");
    EXPECT_EQ(LibraryFileStem("  "), "名前なし");
    EXPECT_EQ(SongReportText(report), "エフェクトのメッセージを 30 個削除し、32 個書き込みました (トラック 1)");
    EXPECT_EQ(SongEarlyNoteText(report),
              "注意: 曲の最初のノート (0 ティック目) が、エフェクトの設定が終わる 480 ティック目より前にあります");
}

}  // namespace
}  // namespace vantreo
