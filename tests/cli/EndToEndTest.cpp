// The built vantreo-export program itself, run as a user would run it: the
// exit status, the streams and the files it leaves.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CliTestUtil.h"
#include "formats/Prt.h"
#include "formats/Smf.h"
#include "model/ParaList.h"

// POSIX leaves this declaration to the program; RunProgram copies the child's environment from it.
extern char** environ;

namespace vantreo::clitest {
namespace {

// The status also stays -1 when the program could not be started at all.
struct ProcessRun {
    int status = -1;  // exit status, or -1 if it did not exit normally
    std::string out;
    std::string err;
};

// The program under test: the one built beside these tests, or its copy
// (test::ProgramPath).
std::string ExportExe() { return test::ProgramPath(VANTREO_EXPORT_EXE); }

// Runs the program with stdout and stderr going to files in their own folder,
// in this process's environment without VANTREO_LANG, and with the
// variables given ("NAME=value").
ProcessRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    TempDir streams;
    const std::string outPath = streams.file("out");
    const std::string errPath = streams.file("err");

    std::vector<std::string> all = {ExportExe()};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers go into the strings of `all`, so `all` must not change until the spawn is
    // done. The null pointer ends the array, as exec requires.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The "=" belongs to the prefix, so a longer name such as VANTREO_LANGUAGE is kept. The
        // caller's variables are added after this loop, so a VANTREO_LANG from a test is not
        // dropped.
        if (std::string(*e).rfind("VANTREO_LANG=", 0) != 0) env.emplace_back(*e);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files are opened in the child as its descriptors 1 and 2; the test's own streams stay as
    // they are. Unlike a pipe, a file cannot fill up and block the child while the parent waits
    // for it.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The error comes back as the return value, not in errno. argv[0] is taken as a path, without
    // a search through PATH.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProcessRun run;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << all[0];
        return run;
    }
    int wstatus = 0;
    // The files are read only after the child has ended, when all its output is in them.
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    const ByteVec out = ReadFile(outPath);
    const ByteVec err = ReadFile(errPath);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

TEST(ExportProgram, WritesBothFilesForAnEditedSetup) {
    TempDir dir;
    // Both ways of giving a value are used here: as the next argument and after "=".
    const ProcessRun run = RunProgram({"--fx2-type", "Stereo Chorus 2", "--fx1-intensity=-15", "--name", "リバーブ",
                                       "--smf", dir.file("e.mid"), "--prt=" + dir.file("e.prt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    FxSetup expected = FxSetup::Defaults();
    expected.cfg[Fx2Type] = 20;
    expected.cfg[Fx1Amount] = -15;
    // The name goes in as UTF-8 and is expected in CP932: four characters, two bytes each.
    expected.name = "\x83\x8A\x83\x6F\x81\x5B\x83\x75";
    const ParaList list = ParaRec(expected);
    const ByteVec smf = ReadFile(dir.file("e.mid"));
    EXPECT_EQ(ToHex(smf), ToHex(SmfBytes(list)));
    EXPECT_EQ(ToHex(ReadFile(dir.file("e.prt"))), ToHex(PrtBytes(list)));
    // FX2 type 20 (14h) in family A, at 0009h.
    ASSERT_EQ(smf.size(), 422u);
    // The message at index 14, counting in steps of 12 bytes from byte 49: 49 + 168 = 217, up to
    // 229. 08 is the delta time and 09 the length of what follows F0. Written out by hand, these
    // bytes still catch a change in SmfBytes or ParaRec, which the comparison above would follow.
    EXPECT_EQ(ToHex(ByteVec(smf.begin() + 49 + 12 * 14, smf.begin() + 49 + 12 * 15)), "08 F0 09 42 30 42 08 09 00 14 00 F7");
}

TEST(ExportProgram, PrintsTheMessagesOnStandardOutput) {
    const ProcessRun run = RunProgram({"--print"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // This must stop the test when it fails: front() and back() may not be called on an empty
    // vector.
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), "F0 42 30 42 08 00 00 52 00 F7");
    EXPECT_EQ(lines.back(), "F0 42 30 36 41 27 01 00 00 F7");
}

TEST(ExportProgram, ExitStatusTwoForBadOptionsAndOneForFileErrors) {
    TempDir dir;
    const ProcessRun bad = RunProgram({"--fx1-balance1", "101", "--smf", dir.file("x.mid")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--fx1-balance1"), std::string::npos) << bad.err;
    // A bad option is found before any output is made, so even the valid --smf leaves no file.
    EXPECT_TRUE(dir.Entries().empty());

    // The folder "missing" does not exist, so the options are good and only the writing fails:
    // status 1, not 2.
    const ProcessRun failed = RunProgram({"--smf", dir.file("missing/x.mid")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("不正なファイル名です."), std::string::npos) << failed.err;

    const ProcessRun version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vantreo-export " VANTREO_VERSION "\n");
}

// The language of the messages on files, from --lang or VANTREO_LANG, as a
// script sets them.
TEST(ExportProgram, TheLanguageOfTheFileMessages) {
    TempDir dir;
    // Never created, so each run below fails on the file and prints its message in the chosen
    // language.
    const std::string missing = dir.file("missing.mid");
    const std::string japanese = "vantreo-export: " + missing + ": ファイルが見つかりません.\n";
    const std::string english = "vantreo-export: " + missing + ": File not found.\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        std::string err;
    };
    // The option wins over the variable. An unknown language in the variable only adds a warning
    // before the Japanese message, and the status is still that of the missing file.
    const Row rows[] = {
        {"neither", {}, {}, japanese},
        {"--lang en", {"--lang", "en"}, {}, english},
        {"VANTREO_LANG=en", {}, {"VANTREO_LANG=en"}, english},
        {"--lang ja over VANTREO_LANG=en", {"--lang=ja"}, {"VANTREO_LANG=en"}, japanese},
        {"VANTREO_LANG=fr", {},
         {"VANTREO_LANG=fr"},
         "vantreo-export: VANTREO_LANG: unknown language \"fr\" (it takes ja or en); the messages stay in "
         "Japanese.\n" + japanese},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"--from", missing, "--print"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ProcessRun run = RunProgram(args, row.environment);
        // EXPECT rather than ASSERT, so that one failing row does not hide the rest; the row's
        // name tells which it was.
        EXPECT_EQ(run.status, 1) << row.name;
        EXPECT_EQ(run.out, "") << row.name;
        EXPECT_EQ(run.err, row.err) << row.name;
    }

    // The same unknown language given as an option is an error, even with a valid one in the
    // variable: status 2 and no file.
    const ProcessRun bad = RunProgram({"--lang", "fr", "--smf", dir.file("x.mid")}, {"VANTREO_LANG=en"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    // Only the start of the message is checked; what follows may change freely.
    EXPECT_EQ(bad.err.rfind("vantreo-export: --lang: unknown language \"fr\"", 0), 0u) << bad.err;
    EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace vantreo::clitest
