// The editor against what it cannot control: a file name full of control
// characters, no display at all, a start as root, a signal from outside.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FormFixture.h"
#include "TestBytes.h"
#include "ui/Application.h"

namespace vantreo::uitest {
namespace {

using HostileNameTest = FormFixture;

TEST_F(HostileNameTest, TheErrorBoxShowsTheFileNameWithControlCharactersEscaped) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString::fromUtf8("\x1b[2J<b>bold</b>\nnext"));
    answers.push_back(folder + QStringLiteral("/out.mid"));
    Action("SMF1")->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    // The error's own text is as it always was.
    EXPECT_EQ(boxes[0].text, "不正なファイル名です.");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    // Below it, the name, escaped, shown as plain text (no markup obeyed).
    EXPECT_EQ(boxes[0].informative, dir.path() + QStringLiteral("/\\x1b[2J<b>bold</b>\\nnext/out.mid"));
    EXPECT_EQ(boxes[0].format, Qt::PlainText);
}

TEST_F(HostileNameTest, AFifoNobodyReadsGivesTheErrorBoxAtOnceInsteadOfFreezing) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.prt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ::alarm(20);  // a frozen window ends the test binary instead of the run
    answers.push_back(fifo);
    Action("prt_out")->trigger();
    ::alarm(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "I/O エラー (233)");
    EXPECT_EQ(boxes[0].informative, fifo);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("pipe.prt")});
}

// ------------------------------------------------------ without a display

struct DisplayCase {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    const char* line;  // "" when the editor may start
};

TEST(NoDisplay, OneLineSaysWhatIsMissingAndWhichPlatformWasTried) {
    const DisplayCase cases[] = {
        {"nothing set", {}, {}, R"(vantreo: needs a graphical display; the Qt platform "xcb" found none (DISPLAY is not set))"},
        {"X11 display", {{"DISPLAY", ":0"}}, {}, ""},
        {"empty DISPLAY", {{"DISPLAY", ""}}, {}, R"(vantreo: needs a graphical display; the Qt platform "xcb" found none (DISPLAY is not set))"},
        {"offscreen needs none", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, ""},
        {"wayland asked for", {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, {},
         R"(vantreo: needs a graphical display; the Qt platform "wayland" found none (WAYLAND_DISPLAY is not set))"},
        {"wayland session", {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}}, {}, ""},
        {"wayland session without either", {{"XDG_SESSION_TYPE", "wayland"}}, {},
         R"(vantreo: needs a graphical display; the Qt platform "wayland;xcb" found none (WAYLAND_DISPLAY is not set, DISPLAY is not set))"},
        {"fallback list with options", {{"QT_QPA_PLATFORM", "xcb:foo=1;offscreen"}}, {}, ""},
        {"command line wins", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"},
         R"(vantreo: needs a graphical display; the Qt platform "xcb" found none (DISPLAY is not set))"},
    };
    for (const DisplayCase& c : cases) {
        std::vector<std::string> args = {"vantreo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const EnvReader env = [&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const auto line = NoDisplayLine(static_cast<int>(args.size()), argv.data(), env);
        EXPECT_EQ(line.value_or(""), c.line) << c.what;
    }
}

// The built editor, started with exactly this environment. Runs until it
// ends, or is sent `signal` after `after` if it is still running then (once
// it has settled in its event loop).
struct EditorRun {
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string err;
};

EditorRun RunEditor(const std::vector<std::string>& env, std::chrono::milliseconds after, int signal = SIGTERM) {
    int errPipe[2];
    if (::pipe(errPipe) != 0) return {};
    // Qt makes its runtime folder under TMPDIR when XDG_RUNTIME_DIR is not
    // set ($TMPDIR/runtime-<user>): a folder of this run, not /tmp, so that
    // nothing is left behind.
    const test::TempDir tmp;
    std::vector<std::string> envCopy = env;
    envCopy.push_back("TMPDIR=" + tmp.path());
    std::vector<char*> envp;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = test::ProgramPath(VANTREO_EXE);
    char* argv[] = {exe.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errPipe[1], 2);
        ::close(errPipe[0]);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    EditorRun run;
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + after;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        done = ::waitpid(pid, &wstatus, WNOHANG) == pid;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: the signal comes once the window waits in its event
    // loop (its processor time stands still), not while it is starting.
    for (int still = 0, i = 0; !done && still < 6 && i < 400; ++i) {
        const long before = test::CpuTicks(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        still = test::CpuTicks(pid) == before ? still + 1 : 0;
        done = ::waitpid(pid, &wstatus, WNOHANG) == pid;
    }
    if (!done) {
        ::kill(pid, signal);
        for (int i = 0; i < 500 && ::waitpid(pid, &wstatus, WNOHANG) != pid; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!WIFSIGNALED(wstatus) && !WIFEXITED(wstatus)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
        }
    }
    run.exited = WIFEXITED(wstatus);
    run.status = run.exited ? WEXITSTATUS(wstatus) : -1;
    run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    char buf[4096];
    for (ssize_t n; (n = ::read(errPipe[0], buf, sizeof buf)) > 0;) run.err.append(buf, static_cast<std::size_t>(n));
    ::close(errPipe[0]);
    return run;
}

TEST(NoDisplay, TheEditorPrintsOneLineAndExitsWithStatusOne) {
    const EditorRun run = RunEditor({"PATH=/usr/bin:/bin", "HOME=/tmp"}, std::chrono::seconds(20));
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "; " << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantreo: needs a graphical display; the Qt platform \"xcb\" found none (DISPLAY is not set)\n");
}

TEST(NoDisplay, ADisplayThatCannotBeReachedIsOneLineToo) {
    // A display number no server listens on.
    const EditorRun run = RunEditor({"PATH=/usr/bin:/bin", "HOME=/tmp", "DISPLAY=:473"}, std::chrono::seconds(20));
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "; " << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "vantreo: needs a graphical display; the Qt platform \"xcb\" found none (could not connect to display "
              ":473)\n");
}

// SIGINT, SIGTERM and SIGHUP end the editor as its close does (see
// ProgramEnd.h), with 128 + the signal as its exit status, not killed on
// the spot. Also: no runtime-folder warning at the start, as in root's
// session, which usually sets no XDG_RUNTIME_DIR. On the offscreen platform
// the window is made and shown as on a screen.
TEST(EditorProcess, StartsWithoutARuntimeFolderWarningAndEndsOnASignalAsItsCloseDoes) {
    const struct {
        const char* name;
        int signal;
    } rows[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const EditorRun run = RunEditor({"PATH=/usr/bin:/bin", "HOME=/tmp", "QT_QPA_PLATFORM=offscreen"},
                                        std::chrono::milliseconds(2500), row.signal);
        EXPECT_TRUE(run.exited) << "killed by signal " << run.signal << "; " << run.err;
        EXPECT_EQ(run.status, 128 + row.signal) << run.err;
        EXPECT_EQ(run.err.find("QStandardPaths"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace vantreo::uitest
