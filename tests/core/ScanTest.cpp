// Gathering the setups of a folder of songs and setup files: every file of
// the three kinds below it is read as Opening reads it, in the same order
// every time, and nothing in the folder (a FIFO, a link that goes round, a
// file too large, a folder that cannot be read) stops or stalls the scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "TestBytes.h"
#include "fileio/Scan.h"
#include "formats/FileFormats.h"
#include "formats/Reader.h"
#include "model/ParaList.h"

namespace vantreo {
namespace {

using test::TempDir;
using test::WriteFile;

FxSetup Named(const char* name, int place) {
    FxSetup s = FxSetup::Defaults();
    s.name = name;
    s.cfg[Place] = static_cast<std::int16_t>(place);
    return s;
}

// Each item as a line: the path below the folder, then the setup's name and
// placement, or "!" and why not ("!folder" for a folder).
std::vector<std::string> Scan(const std::string& folder, std::optional<std::string>* error = nullptr) {
    std::vector<std::string> items;
    const std::optional<std::string> refused = ScanFolder(folder, [&](const ScanItem& item) {
        std::string line = item.path.substr(std::min(item.path.size(), folder.size()));
        if (!line.empty() && line[0] == '/') line.erase(0, 1);
        if (item.setup) {
            line += " = " + item.setup->setup.name + " " + std::to_string(item.setup->setup.cfg[Place]);
        } else {
            line += std::string(item.folder ? " !folder " : " ! ") + item.why;
        }
        items.push_back(line);
        return true;
    });
    if (error) *error = refused;
    return items;
}

TEST(ScanFolder, GathersEverySetupBelowTheFolderAndSaysWhyOfTheRest) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("a/sub"));
    fs::create_directories(dir.file("b"));
    fs::create_directories(dir.file("c.mid"));  // a folder, whatever its name
    WriteFile(dir.file("a/one.mid"), SmfBytes(ParaRec(Named("One", 1))));
    WriteFile(dir.file("a/sub/two.SYX"), SyxBytes(ParaRec(Named("Two", 2))));
    WriteFile(dir.file("b/three.Prt"), PrtBytes(ParaRec(Named("Three", 3))));
    WriteFile(dir.file("c.mid/four.mid"), SmfBytes(ParaRec(Named("Four", 0))));
    WriteFile(dir.file("b/notes.txt"), SmfBytes(ParaRec(Named("Txt", 0))));  // not one of the three kinds
    WriteFile(dir.file("b/text.mid"), {'h', 'e', 'l', 'l', 'o'});
    WriteFile(dir.file("b/big.mid"), SmfBytes(ParaRec(Named("Big", 0))));
    fs::resize_file(dir.file("b/big.mid"), kMaxReadSize + 1);
    std::vector<std::string> want = {
        "a/one.mid = One 1",
        "a/sub/two.SYX = Two 2",
        "b/big.mid ! ファイルが大きすぎます (16 MiB まで)",
        "b/text.mid ! MIDI ファイル (.mid)、PRT ファイル (.prt)、SysEx ファイル (.syx) のどれでもありません",
        "b/three.Prt = Three 3",
        "c.mid/four.mid = Four 0",
    };
#ifndef _WIN32
    // A FIFO nobody writes to is turned away at once (a scan that opened it
    // to read would wait here for ever); a link back to a folder being
    // scanned, and one to itself, are named and not gone round; a link to a
    // file counts as the file, one to nothing as a file not found.
    ASSERT_EQ(::mkfifo(dir.file("b/pipe.mid").c_str(), 0600), 0);
    fs::create_directory_symlink("..", dir.file("a/sub/up"));
    fs::create_symlink("self", dir.file("b/self"));
    fs::create_symlink("missing.syx", dir.file("b/gone.syx"));
    fs::create_symlink("../a/one.mid", dir.file("b/linked.mid"));
    want = {
        "a/one.mid = One 1",
        "a/sub/two.SYX = Two 2",
        "a/sub/up !folder フォルダのリンクが輪になっています",
        "b/big.mid ! ファイルが大きすぎます (16 MiB まで)",
        "b/gone.syx ! ファイルが見つかりません",
        "b/linked.mid = One 1",
        "b/pipe.mid ! 通常のファイルではありません (FIFO やデバイスからは読み込みません)",
        "b/self !folder フォルダのリンクが輪になっています",
        "b/text.mid ! MIDI ファイル (.mid)、PRT ファイル (.prt)、SysEx ファイル (.syx) のどれでもありません",
        "b/three.Prt = Three 3",
        "c.mid/four.mid = Four 0",
    };
#endif
    std::optional<std::string> error;
    EXPECT_EQ(Scan(dir.path(), &error), want);
    EXPECT_FALSE(error) << *error;
    // The same folder given with a separator at its end: the same items.
    EXPECT_EQ(Scan(dir.path() + "/"), want);
}

TEST(ScanFolder, EndsWhereTheCallerSaysAndRefusesWhatIsNoFolder) {
    TempDir dir;
    for (const char* name : {"1.mid", "2.mid", "3.mid"}) WriteFile(dir.file(name), SmfBytes(ParaRec(FxSetup::Defaults())));
    int seen = 0;
    EXPECT_FALSE(ScanFolder(dir.path(), [&](const ScanItem&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);

    const struct {
        const char* name;
        std::string folder;
        const char* why;
    } rows[] = {
        {"a folder that is not there", dir.file("nothing"), "フォルダが見つかりません"},
        {"a file given as the folder", dir.file("1.mid"), "フォルダではありません"},
    };
    for (const auto& row : rows) {
        std::optional<std::string> error;
        EXPECT_TRUE(Scan(row.folder, &error).empty()) << row.name;
        EXPECT_EQ(error.value_or("(none)"), row.why) << row.name;
    }

#ifndef _WIN32
    // Only as a user that permissions hold (the unprivileged run).
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir.file("locked"));
        WriteFile(dir.file("locked/4.mid"), SmfBytes(ParaRec(FxSetup::Defaults())));
        ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0), 0);
        std::vector<std::string> items = Scan(dir.path());
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[3], "locked !folder フォルダへのアクセスが拒否されました");
        std::optional<std::string> error;
        EXPECT_TRUE(Scan(dir.file("locked"), &error).empty());
        EXPECT_EQ(error.value_or("(none)"), "フォルダへのアクセスが拒否されました");
        ::chmod(dir.file("locked").c_str(), 0700);
    }
#endif
}

TEST(ScanFolder, ReadsTheNamesOfTheThreeKindsInAnyCase) {
    const struct {
        const char* name;
        bool scanned;
    } rows[] = {
        {"song.mid", true}, {"SONG.MID", true}, {"a.Prt", true}, {"x.syx", true}, {"a.b.SyX", true},
        {".mid", false},    {"mid", false},     {"song.midi", false}, {"song.mid.bak", false}, {"song_mid", false},
        {"song.", false},   {"", false},
    };
    for (const auto& row : rows) EXPECT_EQ(IsScannedName(row.name), row.scanned) << '"' << row.name << '"';
}

}  // namespace
}  // namespace vantreo
