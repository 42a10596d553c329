// Failures reached for real: a full disk, a read-only mount, a user who may
// not write. Each case runs in a child process, so that its mounts live in a
// mount namespace of its own and vanish with it, and so that dropping root
// does not touch the test runner. The child answers with one line of text.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "TestBytes.h"
#include "fileio/SetupFile.h"
#include "fileio/SongFile.h"
#include "formats/Smf.h"
#include "formats/Song.h"
#include "model/IoError.h"

namespace vantreo {
namespace {

using test::ListDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kNobody = 65534;
const Bytes kOld(300, 0x55);

// Runs f in a child and returns what it returned, or "crashed".
std::string InChild(const std::function<std::string()>& f) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer;
        try {
            answer = f();
        } catch (const std::exception& e) {
            answer = std::string("exception: ") + e.what();
        }
        const ssize_t n = ::write(fds[1], answer.data(), answer.size());
        ::_exit(n == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) answer.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? answer : "crashed";
}

// An export of the factory setup: "code N" (0 when it worked).
std::string ExportCode(const std::string& path) {
    try {
        Export_SMF(path, ParaRec(FxSetup::Defaults()));
    } catch (const IoError& e) {
        return "code " + std::to_string(e.code());
    }
    return "code 0";
}

std::string Listing(const std::string& dir) {
    std::string s;
    for (const auto& name : ListDir(dir)) s += " " + name;
    return "files:" + s;
}

std::string Contents(const std::string& path) {
    const Bytes b = ReadFile(path);
    if (b == kOld) return "old";
    if (b == SmfBytes(ParaRec(FxSetup::Defaults()))) return "new";
    return "other (" + std::to_string(b.size()) + " bytes)";
}

// A private tmpfs at `where`, seen by this child alone.
bool PrivateTmpfs(const std::string& where, const char* options) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
}

// Skips the calling test, with one line of reason, unless we run as root.
// A macro rather than a function: GTEST_SKIP() returns from the function it
// is written in, and only a return from the test body ends the test.
#define SKIP_UNLESS_ROOT(why)                                                           \
    do {                                                                                \
        if (::geteuid() != 0)                                                           \
            GTEST_SKIP() << "needs root to " << (why) << "; run as root to include it"; \
    } while (0)

TEST(RealFailure, FullDiskKeepsTheEarlierFile) {
    SKIP_UNLESS_ROOT("mount a small private tmpfs");
    TempDir dir;
    const std::string answer = InChild([&]() -> std::string {
        // One page of room, and the earlier file already takes it.
        if (!PrivateTmpfs(dir.path(), "size=4k")) return "skip";
        WriteFile(dir.file("keep.mid"), kOld);
        const std::string replace = ExportCode(dir.file("keep.mid"));
        const std::string fresh = ExportCode(dir.file("new.mid"));
        return replace + ", " + fresh + ", " + Contents(dir.file("keep.mid")) + ", " + Listing(dir.path());
    });
    if (answer == "skip") GTEST_SKIP() << "cannot mount a tmpfs here, even as root";
    EXPECT_EQ(answer, "code 101, code 101, old, files: keep.mid");
}

// Writing into a song on a full disk: the song stays whole.
TEST(RealFailure, FullDiskKeepsTheSongWrittenInto) {
    SKIP_UNLESS_ROOT("mount a small private tmpfs");
    TempDir dir;
    const Bytes song = test::Hex(
        "4D546864 00000006 0000 0001 0060 4D54726B 0000000F"
        "00 C000  8C00 903C64  60 3C00  00 FF2F00");
    const std::string answer = InChild([&]() -> std::string {
        if (!PrivateTmpfs(dir.path(), "size=4k")) return "skip";
        WriteFile(dir.file("song.mid"), song);
        std::string code;
        try {
            const SongResult r = Export_Song(dir.file("song.mid"), "", ParaRec(FxSetup::Defaults()));
            code = r ? "code 0" : "refused: " + r.error.message;
        } catch (const IoError& e) {
            code = "code " + std::to_string(e.code());
        }
        return code + ", " + (ReadFile(dir.file("song.mid")) == song ? "song kept" : "song changed") + ", " +
               Listing(dir.path());
    });
    if (answer == "skip") GTEST_SKIP() << "cannot mount a tmpfs here, even as root";
    EXPECT_EQ(answer, "code 101, song kept, files: song.mid");
}

TEST(RealFailure, ReadOnlyMountRefusesWithAccessDenied) {
    SKIP_UNLESS_ROOT("mount a read-only private tmpfs");
    TempDir dir;
    const std::string answer = InChild([&]() -> std::string {
        if (!PrivateTmpfs(dir.path(), "size=64k")) return "skip";
        WriteFile(dir.file("keep.mid"), kOld);
        if (::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return "skip";
        const std::string replace = ExportCode(dir.file("keep.mid"));
        const std::string fresh = ExportCode(dir.file("new.mid"));
        return replace + ", " + fresh + ", " + Contents(dir.file("keep.mid")) + ", " + Listing(dir.path());
    });
    if (answer == "skip") GTEST_SKIP() << "cannot mount a tmpfs here, even as root";
    EXPECT_EQ(answer, "code 5, code 5, old, files: keep.mid");
}

TEST(RealFailure, UnprivilegedUserMayNotReplaceWhatTheyMayNotWrite) {
    SKIP_UNLESS_ROOT("hand files to the user nobody and switch to it");
    TempDir dir;  // root's, mode 0700 at first
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string open = dir.file("open");        // nobody may write here
    const std::string closed = dir.file("closed");    // but not here
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
    ASSERT_EQ(::chown(open.c_str(), kNobody, kNobody), 0);
    WriteFile(open + "/readonly.mid", kOld);
    ASSERT_EQ(::chown((open + "/readonly.mid").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod((open + "/readonly.mid").c_str(), 0444), 0);
    WriteFile(open + "/writable.mid", kOld);
    ASSERT_EQ(::chown((open + "/writable.mid").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod((open + "/writable.mid").c_str(), 0640), 0);

    // A file nobody may write, in a folder nobody may not: the temporary file
    // has nowhere to go, so the export is refused rather than rewriting the
    // file in place (where a failure would lose it).
    WriteFile(closed + "/mine.mid", kOld);
    ASSERT_EQ(::chown((closed + "/mine.mid").c_str(), kNobody, kNobody), 0);

    const std::string answer = InChild([&]() -> std::string {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return "cannot become nobody";
        return ExportCode(open + "/readonly.mid") + ", " + ExportCode(closed + "/new.mid") + ", " +
               ExportCode(closed + "/mine.mid") + ", " + ExportCode(open + "/writable.mid");
    });
    EXPECT_EQ(answer, "code 5, code 5, code 5, code 0");
    EXPECT_EQ(Contents(closed + "/mine.mid"), "old");
    // The read-only file is untouched; the writable one was replaced and kept
    // its owner and permission bits.
    EXPECT_EQ(Contents(open + "/readonly.mid"), "old");
    EXPECT_EQ(Contents(open + "/writable.mid"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((open + "/writable.mid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(Listing(open), "files: readonly.mid writable.mid");
    EXPECT_EQ(Listing(closed), "files: mine.mid");
}

}  // namespace
}  // namespace vantreo
