// The export tool and songs: --into writes the setup into a song (or a copy
// of it), and no output replaces a song without --force.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "CliTestUtil.h"
#include "bench/BigSong.h"
#include "bench/ProcStatus.h"
#include "cli/ExportTool.h"
#include "fileio/SetupFile.h"
#include "formats/Prt.h"
#include "formats/Reader.h"
#include "formats/Smf.h"
#include "formats/Song.h"
#include "model/ParaList.h"
#include "model/IoError.h"

namespace vantreo::clitest {
namespace {

using cli::kExitFileError;
using cli::kExitOk;
using cli::kExitUsage;

// A format 1 song at 96 ticks to the quarter: a conductor track, and a piano
// part with an old effect setup (Fx1Type = 5, name "Old") ahead of the notes,
// which come at tick `firstNote`.
ByteVec Song(unsigned firstNote = 768) {
    const ByteVec conductor = Hex("00 FF 51 03 07 A1 20  00 FF 2F 00");
    ByteVec piano = Hex(
        "00 F0 05 7E 7F 09 01 F7"             // GM System On
        "10 F0 09 42 30 42 08 08 00 05 00 F7"  // Fx1Type = 5
        "00 F0 09 42 30 42 08 00 00 4F 00 F7"  // name "O"
        "00 C0 00");
    const unsigned delta = firstNote - 0x10;
    piano.insert(piano.end(), {static_cast<std::uint8_t>(0x80 | (delta >> 7)), static_cast<std::uint8_t>(delta & 0x7F)});
    const ByteVec tune = Hex("90 3C 64  60 3C 00  00 FF 2F 00");
    piano.insert(piano.end(), tune.begin(), tune.end());
    auto chunk = [](const char* id, const ByteVec& body) {
        ByteVec c(id, id + 4);
        const auto n = static_cast<std::uint32_t>(body.size());
        c.insert(c.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        c.insert(c.end(), body.begin(), body.end());
        return c;
    };
    ByteVec f = chunk("MThd", Hex("00 01 00 02 00 60"));
    for (const ByteVec& t : {conductor, piano}) {
        const ByteVec c = chunk("MTrk", t);
        f.insert(f.end(), c.begin(), c.end());
    }
    return f;
}

FxSetup Asked() {
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx1Type] = 12;
    s.cfg[Fx2Efct1] = 55;
    s.name = "Verse";
    return s;
}
const std::vector<std::string> kAskedOptions = {"--fx1-type", "12", "--fx2-balance1", "55", "--name", "Verse"};

std::vector<std::string> With(std::vector<std::string> args) {
    args.insert(args.begin(), kAskedOptions.begin(), kAskedOptions.end());
    return args;
}

TEST(ExportToolInto, WritesTheSetupIntoTheSongOrACopy) {
    TempDir dir;
    const std::string song = dir.file("song.mid");
    WriteFile(song, Song());
    const ByteVec want = *WriteIntoSong(Song(), ParaRec(Asked())).bytes;

    // Into a copy: the song stays as it was.
    ToolRun r = RunTool(With({"--into", song, "--into-copy", dir.file("copy.mid")}));
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(song), Song());
    EXPECT_EQ(ReadFile(dir.file("copy.mid")), want);

    // To standard output.
    r = RunTool(With({"--into", song, "--into-copy", "-"}));
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(ByteVec(r.out.begin(), r.out.end()), want);

    // Into the song itself; the module ends it in the setup asked for.
    r = RunTool(With({"--into", song}));
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(ReadFile(song), want);
    const ReadResult back = ReadSetupFile(song);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.setup->setup, Asked());
    EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"copy.mid", "song.mid"}));

    // --from the song itself with one setting changed, alongside --smf.
    r = RunTool({"--from", song, "--fx1-type", "3", "--into", song, "--smf", dir.file("setup.mid")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    FxSetup changed = Asked();
    changed.cfg[Fx1Type] = 3;
    EXPECT_EQ(ReadSetupFile(song).setup->setup, changed);
    EXPECT_EQ(ReadFile(dir.file("setup.mid")), SmfBytes(ParaRec(changed)));
}

TEST(ExportToolInto, WarnsWhenTheFirstNoteComesTooEarlyAndWritesAnyway) {
    TempDir dir;
    const std::string song = dir.file("song.mid");
    WriteFile(song, Song(0x20));
    const ToolRun r = RunTool(With({"--into", song}));
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const SongResult want = WriteIntoSong(Song(0x20), ParaRec(Asked()));
    ASSERT_TRUE(want.report.NoteTooEarly());
    EXPECT_EQ(r.err, std::string(cli::kToolName) + ": " + song + ": " + SongEarlyNoteText(want.report) + "\n");
    EXPECT_EQ(ReadFile(song), *want.bytes);
}

// A song the reader refuses stops the run before anything is written.
TEST(ExportToolInto, ARefusedSongIsLeftAloneAndNothingIsWritten) {
    TempDir dir;
    const std::string song = dir.file("song.mid");
    ByteVec damaged = Song();
    damaged.resize(damaged.size() - 5);
    ByteVec format2 = Song();
    format2[9] = 2;
    const ByteVec prt = PrtBytes(ParaRec(Asked()));
    const struct {
        const char* name;
        ByteVec bytes;
        std::string says;
    } cases[] = {
        {"damaged", damaged, ReadSetupBytes(damaged).error.message},
        {"format 2", format2, ReadSetupBytes(format2).error.message},
        {"a PRT file", prt, "Standard MIDI File (.mid) ではありません"},
    };
    for (const auto& c : cases) {
        WriteFile(song, c.bytes);
        const ToolRun r = RunTool(With({"--smf", dir.file("setup.mid"), "--into", song}));
        EXPECT_EQ(r.status, kExitFileError) << c.name;
        EXPECT_EQ(r.err, std::string(cli::kToolName) + ": " + song + ": " + ErrorBoxText(c.says) + "\n") << c.name;
        EXPECT_EQ(ReadFile(song), c.bytes) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.file("setup.mid"))) << c.name << ": nothing is written";
    }
    const ToolRun missing = RunTool(With({"--into", dir.file("none.mid")}));
    EXPECT_EQ(missing.status, kExitFileError);
    EXPECT_NE(missing.err.find(IoErrorText(iocode::FileNotFound)), std::string::npos) << missing.err;
}

