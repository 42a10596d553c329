// The command-line conventions users bring from other tools ("-" for
// standard output, -h, negative numbers), names that must not steer the
// terminal, and the built program facing a FIFO nobody reads and a
// file-size limit.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CliTestUtil.h"
#include "cli/ExportTool.h"
#include "formats/Prt.h"
#include "formats/Smf.h"
#include "model/ParaList.h"

namespace vantreo::clitest {
namespace {

// Built on the first call and kept in a static, so the returned reference stays valid for the rest
// of the run.
const ByteVec& DefaultSmf() {
    static const ByteVec bytes = SmfBytes(ParaRec(FxSetup::Defaults()));
    return bytes;
}

// Turns captured text into bytes so that it can go through ToHex, which keeps a mismatch readable
// in the test log.
ByteVec AsBytes(const std::string& s) { return ByteVec(s.begin(), s.end()); }

TEST(ExportToolConventions, DashIsStandardOutputForEveryFileOutput) {
    const ParaList list = ParaRec(FxSetup::Defaults());
    const ToolRun smf = RunTool({"--smf", "-"});
    EXPECT_EQ(smf.status, 0) << smf.err;
    EXPECT_EQ(ToHex(AsBytes(smf.out)), ToHex(SmfBytes(list)));
    EXPECT_EQ(smf.err, "");

    // With a file beside it: the file gets its bytes, standard output its own.
    TempDir dir;
    // The dash is taken both after an equals sign and as the next argument; here the equals form
    // sends the PRT to standard output while the SMF goes to a real path.
    const ToolRun both = RunTool({"--prt=-", "--smf", dir.file("a.mid"), "--fx1-type", "2"});
    ASSERT_EQ(both.status, 0) << both.err;
    // The expected setup is edited by hand rather than parsed from the same arguments, so a
    // parsing mistake cannot appear on both sides of the comparison.
    FxSetup edited = FxSetup::Defaults();
    edited.cfg[Fx1Type] = 2;
    EXPECT_EQ(ToHex(AsBytes(both.out)), ToHex(PrtBytes(ParaRec(edited))));
    EXPECT_EQ(ReadFile(dir.file("a.mid")), SmfBytes(ParaRec(edited)));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.mid"}) << "no file named \"-\"";
}

TEST(ExportToolConventions, OnlyOneOutputMayUseStandardOutput) {
    // --print writes to standard output too, so it clashes with a dash just as a second dash does.
    // It is tried both before and after the dash.
    const std::vector<std::vector<std::string>> cases = {
        {"--smf", "-", "--prt", "-"},
        {"--prt=-", "--smf=-"},
        {"--smf", "-", "--print"},
        {"--print", "--prt", "-"},
    };
    for (const auto& args : cases) {
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("only one output"), std::string::npos) << run.err;
        // The clash has to be found before anything is written; output from the first of the two
        // would show here.
        EXPECT_EQ(run.out, "");
    }
}

TEST(ExportToolConventions, DashHIsHelp) {
    const ToolRun shortForm = RunTool({"-h"});
    const ToolRun longForm = RunTool({"--help"});
    EXPECT_EQ(shortForm.status, 0);
    EXPECT_EQ(shortForm.out, longForm.out);
    EXPECT_NE(shortForm.out.find("--help, -h"), std::string::npos);
    // As a value it is a value.
    const ToolRun name = RunTool({"--name", "-h", "--print"});
    EXPECT_EQ(name.status, 0) << name.err;
}

TEST(ExportToolConventions, WhatLooksLikeANumberIsTheOptionsValue) {
    // A dash or two followed by a digit is read as the value, though it begins like an option. So
    // "--5" is refused as a bad number, while "--place" and a bare "--" leave the option without a
    // value.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* mustSay;  // in the error, when refused
    } cases[] = {
        {{"--fx1-intensity", "-5"}, 0, ""},
        {{"--fx2-intensity", "-15"}, 0, ""},
        {{"--fx1-balance1", "-5"}, 2, "\"-5\" is out of range"},
        {{"--fx1-balance1", "--5"}, 2, "\"--5\" is not a whole number; it takes a whole number from 0 to 100"},
        {{"--fx1-intensity", "--1.5"}, 2, "\"--1.5\" is not a whole number"},
        {{"--fx2-type", "-1"}, 2, "\"-1\" is out of range"},
        // An option after an option is still a missing value.
        {{"--fx1-balance1", "--place", "1"}, 2, "--fx1-balance1 needs a value"},
        {{"--fx1-balance1", "--"}, 2, "--fx1-balance1 needs a value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Gives the accepted rows an output to produce; without one the tool would refuse them as
        // having nothing to do.
        args.push_back("--print");
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[1] << ": " << run.err;
        // An empty mustSay is found at position 0 of any string, so the accepted rows pass this
        // check whatever err holds.
        EXPECT_NE(run.err.find(c.mustSay), std::string::npos) << run.err;
        // Both sides must agree, so the missing-value text has to be absent where it is not
        // expected. For "-5" out of range both are false; for "--place" after --fx1-balance1 both
        // are true.
        EXPECT_EQ(run.err.find("needs a value") != std::string::npos,
                  std::string(c.mustSay).find("needs a value") != std::string::npos)
            << run.err;
    }
}

TEST(ExportToolConventions, NamesAndValuesInMessagesCannotSteerTheTerminal) {
    TempDir dir;
    // The name holds a window-title sequence, a screen clear, a newline with a line posing as tool
    // output, and a carriage return. No such folder is created, so the export fails and its
    // message has to show the path.
    const std::string evil = dir.file("\x1b]0;owned\x07\x1b[2J\nfake: done\r");
    const ToolRun failed = RunTool({"--smf", evil + "/x.mid"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("\\x1b]0;owned\\a\\x1b[2J\\nfake: done\\r/x.mid: 不正なファイル名です."),
              std::string::npos)
        << failed.err;

    // The same rule for a usage error, which quotes the unknown option: the colour sequence must
    // come out as visible text.
    const ToolRun usage = RunTool({"--\x1b[31mred", "--print"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("\"--\\x1b[31mred\""), std::string::npos) << usage.err;

    for (const ToolRun& run : {failed, usage}) {
        for (const char c : run.err) {
            // Where char is signed, the bytes of the Japanese error text are negative and would
            // fail the comparison with 0x20; as unsigned char they are 80h or above and pass.
            const auto u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u >= 0x20 || u == '\n') << "raw control character " << int(u) << " in: " << run.err;
        }
        EXPECT_EQ(run.err.back(), '\n');
    }
}

// ------------------------------------------------ the program itself

struct ProcessRun {
    int status = -1;  // exit status, or -1 if it did not exit normally
    int signal = 0;   // the signal that ended it
    std::string out;
    std::string err;
    // Runs from just before the fork until waitpid reports the end, so it is coarse by about one
    // polling step of 10 ms.
    std::chrono::milliseconds took{0};
};

// Runs the program; fileSizeLimit as ulimit -f sets it, in bytes. Standard
// output goes to a file (which the limit applies to), standard error to a
// pipe (which it does not). A program still running after 10 s is killed,
// so that a hang fails the test.
ProcessRun RunProgram(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
    // The captured output has its own folder, which keeps it out of the Entries() checks the tests
    // make on theirs.
    TempDir streams;
    const std::string outPath = streams.file("out");
    int errPipe[2];
    if (::pipe(errPipe) != 0) return {};
    std::vector<std::string> all = {test::ProgramPath(VANTREO_EXPORT_EXE)};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of all, so all must be complete before they are taken and
    // must not change until the exec. execv finds the end of the list by the null pointer.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Between fork and exec the child makes plain system calls and leaves by _exit, which runs
        // no exit handlers and flushes no stdio buffers copied from the test process.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 means the setup failed and 127 that execv did, both distinct from the 0 and 1 the
        // tests expect of the program.
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(errPipe[1], 2) < 0) ::_exit(126);
        // The limit survives execv. A write beyond it raises SIGXFSZ, which ends a process by
        // default; where that signal is ignored, write fails with EFBIG instead.
        const rlimit rl{fileSizeLimit, fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    ProcessRun run;
    int wstatus = 0;
    // waitpid gives 0 while the child still runs. A thousand rounds of 10 ms make up the 10 s;
    // after the kill, a blocking waitpid reaps the child and fills wstatus.
    for (int i = 0; ::waitpid(pid, &wstatus, WNOHANG) == 0; ++i) {
        if (i == 1000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "the program hung";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // A normal exit leaves signal at 0, and a death by signal leaves status at -1, so a test can
    // tell the two apart.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    const ByteVec out = ReadFile(outPath);
    run.out.assign(out.begin(), out.end());
    char buf[4096];
    // read returns 0 at the end because the parent closed its own copy of the write end after the
    // fork; with that copy open, this loop would block for ever.
    for (ssize_t n; (n = ::read(errPipe[0], buf, sizeof buf)) > 0;) run.err.append(buf, static_cast<std::size_t>(n));
    ::close(errPipe[0]);
    return run;
}

TEST(ExportProgramHostile, AFifoWithoutAReaderFailsAtOnce) {
    TempDir dir;
    const std::string fifo = dir.file("f");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A blocking open for writing waits until somebody opens the FIFO for reading, which nobody
    // does here.
    const ProcessRun run = RunProgram({"--smf", fifo});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "vantreo-export: " + fifo + ": I/O エラー (233)\n");
    // Half of RunProgram's 10 s limit, so a program that waited until it was killed fails here as
    // well.
    EXPECT_LT(run.took.count(), 5000);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"f"});
}

TEST(ExportProgramHostile, AFifoToReadFromIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.file("song.mid");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Nobody writes to it: a blocking open would wait for ever.
    const ProcessRun run = RunProgram({"--from", fifo, "--smf", dir.file("out.mid")});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "vantreo-export: " + fifo + ": 通常のファイルではありません (FIFO やデバイスからは読み込みません)\n");
    EXPECT_LT(run.took.count(), 5000);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"song.mid"}) << "nothing written";
}

