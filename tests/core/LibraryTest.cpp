// The library of setups on disk: a folder of .syx files named after their
// setups, listed from the folder, saved into without ever replacing a file
// (two savers at once included), and filled from a folder of songs without
// taking a setup twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "TestBytes.h"
#include "fileio/Library.h"
#include "formats/FileFormats.h"
#include "model/IoError.h"
#include "model/NameRule.h"
#include "model/ParaList.h"

namespace vantreo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

FxSetup Named(const char* name, int fx1Type = 1) {
    FxSetup s = FxSetup::Defaults();
    s.name = name;
    s.cfg[Fx1Type] = static_cast<std::int16_t>(fx1Type);
    return s;
}

TEST(LibraryFileStem, TakesWhatLinuxAndWindowsBothTake) {
    const struct {
        const char* name;
        const char* stem;
    } rows[] = {
        {"Rev/Cho", "Rev_Cho"},     {"a:b*c?", "a_b_c_"},   {"<|\\\">", "_____"},  {"a\tb", "a_b"},
        {"  Hall  ", "Hall"},       {"Hall...", "Hall"},    {"", "名前なし"},      {"   ", "名前なし"},
        {"..", "名前なし"},         {"con", "con_"},        {"NUL ", "NUL_"},      {"COM1", "COM1_"},
        {"lpt9.x", "lpt9_.x"},      {"COM0", "COM0"},       {"CONSOLE", "CONSOLE"}, {"AUX.", "AUX_"},
        {"リバーブ", "リバーブ"},   {".Hall", ".Hall"},
    };
    for (const auto& row : rows) EXPECT_EQ(LibraryFileStem(row.name), row.stem) << '"' << row.name << '"';
}

TEST(Library, SavesUnderTheSetupsNameWithoutReplacingAndListsWhatTheFolderHolds) {
    TempDir dir;
    const std::string lib = dir.file("Documents/Vantreo");  // made when first needed
    LibraryListing listing;
    EXPECT_FALSE(ListLibrary(lib, listing)) << "a library not made yet is an empty one";
    EXPECT_TRUE(listing.entries.empty());

    const FxSetup a = Named("Rev/Cho", 1);
    const FxSetup b = Named("Rev/Cho", 2);
    const FxSetup c = Named("Dly", 13);
    EXPECT_EQ(SaveToLibrary(lib, a), lib + "/Rev_Cho.syx");
    EXPECT_EQ(SaveToLibrary(lib, b), lib + "/Rev_Cho (2).syx");
    EXPECT_EQ(SaveToLibrary(lib + "/", c), lib + "/Dly.syx");
    // Exactly the bytes of the .syx export.
    EXPECT_EQ(ReadFile(lib + "/Rev_Cho (2).syx"), SyxBytes(ParaRec(b)));
    // What other programs leave there: a file that holds no setup is named,
    // files of other kinds are not the library's.
    WriteFile(lib + "/cut.SYX", {0xF0, 0x42, 0x30});
    WriteFile(lib + "/song.mid", SmfBytes(ParaRec(a)));

    ASSERT_FALSE(ListLibrary(lib, listing));
    std::vector<std::string> files;
    for (const LibraryEntry& e : listing.entries) files.push_back(e.file);
    EXPECT_EQ(files, (std::vector<std::string>{"Dly.syx", "Rev_Cho (2).syx", "Rev_Cho.syx"}));
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[0].setup, c);
    EXPECT_EQ(listing.entries[1].setup, b);
    EXPECT_EQ(listing.entries[2].path, lib + "/Rev_Cho.syx");
    ASSERT_EQ(listing.unusable.size(), 1u);
    EXPECT_EQ(listing.unusable[0].path, lib + "/cut.SYX");
    EXPECT_FALSE(listing.unusable[0].why.empty());
}