TEST(ExportToolInto, ASongIsNotReplacedWithoutForce) {
    TempDir dir;
    const std::string song = dir.file("song.mid");
    const std::string other = dir.file("other.mid");
    for (const char* opt : {"--smf", "--prt", "--syx"}) {
        WriteFile(song, Song());
        ToolRun r = RunTool({opt, song});
        EXPECT_EQ(r.status, kExitFileError) << opt;
        EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--into"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(song), Song()) << opt;

        r = RunTool({opt, song, "--force"});
        EXPECT_EQ(r.status, kExitOk) << opt << ": " << r.err;
        EXPECT_NE(ReadFile(song), Song()) << opt;
    }
    // Setup files and files that are not MIDI are replaced as always.
    WriteFile(song, SmfBytes(ParaRec(Asked())));
    WriteFile(dir.file("notes.txt"), Hex("68 69 0A"));
    ToolRun r = RunTool({"--smf", song, "--prt", dir.file("notes.txt")});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(ReadFile(song), SmfBytes(ParaRec(FxSetup::Defaults())));

    // A copy over another song needs --force too, and so does a copy over
    // the song itself (see AnOutputThatIsTheSongItselfNeedsForce).
    WriteFile(song, Song());
    WriteFile(other, Song(1000));
    r = RunTool({"--into", song, "--into-copy", other});
    EXPECT_EQ(r.status, kExitFileError);
    EXPECT_EQ(ReadFile(other), Song(1000));
    r = RunTool({"--into", song, "--into-copy", dir.path() + "/./song.mid"});
    EXPECT_EQ(r.status, kExitFileError) << r.err;
    EXPECT_EQ(ReadFile(song), Song());
    r = RunTool({"--into", song, "--into-copy", other, "--force"});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(ReadSetupFile(other).setup->setup, FxSetup::Defaults());
}

TEST(ExportToolInto, OptionMistakesAreUsageErrors) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--into-copy", "out.mid"}, "--into-copy is where --into writes the song"},
        {{"--into", "-"}, "not from standard input"},
        {{"--into", ""}, "the file name is empty"},
        {{"--into", "a.mid", "--smf", "a.mid"}, "name the same file"},
        {{"--into", "a.mid", "--into-copy", "b.mid", "--prt", "./b.mid"}, "name the same file"},
        {{"--into", "a.mid", "--into-copy", "-", "--print"}, "standard output"},
        {{"--force=1", "--into", "a.mid"}, "takes no value"},
    };
    for (const auto& c : cases) {
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.status, kExitUsage) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}


