// Targets and conditions a careful user would not choose but a careless or
// hostile one might: a pipe nobody reads, a signal in the middle of an export,
// a file-size limit, a link to a file that does not exist yet, a name full of
// control characters, an owner we may not give the file to. Where the machine
// allows, each is reached for real: a FIFO, a signal sent to a child process
// that is part-way through an export, setrlimit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "SafeWriteHelpers.h"
#include "TestBytes.h"
#include "fileio/SafeFile.h"
#include "fileio/SetupFile.h"
#include "formats/Smf.h"
#include "model/IoError.h"

namespace vantreo {
namespace {

using test::CodeOf;
using test::ReadFile;
using test::TempDir;
using test::WriteBytes;
using test::WriteFile;

const Bytes kOld(300, 0x55);

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Ends the test binary rather than letting a test that blocks hang the run.
struct Watchdog {
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
};

// ------------------------------------------------------------------ FIFOs

TEST(HostileTarget, AFifoWithoutAReaderFailsAtOnce) {
    Watchdog dog(20);
    TempDir dir;
    const std::string fifo = dir.file("pipe.mid");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CodeOf([&] { Export_SMF(fifo, ParaRec(FxSetup::Defaults())); }), iocode::PipeNotConnected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(IoErrorText(iocode::PipeNotConnected), "I/O エラー (233)");
    // The FIFO is still a FIFO, and nothing was left beside it.
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pipe.mid"});
}

TEST(HostileTarget, AFifoWithAReaderGetsEveryByteEvenPastThePipeBuffer) {
    Watchdog dog(20);
    TempDir dir;
    const std::string fifo = dir.file("pipe.prt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The reader is there before the export opens the pipe. It reads slowly,
    // so that the writer fills the pipe and has to wait: a descriptor left
    // non-blocking would fail there with EAGAIN.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Bytes sent(300 * 1024);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
    Bytes got;
    std::thread drain([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char buf[4096];
        for (;;) {
            pollfd p{reader, POLLIN, 0};
            ::poll(&p, 1, 1000);
            const ssize_t n = ::read(reader, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
            if (n == 0 && got.size() >= sent.size()) break;
            if (n == 0 && (p.revents & POLLHUP)) break;
        }
    });
    const int code = CodeOf([&] { WriteBytes(fifo, sent); });
    drain.join();
    ::close(reader);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pipe.prt"});
}

// ---------------------------------------------------------------- signals

// Runs f in a forked child and returns how the child ended.
int ChildStatus(const std::function<int()>& f, const std::function<void(pid_t)>& parent = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(f());
    if (parent) parent(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Writes the first bytes, tells the test over a pipe that the export is
// under way, then waits there for the signal.
class PausingOps final : public FileOps {
public:
    explicit PausingOps(int ready) : ready_(ready) {}
    ssize_t Write(int fd, const void* buf, size_t n) override {
        const ssize_t r = FileOps::Write(fd, buf, n / 2);
        const char c = 'w';
        if (::write(ready_, &c, 1) == 1) {
            for (;;) ::pause();
        }
        return r;
    }

private:
    int ready_;
};

TEST(HostileTarget, ASignalMidExportRemovesTheTemporaryFileAndEndsTheProgramByThatSignal) {
    struct Case {
        int sig;
        bool replace;  // an earlier file is there
    } cases[] = {
        {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.replace ? ", replacing a file" : ", new file"));
        Watchdog dog(20);
        TempDir dir;
        const std::string path = dir.file("song.mid");
        if (c.replace) WriteFile(path, kOld);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string seen;
        const int status = ChildStatus(
            [&] {
                ::close(fds[0]);
                InstallExportSignalHandling();
                PausingOps ops(fds[1]);
                WriteFileSafely(path, [](ByteSink& out) { out.Write(SmfBytes(ParaRec(FxSetup::Defaults()))); }, ops);
                return 0;
            },
            [&](pid_t pid) {
                ::close(fds[1]);
                char ch = 0;
                if (::read(fds[0], &ch, 1) == 1) {
                    // The temporary file is there while the export waits.
                    seen = dir.Entries().size() == (c.replace ? 2u : 1u) ? "temporary file present" : "no file";
                }
                ::kill(pid, c.sig);
                ::close(fds[0]);
            });
        EXPECT_EQ(seen, "temporary file present");
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.sig);
        if (c.replace) {
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"song.mid"});
            EXPECT_EQ(ReadFile(path), kOld);
        } else {
            EXPECT_TRUE(dir.Entries().empty()) << dir.Entries().front();
        }
    }
}

TEST(HostileTarget, ASignalIgnoredAtStartStaysIgnoredAndSigxfszIsIgnored) {
    const int status = ChildStatus([] {
        ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
        InstallExportSignalHandling();
        struct sigaction hup {}, term {}, xfsz {};
        ::sigaction(SIGHUP, nullptr, &hup);
        ::sigaction(SIGTERM, nullptr, &term);
        ::sigaction(SIGXFSZ, nullptr, &xfsz);
        int result = 0;
        if (hup.sa_handler != SIG_IGN) result |= 1;
        if (term.sa_handler == SIG_DFL || term.sa_handler == SIG_IGN) result |= 2;
        if (xfsz.sa_handler != SIG_IGN) result |= 4;
        return result;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: SIGHUP no longer ignored, 2: SIGTERM has no handler, 4: SIGXFSZ not ignored";
}

TEST(HostileTarget, AFileSizeLimitIsADiskFullErrorThatKeepsTheEarlierFile) {
    // ulimit -f: 0 blocks, and one block of 512 bytes (the file is 422 bytes
    // long, so a 100-byte limit stops it part-way).
    for (const rlim_t limit : {rlim_t{0}, rlim_t{100}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        TempDir dir;
        const std::string path = dir.file("keep.mid");
        WriteFile(path, kOld);
        const int status = ChildStatus([&] {
            InstallExportSignalHandling();
            const rlimit rl{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
            const int replace = CodeOf([&] { Export_SMF(path, ParaRec(FxSetup::Defaults())); });
            const int fresh = CodeOf([&] { Export_SMF(dir.file("new.mid"), ParaRec(FxSetup::Defaults())); });
            return replace == 101 && fresh == 101 ? 0 : 1;
        });
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "both exports should fail with 101";
        EXPECT_EQ(ReadFile(path), kOld);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.mid"});
    }
}

// ---------------------------------------------------------- dangling links

TEST(HostileTarget, ADanglingLinkCreatesTheFileItNamesAndStaysALink) {
    struct Case {
        const char* what;
        std::string link;      // the link's text; "@" stands for the folder
        const char* created;   // the file that must appear, relative to the folder
    } cases[] = {
        {"relative, in a subfolder", "sub/new.mid", "sub/new.mid"},
        {"absolute", "@/sub/abs.mid", "sub/abs.mid"},
        {"relative with ..", "sub/../up.mid", "up.mid"},
        {"to another dangling link", "second", "sub/end.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
        ASSERT_EQ(::symlink("sub/end.mid", dir.file("second").c_str()), 0);
        std::string text = c.link;
        if (text[0] == '@') text = dir.path() + text.substr(1);
        ASSERT_EQ(::symlink(text.c_str(), dir.file("link.mid").c_str()), 0);

        EXPECT_EQ(CodeOf([&] { WriteBytes(dir.file("link.mid"), kOld); }), 0);
        EXPECT_EQ(ReadFile(dir.file(c.created)), kOld);
        struct stat st {};
        ASSERT_EQ(::lstat(dir.file("link.mid").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        char back[4096] = {};
        ASSERT_GT(::readlink(dir.file("link.mid").c_str(), back, sizeof back - 1), 0);
        EXPECT_EQ(std::string(back), text) << "the link still says where it did";
        // A second export replaces the file through the same link.
        EXPECT_EQ(CodeOf([&] { WriteBytes(dir.file("link.mid"), {1, 2}); }), 0);
        EXPECT_EQ(ReadFile(dir.file(c.created)), (Bytes{1, 2}));
    }
}

TEST(HostileTarget, ALinkIntoAMissingFolderOrInACircleCreatesNothing) {
    TempDir dir;
    ASSERT_EQ(::symlink("nowhere/x.mid", dir.file("lost.mid").c_str()), 0);
    ASSERT_EQ(::symlink("b.mid", dir.file("a.mid").c_str()), 0);
    ASSERT_EQ(::symlink("a.mid", dir.file("b.mid").c_str()), 0);
    EXPECT_EQ(CodeOf([&] { WriteBytes(dir.file("lost.mid"), kOld); }), iocode::PathNotFound);
    EXPECT_NE(CodeOf([&] { WriteBytes(dir.file("a.mid"), kOld); }), 0);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.mid", "b.mid", "lost.mid"}));
}

// ------------------------------------------------------- owner and mode

// fchown and fchmod answering as the system would for a user who is not
// root: giving the file away is refused, and maybe the group as well.
class OwnerOps final : public FileOps {
public:
    int chownFailures = 0;  // how many fchown calls fail with chownErr
    int chownErr = EPERM;
    int chmodErr = 0;
    int chownCalls = 0;
    mode_t chmodMode = 0;

    int Fchown(int fd, uid_t uid, gid_t gid) override {
        if (chownCalls++ < chownFailures) {
            errno = chownErr;
            return -1;
        }
        return FileOps::Fchown(fd, uid, gid);
    }
    int Fchmod(int fd, mode_t mode) override {
        chmodMode = mode;
        if (chmodErr != 0) {
            errno = chmodErr;
            return -1;
        }
        return FileOps::Fchmod(fd, mode);
    }
};

TEST(HostileTarget, OwnerAndModeFailuresAsAUserExpectsThem) {
    struct Case {
        const char* what;
        mode_t oldMode;
        int chownFailures;
        int chownErr;
        int chmodErr;
        int code;
        mode_t newMode;  // when the export works
    } cases[] = {
        {"owner and group kept", 02664, 0, 0, 0, 0, 02664},
        {"owner refused, group kept", 04664, 1, EPERM, 0, 0, 0664},
        {"owner and group refused: the group's rights go", 02664, 2, EPERM, 0, 0, 0604},
        {"fchown fails for another reason", 0644, 1, EIO, 0, iocode::WriteFault, 0},
        {"fchmod fails", 0600, 0, 0, EPERM, iocode::AccessDenied, 0},
        {"fchmod finds a read-only disk", 0600, 0, 0, EROFS, iocode::AccessDenied, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("shared.mid");
        WriteFile(path, kOld);
        ASSERT_EQ(::chmod(path.c_str(), c.oldMode), 0);
        OwnerOps ops;
        ops.chownFailures = c.chownFailures;
        ops.chownErr = c.chownErr;
        ops.chmodErr = c.chmodErr;
        EXPECT_EQ(CodeOf([&] { WriteBytes(path, {7, 7, 7}, ops); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(ReadFile(path), (Bytes{7, 7, 7}));
            EXPECT_EQ(ModeOf(path), c.newMode);
        } else {
            EXPECT_EQ(ReadFile(path), kOld);
            EXPECT_EQ(ModeOf(path), c.oldMode);
        }
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"shared.mid"});
    }
}

TEST(HostileTarget, AnotherUsersFileWritableByAllBecomesOursWithoutItsGroupsRights) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.file("open.mid");
    WriteFile(path, kOld);
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const int status = ChildStatus([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 99;
        return CodeOf([&] { Export_SMF(path, ParaRec(FxSetup::Defaults())); });
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0606u) << "root's group had rights on the old file; nobody's gets none";
    EXPECT_EQ(ReadFile(path).size(), 422u);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"open.mid"});
}

// ---------------------------------------------------------- names shown

TEST(HostileTarget, NamesInMessagesShowControlCharactersEscaped) {
    struct Case {
        std::string name;
        std::string shown;
    } cases[] = {
        {"/home/a/song.mid", "/home/a/song.mid"},
        {"リバーブ.mid", "リバーブ.mid"},
        {"a\nb", "a\\nb"},
        {"\x1b[31mred\x1b[0m.mid", "\\x1b[31mred\\x1b[0m.mid"},
        {"tab\there\r", "tab\\there\\r"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b" "2J", "csi\\u009b2J"},    // C1 control character in UTF-8
        {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9"},  // bytes that are no UTF-8
        {"back\\slash", "back\\\\slash"},          // so that "\\n" cannot pass for a line break
        {"bell\a\b\v\f", "bell\\a\\b\\v\\f"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownName(c.name), c.shown) << test::ToHex(Bytes(c.name.begin(), c.name.end()));
}

TEST(HostileTarget, PipeErrorsHaveCodesOfTheirOwn) {
    EXPECT_EQ(IoCodeFromErrno(ENXIO), iocode::PipeNotConnected);
    // EPIPE is errno 32, which as a code would say "file in use".
    EXPECT_EQ(IoCodeFromErrno(EPIPE), iocode::PipeClosing);
    EXPECT_EQ(ErrorBoxText(IoErrorText(iocode::PipeClosing)), "I/O エラー (232)");
}

}  // namespace
}  // namespace vantreo
