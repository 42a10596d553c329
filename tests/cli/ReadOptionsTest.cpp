// The export tool's file input and its two new outputs: --from reads a setup
// that the options then change, --syx writes the raw messages, --show prints
// the setup. A file that cannot be used stops the run with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliTestUtil.h"
#include "cli/ExportTool.h"
#include "formats/Prt.h"
#include "formats/Smf.h"
#include "formats/Syx.h"
#include "model/IoError.h"
#include "model/ParaList.h"

namespace vantreo::clitest {
namespace {

using cli::kExitFileError;
using cli::kExitOk;
using cli::kExitUsage;
using cli::kToolName;

// Sets each cfg entry away from a plain row of defaults, with a negative intensity, so that a
// swapped or dropped field shows up in the bytes or the text. The four balances are interleaved:
// 100, 25, 50, 75 are FX1 balance 1, FX2 balance 1, FX1 balance 2, FX2 balance 2, as the --show
// test below spells out.
FxSetup Edited() {
    FxSetup s;
    s.cfg = {34, -15, 6, 40, 15, 3, 0, 100, 25, 50, 75};
    s.name = "Song 1";
    return s;
}

// The same setup goes in as three file formats, and every pass must end in the same output bytes,
// so a reader that loses a field fails against the setup itself and not against another reader.
// ParaRec(s) is the form that all the byte builders take.
TEST(ExportToolFrom, EachKindOfFileGivesItsSetupAndTheOptionsChangeItWhereverTheyStand) {
    TempDir dir;
    const FxSetup s = Edited();
    WriteFile(dir.file("in.mid"), SmfBytes(ParaRec(s)));
    WriteFile(dir.file("in.prt"), PrtBytes(ParaRec(s)));
    WriteFile(dir.file("in.syx"), SyxBytes(ParaRec(s)));
    for (const char* in : {"in.mid", "in.prt", "in.syx"}) {
        // Unchanged: the same bytes come out.
        ToolRun r = RunTool({"--from", dir.file(in), "--smf", dir.file("same.mid")});
        ASSERT_EQ(r.status, kExitOk) << in << ": " << r.err;
        EXPECT_EQ(ReadFile(dir.file("same.mid")), SmfBytes(ParaRec(s))) << in;

        // Options before and after --from both win over the file.
        r = RunTool({"--fx2-balance2", "1", "--from", dir.file(in), "--name", "X", "--fx1-type=2", "--syx",
                     dir.file("changed.syx")});
        ASSERT_EQ(r.status, kExitOk) << in << ": " << r.err;
        // Only the three settings given as options differ from the file's setup; the other entries
        // must come through untouched. The type is given as --fx1-type=2 and the balance as two
        // arguments, so both spellings of a value are covered.
        FxSetup want = s;
        want.cfg[Fx2Efct2] = 1;
        want.cfg[Fx1Type] = 2;
        want.name = "X";
        EXPECT_EQ(ReadFile(dir.file("changed.syx")), SyxBytes(ParaRec(want))) << in;
        // Empty standard error matters even on success, because the tool can exit with kExitOk and
        // still print a notice about a changed name.
        EXPECT_EQ(r.err, "") << in;
    }
}

TEST(ExportToolSyx, WritesTheRawMessagesAlongsideTheOtherFormats) {
    TempDir dir;
    // The intensity is a separate argument that begins with a dash: -15 has to be taken as the
    // value of --fx1-intensity and not as another option.
    const ToolRun r = RunTool({"--fx1-intensity", "-15", "--smf", dir.file("a.mid"), "--prt", dir.file("a.prt"),
                               "--syx", dir.file("a.syx")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx1Amount] = -15;
    EXPECT_EQ(ReadFile(dir.file("a.syx")), SyxBytes(ParaRec(s)));
    // A literal size, independent of SyxBytes, which supplies the expected bytes in the comparison
    // above. A change in the length of the message stream fails here even if both sides of that
    // comparison change together.
    EXPECT_EQ(ReadFile(dir.file("a.syx")).size(), 328u);
    EXPECT_EQ(ReadFile(dir.file("a.mid")), SmfBytes(ParaRec(s)));
    EXPECT_EQ(ReadFile(dir.file("a.prt")), PrtBytes(ParaRec(s)));

    // "-" is standard output, for --syx as for the others; only one output may take it.
    const ToolRun toStdout = RunTool({"--syx", "-"});
    ASSERT_EQ(toStdout.status, kExitOk) << toStdout.err;
    // Comparing the whole of standard output also shows that no text is mixed in with the binary
    // messages.
    EXPECT_EQ(ByteVec(toStdout.out.begin(), toStdout.out.end()), SyxBytes(ParaRec(FxSetup::Defaults())));
    const ToolRun twice = RunTool({"--syx", "-", "--show"});
    EXPECT_EQ(twice.status, kExitUsage);
    EXPECT_NE(twice.err.find("standard output"), std::string::npos) << twice.err;

    // The two paths differ as text, "b" against "./b" in the same folder, yet name one file.
    // Comparing the arguments as strings would miss this and let one format overwrite the other.
    const ToolRun same = RunTool({"--prt", dir.file("b"), "--syx", dir.path() + "/./b"});
    EXPECT_EQ(same.status, kExitUsage);
    EXPECT_NE(same.err.find("--prt and --syx name the same file"), std::string::npos) << same.err;
}

TEST(ExportToolShow, PrintsEverySettingWithItsTextAndTheName) {
    TempDir dir;
    WriteFile(dir.file("song.mid"), SmfBytes(ParaRec(Edited())));
    const ToolRun r = RunTool({"--from", dir.file("song.mid"), "--show"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // The whole text is compared, so spacing and line order count. A balance n is followed by
    // (100-n):n, so 25 gives 75:25 and 75 gives 25:75, while 100 is shown as EFF. The lines are
    // grouped by effect, unlike the order of cfg.
    EXPECT_EQ(r.out,
              "FX1 type:       34:Rotary Speaker\n"
              "FX1 intensity:  -15\n"
              "FX1 source:     VDA EG\n"
              "FX1 balance 1:  100 (EFF)\n"
              "FX1 balance 2:  50 (50:50)\n"
              "FX2 type:       40:Delay/Hall\n"
              "FX2 intensity:  15\n"
              "FX2 source:     After Touch\n"
              "FX2 balance 1:  25 (75:25)\n"
              "FX2 balance 2:  75 (25:75)\n"
              "Place:          Serial\n"
              "Name:           \"Song 1\"\n");
    // Alone it shows the factory setup with the options applied.
    const ToolRun d = RunTool({"--show", "--name", "リバーブ"});
    ASSERT_EQ(d.status, kExitOk) << d.err;
    EXPECT_NE(d.out.find("FX1 type:       01:Hall\n"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("Name:           \"リバーブ\"\n"), std::string::npos) << d.out;
}

TEST(ExportToolFrom, AFileThatCannotBeUsedStopsTheRunWithOneLineAndNothingWritten) {
    struct Row {
        const char* what;
        ByteVec bytes;  // empty: no file at all
        const char* says;
    };
    // All the bytes are stored under the name in.mid, yet the later rows get errors about
    // messages, so the content decides how a file is read, not its extension. "damaged" lacks the
    // closing F7. In "type out of range" the value byte 30 is hexadecimal, hence the 48 in the
    // error. The last row is a complete, well-formed message that carries no effect setting.
    const Row rows[] = {
        {"missing", {}, "ファイルが見つかりません."},
        {"not a midi file", Hex("68 65 6C 6C 6F"), "どれでもありません."},
        {"damaged", Hex("F0 42 30 42 08 08 00 05 00"), "ファイルが壊れています"},
        {"type out of range", Hex("F0 42 30 42 08 08 00 30 00 F7"), "FX1 のエフェクトタイプの値 48 は範囲外です"},
        {"no effect setup", Hex("F0 7E 7F 09 01 F7"), "エフェクトの設定がありません."},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string in = dir.file("in.mid");
        if (!row.bytes.empty()) WriteFile(in, row.bytes);
        // Several outputs are requested at once, so that one started before the input was fully
        // checked would leave a file or some text behind.
        const ToolRun r = RunTool({"--from", in, "--smf", dir.file("o.mid"), "--syx", dir.file("o.syx"), "--print",
                                   "--show"});
        EXPECT_EQ(r.status, kExitFileError) << row.what;
        EXPECT_EQ(r.out, "") << row.what;
        const std::vector<std::string> lines = Lines(r.err);
        // This has to be an ASSERT: the checks below index lines[0], which does not exist if
        // nothing was printed.
        ASSERT_EQ(lines.size(), 1u) << row.what << ": " << r.err;
        EXPECT_EQ(lines[0].rfind(std::string(kToolName) + ": " + in + ": ", 0), 0u) << row.what << ": " << r.err;
        EXPECT_NE(lines[0].find(row.says), std::string::npos) << row.what << ": " << r.err;
        // Listing the folder catches leftover temporary files as well as the two named outputs.
        // Only the input may remain, or nothing at all in the row where it was never created.
        const std::vector<std::string> left = dir.Entries();
        EXPECT_EQ(left, row.bytes.empty() ? std::vector<std::string>{} : std::vector<std::string>{"in.mid"})
            << row.what;
    }
}

TEST(ExportToolFrom, AChangedNameIsReportedUnlessTheNameIsGiven) {
    TempDir dir;
    // The name "A<tab>" in family A messages.
    WriteFile(dir.file("tab.syx"), Hex("F0 42 30 42 08 00 00 41 00 F7  F0 42 30 42 08 01 00 09 00 F7"));
    ToolRun r = RunTool({"--from", dir.file("tab.syx"), "--show"});
    EXPECT_EQ(r.status, kExitOk);
    // The file sets just the first two characters; the rest come from the factory name. "Rev/Cho"
    // with A in place of R and the tab, shown as ?, in place of e gives "A?v/Cho". The replacement
    // is a notice, so the status stays kExitOk.
    EXPECT_NE(r.out.find("Name:           \"A?v/Cho\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("「?」に置き換えました"), std::string::npos) << r.err;

    // With --name the file's own name is never used, so a notice about its tab would only mislead.
    // Standard error must be empty.
    r = RunTool({"--from", dir.file("tab.syx"), "--name", "Mine", "--show"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Name:           \"Mine\""), std::string::npos) << r.out;
}

TEST(ExportToolFrom, UsageMistakes) {
    // No a.mid or b.mid is created here, and the status is still kExitUsage rather than
    // kExitFileError: the command line is checked before any input is opened. "--from" and
    // "--from=" are separate mistakes, a missing value and an empty one.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--from"}, "--from needs a value"},
        {{"--from", "a.mid", "--from", "b.mid", "--show"}, "--from is given more than once"},
        {{"--from", "a.mid"}, "nothing to do"},
        {{"--from=", "--show"}, "the file name is empty"},
        {{"--show=yes"}, "--show takes no value"},
        {{"--syx"}, "--syx needs a value"},
    };
    for (const auto& [args, says] : rows) {
        const ToolRun r = RunTool(args);
        EXPECT_EQ(r.status, kExitUsage) << says;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
}

// --scan: a tab-separated line for each file with a setup on standard
// output, one line for each without on standard error, status 0 once the
// folder could be read; 1 for a folder that cannot be, 2 with other options.
TEST(ExportToolScan, ListsEachSetupOfTheFolderAndNamesTheRest) {
    TempDir dir;
    // The tree holds one case each: a setup at the top, one in a subfolder with an upper-case
    // extension, a cut-off message file, and a text file that must appear in neither output.
    std::filesystem::create_directories(dir.file("songs/old"));
    WriteFile(dir.file("songs/edited.mid"), SmfBytes(ParaRec(Edited())));
    WriteFile(dir.file("songs/old/factory.PRT"), PrtBytes(ParaRec(FxSetup::Defaults())));
    WriteFile(dir.file("songs/broken.syx"), Hex("F0 42 30"));
    WriteFile(dir.file("songs/readme.txt"), Hex("41 42"));
    const std::string folder = dir.file("songs");
    // As messages show a name (on Windows its backslashes doubled).
    const std::string shown = ShownName(folder);

    const ToolRun r = RunTool({"--scan", folder});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    // The lines are compared in order, so the listing has to be stable from run to run. The fields
    // are path, name, FX1 type, FX2 type and place.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                shown + "/edited.mid\tSong 1\t34:Rotary Speaker\t40:Delay/Hall\tSerial",
                                shown + "/old/factory.PRT\tRev/Cho\t01:Hall\t19:Stereo Chorus 1\tParallel3",
                            }));
    const std::vector<std::string> err = Lines(r.err);
    // Exactly one line: broken.syx is reported, readme.txt is passed over silently, and neither
    // changes the exit status.
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind(std::string(kToolName) + ": " + shown + "/broken.syx: ", 0), 0u) << err[0];

    const ToolRun missing = RunTool({"--scan", dir.file("nothing")});
    EXPECT_EQ(missing.status, kExitFileError);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_EQ(missing.err, std::string(kToolName) + ": " + ShownName(dir.file("nothing")) + ": フォルダが見つかりません.\n");

    // The extra option stands once after --scan and once before it, so the refusal cannot depend
    // on which is parsed first. Empty standard output shows that the scan did not start listing.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--scan", folder, "--show"},
                                                 std::vector<std::string>{"--fx1-type", "3", "--scan", folder}}) {
        const ToolRun mixed = RunTool(args);
        EXPECT_EQ(mixed.status, kExitUsage);
        EXPECT_TRUE(mixed.out.empty());
        EXPECT_NE(mixed.err.find("--scan lists the setups of a folder and takes no other option."), std::string::npos)
            << mixed.err;
    }
}

}  // namespace
}  // namespace vantreo::clitest
