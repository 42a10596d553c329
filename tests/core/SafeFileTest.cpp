/*
 * Checks that the safe output replaces a file whole or leaves the earlier one and its folder as
 * they were. The first tests work on real temporary folders and devices; the fault table further
 * down hands a FaultyOps to the safe output, so that one chosen kind of system call fails while
 * the others reach the real FileOps. Results are compared as the code from CodeOf (0 when nothing
 * was thrown), the file's bytes and the folder's listing, because a leftover temporary file would
 * show up nowhere but in the listing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "SafeWriteHelpers.h"
#include "TestBytes.h"
#include "fileio/SafeFile.h"
#include "fileio/SetupFile.h"
#include "formats/Prt.h"
#include "formats/Smf.h"
#include "model/IoError.h"

namespace vantreo {
namespace {

using test::ListDir;
using test::CodeOf;
using test::ReadFile;
using test::TempDir;
using test::WriteBytes;
using test::WriteFile;

// Seventeen bytes, far shorter than the factory setup as a MIDI file, so an earlier file that was
// overwritten even in part cannot compare equal by chance. Some tests also use it as plain data to
// write.
const Bytes kOld = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'};

// The mask drops the file type bits and keeps the permission bits with setuid, setgid and sticky.
// stat follows a link, so the mode is that of the target. If stat fails, the test is marked failed
// and the zeroed struct gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(Export, WritesBothFormatsToDisk) {
    TempDir dir;
    const ParaList list = ParaRec(FxSetup::Defaults());
    Export_SMF(dir.file("a.mid"), list);
    Export_Prt(dir.file("a.prt"), list);
    EXPECT_EQ(ReadFile(dir.file("a.mid")), SmfBytes(list));
    EXPECT_EQ(ReadFile(dir.file("a.prt")), PrtBytes(list));
    // Nothing else is left in the folder.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"a.mid", "a.prt"}));
}

TEST(SafeFile, ReplacesAnExistingFileWholeAndKeepsItsPermissionBits) {
    TempDir dir;
    const std::string path = dir.file("song.mid");
    WriteFile(path, Bytes(1000, 0xAA));  // longer than what replaces it
    // Set by chmod, which the umask does not affect. 0640 also differs from the 0644 of a new file
    // under umask 022, so a mode that was not carried over is noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const Bytes fresh = {1, 2, 3};
    WriteBytes(path, fresh);
    EXPECT_EQ(ReadFile(path), fresh);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"song.mid"});
}

TEST(SafeFile, ANewFileGetsTheUsualMode) {
    TempDir dir;
    // The umask belongs to the whole process, so it is set to a known value for the write and put
    // back straight after. With 022 a file created as 0666 ends up as 0644.
    const mode_t mask = ::umask(022);
    WriteBytes(dir.file("new.prt"), kOld);
    ::umask(mask);
    EXPECT_EQ(ModeOf(dir.file("new.prt")), 0644u);
}

TEST(SafeFile, ALinkKeepsPointingAtTheFileItNames) {
    TempDir dir;
    WriteFile(dir.file("real.mid"), kOld);
    // The link's target is a relative name, which the system resolves from the folder holding the
    // link, not from the working directory.
    ASSERT_EQ(::symlink("real.mid", dir.file("link.mid").c_str()), 0);
    WriteBytes(dir.file("link.mid"), {9, 9});
    struct stat st {};
    // lstat looks at the link itself. stat would follow it and could not tell a kept link from a
    // regular file renamed over it.
    ASSERT_EQ(::lstat(dir.file("link.mid").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir.file("real.mid")), (Bytes{9, 9}));
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"link.mid", "real.mid"}));
}

TEST(SafeFile, ANameAtTheLengthLimitStillWorks) {
    // The temporary file's name is built from the target's; it must not
    // push a 255-byte name over the limit.
    TempDir dir;
    const std::string name = std::string(251, 'n') + ".mid";
    WriteBytes(dir.file(name), kOld);
    EXPECT_EQ(ReadFile(dir.file(name)), kOld);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{name});
}

TEST(SafeFile, BadNamesFailBeforeAnythingIsCreated) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    WriteFile(dir.file("plain"), kOld);
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {dir.file("missing/x.mid"), 3},  // a folder that does not exist
        {dir.file("plain/x.mid"), 3},    // a file where a folder should be
        {"", 3},
        {dir.file("folder"), 5},         // a folder chosen as the file
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeOf([&] { WriteBytes(c.path, kOld); }), c.code) << c.path;
    }
    // Checked once after all four cases: a temporary file left by one of them would still be here.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(ListDir(dir.file("folder")).empty());
    EXPECT_EQ(ReadFile(dir.file("plain")), kOld);
}

TEST(SafeFile, ADeviceIsWrittenStraightThrough) {
    // /dev/full takes no bytes, as a full disk does; /dev/null takes all.
    EXPECT_EQ(CodeOf([] { WriteBytes("/dev/full", kOld); }), 101);
    EXPECT_EQ(CodeOf([] { WriteBytes("/dev/null", kOld); }), 0);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // Had the output been renamed over the device, which root may do, /dev/null would now be a
    // regular file.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// System calls that fail on demand, each the way the system would.
class FaultyOps final : public FileOps {
public:
    // One fault is active at a time; the overrides that do not match it pass straight through to
    // FileOps.
    enum class Fault { None, OpenTemp, WriteError, WriteNothing, Fsync, Close, Rename };
    Fault fault = Fault::None;
    int err = 0;
    std::size_t room = 0;  // bytes the disk takes before a write fault
    // Counts across calls, not per call. Under a write fault each call adds at most room -
    // written, so the count never passes room and the unsigned subtraction in Write cannot wrap.
    std::size_t written = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        // Opens without O_CREAT still go through, so the fault hits the creation of a file and not
        // the opening of an existing one.
        if (fault == Fault::OpenTemp && (flags & O_CREAT)) return Fail();
        return FileOps::Open(path, flags, mode);
    }
    ssize_t Write(int fd, const void* buf, size_t n) override {
        if (fault == Fault::WriteError || fault == Fault::WriteNothing) {
            // With room 100, a first call asking for 422 bytes passes on 100 and reports 100; the
            // next call finds take at 0 and fails.
            const std::size_t take = std::min(n, room - written);
            if (take == 0) {
                // Returns 0 without touching errno, so the caller has no system error to go by;
                // the table expects this to end as code 101 rather than in an endless retry.
                if (fault == Fault::WriteNothing) return 0;
                return Fail();
            }
            n = take;  // a short write, as when the disk fills up part-way
        }
        const ssize_t r = FileOps::Write(fd, buf, n);
        if (r > 0) written += static_cast<std::size_t>(r);
        return r;
    }
    int Fsync(int fd) override { return fault == Fault::Fsync ? Fail() : FileOps::Fsync(fd); }
    int Close(int fd) override {
        // The real close comes first, so the descriptor is released even when a failure is
        // reported.
        const int r = FileOps::Close(fd);
        return fault == Fault::Close ? Fail() : r;
    }
    int Rename(const char* from, const char* to) override {
        return fault == Fault::Rename ? Fail() : FileOps::Rename(from, to);
    }

private:
    // Fails as a system call does, with -1 and the reason in errno. errno is set last, so no later
    // call here can overwrite it.
    int Fail() {
        errno = err;
        return -1;
    }
};

TEST(SafeFile, AFailureLeavesTheEarlierFileAsItWasAndNoTemporaryFile) {
    using Fault = FaultyOps::Fault;
    // err is the errno the fault raises and code the I/O code it must become: ENOSPC and EDQUOT
    // both give 101, EACCES and EPERM both give 5. room matters for the two write faults alone.
    struct Case {
        const char* what;
        Fault fault;
        int err;
        std::size_t room;
        int code;
    } cases[] = {
        {"temporary file cannot be created", Fault::OpenTemp, EACCES, 0, 5},
        {"too many open files", Fault::OpenTemp, EMFILE, 0, 4},
        {"disk full at the first byte", Fault::WriteError, ENOSPC, 0, 101},
        {"disk full part-way", Fault::WriteError, ENOSPC, 100, 101},
        {"quota exceeded part-way", Fault::WriteError, EDQUOT, 300, 101},
        {"device error part-way", Fault::WriteError, EIO, 21, 29},
        {"a write that takes fewer bytes than asked", Fault::WriteNothing, 0, 17, 101},
        {"flush to disk fails", Fault::Fsync, EIO, 0, 29},
        {"flush finds the disk full", Fault::Fsync, ENOSPC, 0, 101},
        {"close fails", Fault::Close, EIO, 0, 29},
        {"rename refused", Fault::Rename, EPERM, 0, 5},
        {"file in use", Fault::Rename, EBUSY, 0, 32},
    };
    // The list makes a 422-byte file, so the rooms of 17, 21, 100 and 300 all run out inside it.
    const ParaList list = ParaRec(FxSetup::Defaults());
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("keep.mid");
        WriteFile(path, kOld);
        FaultyOps ops;
        ops.fault = c.fault;
        ops.err = c.err;
        ops.room = c.room;
        const int code = CodeOf([&] { WriteFileSafely(path, [&](ByteSink& out) { WriteSmf(out, list); }, ops); });
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(ReadFile(path), kOld) << c.what;
        EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"keep.mid"}) << c.what;

        // The same failure on a new name leaves nothing behind.
        TempDir empty;
        FaultyOps again = ops;
        // The copy brings the count along. After a run with room 100 it stands at 100, and without
        // the reset this write would fail at its first byte instead of part-way.
        again.written = 0;
        EXPECT_EQ(CodeOf([&] { WriteBytes(empty.file("new.mid"), SmfBytes(list), again); }), c.code) << c.what;
        EXPECT_TRUE(ListDir(empty.path()).empty()) << c.what;
    }
}

TEST(SafeFile, AFailingWriterLeavesTheEarlierFile) {
    TempDir dir;
    const std::string path = dir.file("keep.prt");
    WriteFile(path, kOld);
    const int code = CodeOf([&] {
        // Here the callback itself fails after handing over some bytes. Its IoError has to come
        // out of WriteFileSafely with its code intact, and the ten bytes must not reach the
        // target.
        WriteFileSafely(path, [](ByteSink& out) {
            out.Write(Bytes(10, 1));
            throw IoError(iocode::DiskFull);
        });
    });
    EXPECT_EQ(code, 101);
    EXPECT_EQ(ReadFile(path), kOld);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"keep.prt"});
}

}  // namespace
}  // namespace vantreo
