// The language of the messages on files: --lang and VANTREO_LANG choose
// between the Japanese (the default, as scripts have always seen it) and
// the English of the core's texts; the tool's own lines stay English.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CliTestUtil.h"
#include "cli/ExportTool.h"
#include "model/IoError.h"
#include "model/Text.h"

namespace vantreo::clitest {
namespace {

using cli::kExitFileError;
using cli::kExitOk;
using cli::kExitUsage;
using cli::kToolName;

// A run that chose English leaves the core so for the rest of the process;
// every test here leaves it in Japanese again.
class ExportToolLanguage : public ::testing::Test {
protected:
    void TearDown() override { SetTextLookup(nullptr); }
};

TEST_F(ExportToolLanguage, FromOptionOrEnvironmentAndOptionWins) {
    TempDir dir;
    const std::string missing = dir.file("missing.mid");
    const std::string japanese = std::string(kToolName) + ": " + missing + ": ファイルが見つかりません.\n";
    const std::string english = std::string(kToolName) + ": " + missing + ": File not found.\n";
    const std::string unknownFr = std::string(kToolName) +
                                  ": VANTREO_LANG: unknown language \"fr\" (it takes ja or en); the messages stay in "
                                  "Japanese.\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> environment;
        std::string err;
    };
    // In this order: each run sets its own language, whatever the one before chose.
    const std::vector<Row> rows = {
        {"neither", {}, {}, japanese},
        {"--lang en", {"--lang", "en"}, {}, english},
        {"neither, after an English run", {}, {}, japanese},
        {"--lang=en", {"--lang=en"}, {}, english},
        {"--lang ja", {"--lang", "ja"}, {}, japanese},
        {"VANTREO_LANG=en", {}, {{"VANTREO_LANG", "en"}}, english},
        {"VANTREO_LANG=ja", {}, {{"VANTREO_LANG", "ja"}}, japanese},
        {"--lang ja over VANTREO_LANG=en", {"--lang", "ja"}, {{"VANTREO_LANG", "en"}}, japanese},
        {"--lang en over VANTREO_LANG=ja", {"--lang", "en"}, {{"VANTREO_LANG", "ja"}}, english},
        {"--lang en, VANTREO_LANG=fr unread", {"--lang", "en"}, {{"VANTREO_LANG", "fr"}}, english},
        {"VANTREO_LANG empty", {}, {{"VANTREO_LANG", ""}}, japanese},
        {"VANTREO_LANG=fr", {}, {{"VANTREO_LANG", "fr"}}, unknownFr + japanese},
        {"VANTREO_LANG=EN", {}, {{"VANTREO_LANG", "EN"}},
         std::string(kToolName) +
             ": VANTREO_LANG: unknown language \"EN\" (it takes ja or en); the messages stay in Japanese.\n" +
             japanese},
        {"another variable", {}, {{"LANG", "en_US.UTF-8"}}, japanese},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"--from", missing, "--print"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ToolRun run = RunTool(args, row.environment);
        EXPECT_EQ(run.status, kExitFileError) << row.name;
        EXPECT_EQ(run.out, "") << row.name;
        EXPECT_EQ(run.err, row.err) << row.name;
    }
}

TEST_F(ExportToolLanguage, AnUnknownLanguageIsABadOption) {
    TempDir dir;
    const std::string out = dir.file("x.mid");
    for (const std::vector<std::string>& lang : {std::vector<std::string>{"--lang", "fr"},
                                                 {"--lang=EN"},
                                                 {"--lang="},
                                                 {"--lang", "english"}}) {
        std::vector<std::string> args = lang;
        args.insert(args.end(), {"--smf", out, "--print"});
        const ToolRun run = RunTool(args, {{"VANTREO_LANG", "en"}});
        EXPECT_EQ(run.status, kExitUsage) << lang.back();
        EXPECT_EQ(run.out, "") << lang.back();
        const std::vector<std::string> err = Lines(run.err);
        ASSERT_EQ(err.size(), 2u) << run.err;
        EXPECT_EQ(err[0].rfind(std::string(kToolName) + ": --lang: unknown language \"", 0), 0u) << err[0];
        EXPECT_NE(err[0].find("; it takes ja (Japanese) or en (English)."), std::string::npos) << err[0];
        EXPECT_TRUE(dir.Entries().empty()) << lang.back();
    }
    const ToolRun noValue = RunTool({"--print", "--lang"});
    EXPECT_EQ(noValue.status, kExitUsage);
    EXPECT_NE(noValue.err.find("--lang needs a value: ja (Japanese) or en (English)."), std::string::npos)
        << noValue.err;
    const ToolRun twice = RunTool({"--lang", "en", "--lang", "ja", "--print"});
    EXPECT_EQ(twice.status, kExitUsage);
    EXPECT_NE(twice.err.find("--lang is given more than once"), std::string::npos) << twice.err;
}

// The tool's own output does not change with the language: the messages,
// the setup as --show writes it, the help.
TEST_F(ExportToolLanguage, TheToolsOwnLinesStayAsTheyAre) {
    const ToolRun japanese = RunTool({"--print", "--show"});
    const ToolRun english = RunTool({"--print", "--show", "--lang", "en"});
    ASSERT_EQ(japanese.status, kExitOk) << japanese.err;
    ASSERT_EQ(english.status, kExitOk) << english.err;
    EXPECT_EQ(english.out, japanese.out);
    EXPECT_EQ(english.err, "");

    const ToolRun help = RunTool({"--help"}, {{"VANTREO_LANG", "fr"}});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_EQ(help.err, "");  // a question is answered without a word on the language
    bool listed = false;
    for (const std::string& line : Lines(help.out)) {
        if (line.rfind("  --lang LANG ", 0) == 0) listed = true;
    }
    EXPECT_TRUE(listed) << help.out;
    EXPECT_NE(help.out.find("VANTREO_LANG"), std::string::npos);
}

// --scan gives each file's reason in the language chosen, and takes --lang.
TEST_F(ExportToolLanguage, TheScansReasonsInTheLanguageChosen) {
    TempDir dir;
    WriteFile(dir.file("foreign.syx"), Hex("68 65 6C 6C 6F"));
    const std::string shown = ShownName(dir.path());
    const std::string line = std::string(kToolName) + ": " + shown + "/foreign.syx: ";

    const ToolRun english = RunTool({"--scan", dir.path(), "--lang", "en"});
    EXPECT_EQ(english.status, kExitOk) << english.err;
    // (No full stop after a parenthesis, as for Japanese: ErrorBoxText.)
    EXPECT_EQ(english.err, line + "Not a MIDI file (.mid), a PRT file (.prt) or a SysEx file (.syx)\n");

    const ToolRun japanese = RunTool({"--scan", dir.path()});
    EXPECT_EQ(japanese.status, kExitOk) << japanese.err;
    EXPECT_EQ(japanese.err,
              line + "MIDI ファイル (.mid)、PRT ファイル (.prt)、SysEx ファイル (.syx) のどれでもありません.\n");

    const ToolRun missing = RunTool({"--scan", dir.file("nothing")}, {{"VANTREO_LANG", "en"}});
    EXPECT_EQ(missing.status, kExitFileError);
    EXPECT_EQ(missing.err, std::string(kToolName) + ": " + ShownName(dir.file("nothing")) + ": Folder not found.\n");
}

}  // namespace
}  // namespace vantreo::clitest
