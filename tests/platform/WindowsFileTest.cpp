// The Windows safe write against a real file system: the codes a user sees
// for a file another program holds, a read-only file and a missing folder,
// and the promise that a failed save leaves the earlier file byte for byte
// and no temporary file behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestBytes.h"
#include "platform/Platform.h"
#include "model/IoError.h"
#include "fileio/SafeFile.h"

namespace vantreo {
namespace {

using test::TempDir;

const std::vector<std::uint8_t> kOld = {'o', 'l', 'd', 0x00, 0xFF, '\r', '\n'};
const std::vector<std::uint8_t> kNew = {'n', 'e', 'w', 0x0A, 0x1A, 0x00, 0x0D};

std::wstring Wide(const std::string& utf8) { return platform::PathFromUtf8(utf8).wstring(); }

void WriteNew(const std::string& path) {
    WriteFileSafely(path, [](ByteSink& sink) { sink.Write(kNew); });
}

// The code a save fails with, or 0.
int SaveCode(const std::string& path) {
    try {
        WriteNew(path);
    } catch (const IoError& e) {
        return e.code();
    }
    return 0;
}

// A handle on a file, closed at the end of the scope.
struct Held {
    HANDLE h;
    explicit Held(HANDLE handle) : h(handle) {}
    ~Held() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

TEST(WindowsSafeWrite, ReplacesAnExistingFileAndWritesANewOneExactly) {
    TempDir dir;
    test::WriteFile(dir.file("a.mid"), kOld);
    WriteNew(dir.file("a.mid"));
    WriteNew(dir.file("効果.mid"));
    // Binary: no \r added before \n, nothing stops at 1Ah.
    EXPECT_EQ(test::ReadFile(dir.file("a.mid")), kNew);
    EXPECT_EQ(test::ReadFile(dir.file("効果.mid")), kNew);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.mid", "効果.mid"}));
}

TEST(WindowsSafeWrite, AReplacedFileKeepsItsAttributes) {
    TempDir dir;
    const std::string f = dir.file("hidden.prt");
    test::WriteFile(f, kOld);
    ASSERT_TRUE(SetFileAttributesW(Wide(f).c_str(), FILE_ATTRIBUTE_HIDDEN));
    WriteNew(f);
    EXPECT_EQ(test::ReadFile(f), kNew);
    const DWORD attrs = GetFileAttributesW(Wide(f).c_str());
    ASSERT_NE(attrs, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attrs & FILE_ATTRIBUTE_HIDDEN) << std::hex << attrs;
}

// Each failure gives its code, leaves what was there as it was, and leaves
// no temporary file.
TEST(WindowsSafeWrite, RealFailuresGiveTheirCodesAndKeepTheEarlierFile) {
    TempDir dir;
    struct Row {
        const char* what;
        std::string path;
        int code;
    };

    // Held open by another program without sharing: a sharing violation.
    const std::string held = dir.file("held.mid");
    test::WriteFile(held, kOld);
    Held holder(CreateFileW(Wide(held).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(holder.h, INVALID_HANDLE_VALUE);

    // Read-only: access denied.
    const std::string readOnly = dir.file("読み取り専用.mid");
    test::WriteFile(readOnly, kOld);
    ASSERT_TRUE(SetFileAttributesW(Wide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));

    const Row rows[] = {
        {"held open without sharing", held, 32},
        {"read-only", readOnly, 5},
        {"missing folder", dir.file("no-folder/a.mid"), 3},
        {"a folder", dir.path(), 5},
        {"a name Windows refuses", dir.file("a<b>.mid"), 3},
        {"empty name", "", 3},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SaveCode(row.path), row.code) << row.what;
    }
    CloseHandle(holder.h);
    holder.h = INVALID_HANDLE_VALUE;
    EXPECT_EQ(test::ReadFile(held), kOld);
    SetFileAttributesW(Wide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(test::ReadFile(readOnly), kOld);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"held.mid", "読み取り専用.mid"}));
}

TEST(WindowsSafeWrite, AFailureWhileWritingKeepsTheEarlierFileByteForByte) {
    TempDir dir;
    const std::string f = dir.file("song.mid");
    test::WriteFile(f, kOld);
    // A full disk halfway: what the sink throws ends the save.
    try {
        WriteFileSafely(f, [](ByteSink& sink) {
            sink.Write(kNew);
            throw IoError(iocode::DiskFull);
        });
        ADD_FAILURE() << "the save went through";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), iocode::DiskFull);
    }
    EXPECT_EQ(test::ReadFile(f), kOld);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"song.mid"});
}

TEST(WindowsSafeWrite, ReadingAFileHeldWithoutSharingIsASharingViolation) {
    TempDir dir;
    const std::string f = dir.file("曲.mid");
    test::WriteFile(f, kOld);
    Held holder(
        CreateFileW(Wide(f).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(holder.h, INVALID_HANDLE_VALUE);
    errno = 0;
    EXPECT_EQ(platform::OpenForReading(f), -1);
    EXPECT_EQ(IoCodeFromErrno(errno), iocode::SharingViolation);
}

// Ctrl+C in the middle of an export: the console control handler removes
// the temporary file, and the export does not put it in place after all.
// (After that this process makes no more exports: CTest runs each test in
// a process of its own.)
TEST(WindowsSafeWrite, CtrlCRemovesTheTemporaryFile) {
    // A console of our own to send the event in: the one the test runner
    // gave (if any) may not take control events. Our output goes to the
    // standard handles, which stay as they are.
    FreeConsole();
    if (!AllocConsole()) GTEST_SKIP() << "no console to send Ctrl+C in (AllocConsole failed: " << GetLastError() << ")";
    // Ours runs after the export's handler and keeps the test process alive.
    static std::atomic<int> seen{0};
    const auto keepAlive = [](DWORD event) -> BOOL {
        if (event != CTRL_C_EVENT) return FALSE;
        seen.fetch_add(1);
        return TRUE;
    };
    ASSERT_TRUE(SetConsoleCtrlHandler(keepAlive, TRUE));
    InstallExportSignalHandling();
    SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl+C not ignored

    TempDir dir;
    const std::string f = dir.file("song.mid");
    bool sent = true;
    int code = 0;
    try {
        WriteFileSafely(f, [&](ByteSink& sink) {
            sink.Write(kNew);
            ASSERT_EQ(dir.Entries().size(), 1u);  // the temporary file
            if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
                sent = false;
                return;
            }
            // The handler runs on a thread of its own: wait for it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (seen.load() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    } catch (const IoError& e) {
        code = e.code();
    }
    SetConsoleCtrlHandler(keepAlive, FALSE);
    if (!sent) GTEST_SKIP() << "GenerateConsoleCtrlEvent failed here (" << GetLastError() << ")";
    ASSERT_EQ(seen.load(), 1) << "the Ctrl+C event never arrived";
    EXPECT_NE(code, 0) << "the export went on after Ctrl+C";
    EXPECT_TRUE(dir.Entries().empty()) << dir.Entries().front();
}

}  // namespace
}  // namespace vantreo