// Two windows saving setups of one name at once: each save gets a name of
// its own, and no file is replaced or left half written. Without a name
// taken in one step, most runs lose files here.
TEST(Library, TwoSaversOfOneNameAtOnceKeepEveryFile) {
    TempDir dir;
    const std::string lib = dir.file("lib");
    constexpr int kEach = 25;
    std::vector<std::string> saved[2];
    std::string thrown[2];  // what a save threw, said here rather than ending the program
    std::thread t[2];
    for (int w = 0; w < 2; ++w) {
        t[w] = std::thread([&, w] {
            try {
                for (int i = 0; i < kEach; ++i)
                    saved[w].push_back(SaveToLibrary(lib, Named("Same", (w * kEach + i) % 48)));
            } catch (const std::exception& e) {
                thrown[w] = e.what();
            }
        });
    }
    for (std::thread& th : t) th.join();
    EXPECT_EQ(thrown[0], "");
    EXPECT_EQ(thrown[1], "");
    std::vector<std::string> all = saved[0];
    all.insert(all.end(), saved[1].begin(), saved[1].end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "two saves got one name";
    LibraryListing listing;
    ASSERT_FALSE(ListLibrary(lib, listing));
    EXPECT_EQ(listing.entries.size(), static_cast<std::size_t>(2 * kEach));
    EXPECT_TRUE(listing.unusable.empty()) << listing.unusable.front().path << ": " << listing.unusable.front().why;
}

TEST(Library, ASaveThatCannotBeMadeSaysWhyAndLeavesNothing) {
    TempDir dir;
    WriteFile(dir.file("file"), {1});
    try {
        SaveToLibrary(dir.file("file/lib"), Named("X"));
        ADD_FAILURE() << "saved below a file";
    } catch (const IoError& e) {
        EXPECT_NE(e.code(), 0);
    }
#ifndef _WIN32
    // Only as a user that permissions hold (the unprivileged run).
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir.file("ro"));
        ASSERT_EQ(::chmod(dir.file("ro").c_str(), 0500), 0);
        try {
            SaveToLibrary(dir.file("ro"), Named("X"));
            ADD_FAILURE() << "saved into a read-only folder";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), iocode::AccessDenied);
        }
        EXPECT_TRUE(test::ListDir(dir.file("ro")).empty());
        ::chmod(dir.file("ro").c_str(), 0700);
    }
#endif
}

TEST(Library, ImportTakesEachSetupOnceAndNamesWhatHoldsNone) {
    TempDir dir;
    const std::string lib = dir.file("lib");
    const std::string songs = dir.file("songs");
    std::filesystem::create_directories(songs + "/live");
    SaveToLibrary(lib, Named("Held", 5));
    WriteFile(songs + "/a.mid", SmfBytes(ParaRec(Named("Ballad", 7))));
    WriteFile(songs + "/b.prt", PrtBytes(ParaRec(Named("Ballad", 7))));  // the same setup again
    WriteFile(songs + "/live/c.syx", SyxBytes(ParaRec(Named("Held", 5))));  // the library has it
    WriteFile(songs + "/live/d.MID", SmfBytes(ParaRec(Named("Encore", 40))));
    WriteFile(songs + "/live/e.mid", {'M', 'T', 'h', 'd'});

    ImportReport report;
    EXPECT_FALSE(ImportIntoLibrary(lib, songs, report));
    EXPECT_EQ(report.added, 2);
    EXPECT_EQ(report.already, 2);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].path, songs + "/live/e.mid");
    EXPECT_FALSE(report.stopped);
    LibraryListing listing;
    ASSERT_FALSE(ListLibrary(lib, listing));
    std::vector<std::string> files;
    for (const LibraryEntry& e : listing.entries) files.push_back(e.file);
    EXPECT_EQ(files, (std::vector<std::string>{"Ballad.syx", "Encore.syx", "Held.syx"}));

    // Again: nothing new.
    ASSERT_FALSE(ImportIntoLibrary(lib, songs, report));
    EXPECT_EQ(report.added, 0);
    EXPECT_EQ(report.already, 4);

    // Ended by the caller after the second file: what was saved stays.
    const std::string more = dir.file("more");
    std::filesystem::create_directories(more);
    for (int i = 0; i < 5; ++i) WriteFile(more + "/" + std::to_string(i) + ".syx", SyxBytes(ParaRec(Named("M", i))));
    ASSERT_FALSE(ImportIntoLibrary(lib, more, report, [](int done) { return done < 2; }));
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.added, 2);
    ASSERT_FALSE(ListLibrary(lib, listing));
    EXPECT_EQ(listing.entries.size(), 5u);

    // A folder to import from that is not there.
    const auto refused = ImportIntoLibrary(lib, dir.file("nothing"), report);
    EXPECT_EQ(refused.value_or("(none)"), "フォルダが見つかりません");
}