TEST(ExportProgramHostile, AFileSizeLimitGivesTheDiskFullTextAndKeepsTheEarlierFile) {
    TempDir dir;
    const ByteVec old(300, 0x33);
    WriteFile(dir.file("keep.mid"), old);
    // The SMF takes 422 bytes, so a limit of 0 stops the first byte and 200 stops the write
    // partway. The old content has to survive both.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{200}}) {
        const ProcessRun run = RunProgram({"--smf", dir.file("keep.mid")}, limit);
        EXPECT_EQ(run.signal, 0) << "killed by signal " << run.signal;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vantreo-export: " + dir.file("keep.mid") + ": ディスクがいっぱいです.\n");
        EXPECT_EQ(ReadFile(dir.file("keep.mid")), old);
        // A partly written temporary file left beside the old one would show up here.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.mid"}) << "limit " << limit;
    }
    // Standard output to a file under the same limit: the write fails and
    // says so, rather than the program being killed.
    const ProcessRun toStdout = RunProgram({"--smf", "-"}, 0);
    EXPECT_EQ(toStdout.signal, 0);
    EXPECT_EQ(toStdout.status, 1);
    EXPECT_NE(toStdout.err.find("standard output"), std::string::npos) << toStdout.err;
}

TEST(ExportProgramHostile, DashWritesTheFileToStandardOutput) {
    const ProcessRun run = RunProgram({"--smf", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ToHex(AsBytes(run.out)), ToHex(DefaultSmf()));
}

}  // namespace
}  // namespace vantreo::clitest