#ifndef _WIN32
// An output that is the song given to --into, by the same name, another
// path, a symbolic or a hard link, would replace the song: refused without
// --force, with a line that names both, before anything is written. With a
// setup file as the song (no channel messages), only this rule protects it.
TEST(ExportToolInto, AnOutputThatIsTheSongItselfNeedsForce) {
    TempDir dir;
    const std::string song = dir.file("song.mid");
    const std::string setup = dir.file("setup.mid");
    ASSERT_EQ(::symlink("song.mid", dir.file("soft.mid").c_str()), 0);
    struct Row {
        const char* name;
        std::string into;  // the song
        std::vector<std::string> outputs;
        const char* refused;  // the option the line names
    };
    const std::string copy = dir.file("copy.mid");
    const Row rows[] = {
        {"a copy by the same name", song, {"--into-copy", song}, "--into-copy"},
        {"a copy by another path", song, {"--into-copy", dir.path() + "/./song.mid"}, "--into-copy"},
        {"a copy through a symbolic link", song, {"--into-copy", dir.file("soft.mid")}, "--into-copy"},
        {"a copy through a hard link", song, {"--into-copy", dir.file("hard.mid")}, "--into-copy"},
        {"an SMF output through a hard link", setup, {"--into-copy", copy, "--smf", dir.file("hard-setup.mid")}, "--smf"},
        {"a PRT output through a symbolic link", setup, {"--into-copy", copy, "--prt", dir.file("soft-setup.mid")}, "--prt"},
        {"a .syx output by the same name", setup, {"--into-copy", copy, "--syx", setup}, "--syx"},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(copy);
        WriteFile(song, Song());
        WriteFile(setup, SmfBytes(ParaRec(FxSetup::Defaults())));
        std::filesystem::remove(dir.file("hard.mid"));
        std::filesystem::remove(dir.file("hard-setup.mid"));
        std::filesystem::remove(dir.file("soft-setup.mid"));
        ASSERT_EQ(::link(song.c_str(), dir.file("hard.mid").c_str()), 0);
        ASSERT_EQ(::link(setup.c_str(), dir.file("hard-setup.mid").c_str()), 0);
        ASSERT_EQ(::symlink("setup.mid", dir.file("soft-setup.mid").c_str()), 0);
        const ByteVec before = ReadFile(row.into);

        std::vector<std::string> args = {"--into", row.into};
        args.insert(args.end(), row.outputs.begin(), row.outputs.end());
        ToolRun r = RunTool(args);
        EXPECT_EQ(r.status, kExitFileError) << row.name << ": " << r.err;
        const std::string named = std::string(row.refused) + " ";
        EXPECT_EQ(r.err.rfind(std::string(cli::kToolName) + ": " + named, 0), 0u) << row.name << ": " << r.err;
        EXPECT_NE(r.err.find("this is the song of --into " + row.into), std::string::npos) << row.name << ": " << r.err;
        EXPECT_NE(r.err.find("--force"), std::string::npos) << row.name << ": " << r.err;
        EXPECT_EQ(ReadFile(row.into), before) << row.name << ": the song was changed";
        EXPECT_FALSE(std::filesystem::exists(copy)) << row.name << ": something was written";

        args.push_back("--force");
        r = RunTool(args);
        EXPECT_EQ(r.status, kExitOk) << row.name << ": " << r.err;
    }
    // With --force a copy over the song itself is writing into the song.
    WriteFile(song, Song());
    ASSERT_EQ(RunTool({"--into", song, "--into-copy", dir.file("soft.mid"), "--force"}).status, kExitOk);
    EXPECT_EQ(ReadFile(song), *WriteIntoSong(Song(), ParaRec(FxSetup::Defaults())).bytes);
}

// A folder is not a regular file, as a FIFO is not: nothing is read there.
TEST(ExportToolInto, AFolderIsNotARegularFile) {
    TempDir dir;
    const ToolRun r = RunTool({"--into", dir.path()});
    EXPECT_EQ(r.status, kExitFileError);
    EXPECT_EQ(r.err, std::string(cli::kToolName) + ": " + dir.path() + ": 通常のファイルではありません (フォルダです)\n");
}

// Writing into a large song takes memory in proportion to the song, not to
// its events: the tool, run on a 15 MiB song, grows by at most three times
// the song's size at its peak. It runs in a child process, whose peak
// resident size is set back to what it holds before the run (clear_refs),
// so that nothing this process did before counts. Writing by copying every
// event grew by over 400 MiB.
TEST(ExportToolInto, ALargeSongIsWrittenInBoundedMemory) {
    TempDir dir;
    const ByteVec song = bigsong::Make(15u << 20);
    WriteFile(dir.file("big.mid"), song);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer = "cannot reset the peak";
        if (std::ofstream reset("/proc/self/clear_refs"); reset << "5" << std::flush) {
            const long before = bench::StatusKiB("VmRSS:");
            const ToolRun r = RunTool({"--into", dir.file("big.mid"), "--into-copy", dir.file("copy.mid")});
            answer = std::to_string(r.status) + " " + std::to_string(bench::StatusKiB("VmHWM:") - before);
        }
        (void)!::write(fds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[64];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    int toolStatus = -1;
    long grownKiB = -1;
    ASSERT_EQ(std::sscanf(answer.c_str(), "%d %ld", &toolStatus, &grownKiB), 2) << answer;
    ASSERT_EQ(toolStatus, kExitOk);
    RecordProperty("grown_kib", std::to_string(grownKiB));
    const long boundKiB = static_cast<long>(3 * song.size() / 1024);
    EXPECT_LE(grownKiB, boundKiB) << "grew by " << grownKiB / 1024 << " MiB for a song of "
                                  << song.size() / 1024 / 1024 << " MiB";
    EXPECT_EQ(ReadFile(dir.file("copy.mid")), *WriteIntoSong(song, ParaRec(FxSetup::Defaults())).bytes);
}
#endif

}  // namespace
}  // namespace vantreo::clitest