// Where each imported setup came from stays with the library folder, in a
// file of its own that a listing reads and no listing takes for a setup.
TEST(Library, AnImportKeepsWhereEachSetupCameFrom) {
    TempDir dir;
    const std::string lib = dir.file("lib");
    const std::string songs = dir.file("songs");
    std::filesystem::create_directories(songs + "/live");
    SaveToLibrary(lib, Named("Held", 5));
    WriteFile(songs + "/a.mid", SmfBytes(ParaRec(Named("Ballad", 7))));
    WriteFile(songs + "/b.prt", PrtBytes(ParaRec(Named("Ballad", 7))));  // the same: not taken
    WriteFile(songs + "/live/c.syx", SyxBytes(ParaRec(Named("Encore", 40))));
    ImportReport report;
    ASSERT_FALSE(ImportIntoLibrary(lib, songs, report));
    EXPECT_FALSE(report.originsLost);
    EXPECT_EQ(report.saved, (std::vector<std::pair<std::string, std::string>>{
                                {"Ballad.syx", songs + "/a.mid"}, {"Encore.syx", songs + "/live/c.syx"}}));

    const auto origins = [&] {
        LibraryListing listing;
        EXPECT_FALSE(ListLibrary(lib, listing));
        EXPECT_TRUE(listing.unusable.empty()) << "the origins file was taken for a setup file";
        std::vector<std::pair<std::string, std::string>> out;
        for (const LibraryEntry& e : listing.entries) out.emplace_back(e.file, e.origin);
        return out;
    };
    EXPECT_EQ(origins(), (std::vector<std::pair<std::string, std::string>>{
                             {"Ballad.syx", songs + "/a.mid"}, {"Encore.syx", songs + "/live/c.syx"}, {"Held.syx", ""}}));

    // As a hand or another program may leave it: lines without a tab, Windows
    // line ends, a later line for a name, a file that is gone.
    const std::string edited = "junk\n\tno name\nHeld.syx\t\nBallad.syx\tC:\\old\\a.mid\r\nGone.syx\t/x.mid\n"
        "Ballad.syx\t/new/a.mid\r\n";
    WriteFile(lib + "/" + kOriginsFile, std::vector<std::uint8_t>(edited.begin(), edited.end()));
    EXPECT_EQ(origins(), (std::vector<std::pair<std::string, std::string>>{
                             {"Ballad.syx", "/new/a.mid"}, {"Encore.syx", ""}, {"Held.syx", ""}}));
    // The next record keeps one line per file still there.
    RecordOrigins(lib, {{"Held.syx", "/h.mid"}});
    const std::vector<std::uint8_t> kept = ReadFile(lib + "/" + kOriginsFile);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "Ballad.syx\t/new/a.mid\nHeld.syx\t/h.mid\n");

    // Where they came from cannot be kept (its name is taken by a folder):
    // said, and the setups saved all the same.
    std::filesystem::remove(lib + "/" + kOriginsFile);
    std::filesystem::create_directories(lib + "/" + kOriginsFile);
    const std::string more = dir.file("more");
    std::filesystem::create_directories(more);
    WriteFile(more + "/m.syx", SyxBytes(ParaRec(Named("More", 9))));
    ASSERT_FALSE(ImportIntoLibrary(lib, more, report));
    EXPECT_EQ(report.added, 1);
    EXPECT_TRUE(report.originsLost.has_value());
    LibraryListing listing;
    ASSERT_FALSE(ListLibrary(lib, listing));
    EXPECT_EQ(listing.entries.size(), 4u);
}

}  // namespace
}  // namespace vantreo
