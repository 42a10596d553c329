// Songs in the window: "曲に書き込む" writes the setup into a chosen song, an
// export aimed at a song asks before replacing it, and after Open the export
// dialogs start where the opened file is.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QThread>
#include <QKeySequence>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "FormFixture.h"
#include "TestBytes.h"
#include "bench/BigSong.h"
#include "fileio/SetupFile.h"
#include "fileio/SongFile.h"
#include "formats/Reader.h"
#include "formats/Smf.h"
#include "formats/Prt.h"
#include "formats/Song.h"
#include "formats/Syx.h"
#include "model/IoError.h"

namespace vantreo::uitest {
namespace {

// A format 0 song at 96 ticks to the quarter: a GM reset, an old effect
// setting, a program change and a note at tick 0x600 (or at 0: too early).
Bytes Song(bool noteAtOnce = false) {
    return test::Hex(noteAtOnce
        ? "4D546864 00000006 0000 0001 0060 4D54726B 00000022"
          "00 F0057E7F0901F7  00 F00942304208080005 00F7  00 C000  00 903C64  60 3C00  00 FF2F00"
        : "4D546864 00000006 0000 0001 0060 4D54726B 00000023"
          "00 F0057E7F0901F7  00 F00942304208080005 00F7  00 C000  8C00 903C64  60 3C00  00 FF2F00");
}

class SongWriteTest : public FolderFixture {
protected:
    std::string Name(const char* name) const { return QFile::encodeName(File(name)).toStdString(); }
    // The write runs off the window's thread: its file and its box come
    // once the event loop has taken its result.
    void Written() { ASSERT_TRUE(TurnUntil([&] { return !form->SongJob().Busy(); })) << "the write never ended"; }
};

TEST_F(SongWriteTest, WritesTheSetupIntoTheChosenSongAndSaysWhatItDid) {
    Bar("EFCT_1")->setValue(40);
    const FxSetup setup = form->Setup();
    WriteAll(File("song.mid"), Song());
    answers.push_back(File("song.mid"));
    Action("song_in")->trigger();
    Written();

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].name, "SongDialog1");
    EXPECT_EQ(dialogs[0].filters, QStringList{QStringLiteral("Standard MIDI File (*.MID)")});
    EXPECT_EQ(dialogs[0].mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(dialogs[0].native, kSystemFileDialog);

    const SongResult want = WriteIntoSong(Song(), ParaRec(setup));
    ASSERT_TRUE(want);
    EXPECT_EQ(ReadAll(File("song.mid")), *want.bytes);
    EXPECT_EQ(ReadSetupFile(Name("song.mid")).setup->setup, setup);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "SongWrittenBox");
    EXPECT_EQ(boxes[0].text, "エフェクトのメッセージを 1 個削除し、32 個書き込みました (トラック 1)");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);

    // The next time the dialog offers that song.
    answers.push_back(std::nullopt);
    Action("song_in")->trigger();
    EXPECT_EQ(dialogs.back().nameBox, "song.mid");
    EXPECT_EQ(dialogs.back().folder, QDir(dir.path()).absolutePath());
}

TEST_F(SongWriteTest, AFirstNoteTooEarlyIsToldAndTheSongWrittenAnyway) {
    WriteAll(File("song.mid"), Song(true));
    answers.push_back(File("song.mid"));
    Action("song_in")->trigger();
    Written();
    const SongResult want = WriteIntoSong(Song(true), ParaRec(FxSetup::Defaults()));
    ASSERT_TRUE(want.report.NoteTooEarly());
    EXPECT_EQ(ReadAll(File("song.mid")), *want.bytes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromStdString(SongReportText(want.report) + "\n" + SongEarlyNoteText(want.report)));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
}

TEST_F(SongWriteTest, ARefusedSongShowsTheReadersTextAndStaysAsItWas) {
    Bytes damaged = Song();
    damaged.resize(damaged.size() - 4);
    Bytes format2 = Song();
    format2[9] = 2;
    for (const Bytes& bad : {damaged, format2}) {
        WriteAll(File("bad.mid"), bad);
        boxes.clear();
        answers.push_back(File("bad.mid"));
        Action("song_in")->trigger();
        Written();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].name, "ErrorBox");
        EXPECT_EQ(boxes[0].text, QString::fromStdString(ErrorBoxText(ReadSetupBytes(bad).error.message)));
        EXPECT_EQ(ReadAll(File("bad.mid")), bad);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("bad.mid")});
}

struct ExportAction {
    const char* action;
    Bytes (*bytes)(const ParaList&);
};
const ExportAction kExports[] = {{"SMF1", &SmfBytes}, {"prt_out", &PrtBytes}, {"syx_out", &SyxBytes}};

// An export aimed at a song asks first; each answer does what it says.
TEST_F(SongWriteTest, AnExportOverASongAsksFirst) {
    const ParaList list = ParaRec(FxSetup::Defaults());
    for (const ExportAction& e : kExports) {
        SCOPED_TRACE(e.action);
        // キャンセル, and a box closed without an answer: the song stays.
        for (const bool answered : {true, false}) {
            WriteAll(File("song.mid"), Song());
            boxes.clear();
            answers.push_back(File("song.mid"));
            if (answered) boxAnswers.push_back(QStringLiteral("キャンセル"));
            Action(e.action)->trigger();
            ASSERT_EQ(boxes.size(), 1u);
            const BoxCall& b = boxes[0];
            EXPECT_EQ(b.name, "SongQuestionBox");
            EXPECT_EQ(b.icon, QMessageBox::Question);
            EXPECT_EQ(b.text, "「song.mid」は曲です (ノートなどのチャンネルメッセージがあります)。\n"
                              "置き換えると曲は失われます。エフェクトの設定を曲に書き込みますか?");
            EXPECT_EQ(b.buttonTexts, (QStringList{QStringLiteral("書き込む(&W)"), QStringLiteral("置き換える(&R)"),
                                                  QStringLiteral("キャンセル")}));
            // The two answers that act each have a letter of their own.
            ASSERT_EQ(b.buttonTexts.size(), 3);
            EXPECT_EQ(QKeySequence::mnemonic(b.buttonTexts[0]), QKeySequence(Qt::ALT | Qt::Key_W));
            EXPECT_EQ(QKeySequence::mnemonic(b.buttonTexts[1]), QKeySequence(Qt::ALT | Qt::Key_R));
            EXPECT_EQ(b.defaultButton, "キャンセル");
            EXPECT_EQ(b.escapeButton, "キャンセル");
            EXPECT_EQ(ReadAll(File("song.mid")), Song());
        }

        // 置き換える: the export as always.
        boxes.clear();
        answers.push_back(File("song.mid"));
        boxAnswers.push_back(QStringLiteral("置き換える(&R)"));
        Action(e.action)->trigger();
        EXPECT_EQ(ReadAll(File("song.mid")), e.bytes(list));
        EXPECT_EQ(boxes.size(), 1u);

        // 書き込む: the setup goes into the song instead.
        WriteAll(File("song.mid"), Song());
        boxes.clear();
        answers.push_back(File("song.mid"));
        boxAnswers.push_back(QStringLiteral("書き込む(&W)"));
        Action(e.action)->trigger();
        Written();
        EXPECT_EQ(ReadAll(File("song.mid")), *WriteIntoSong(Song(), list).bytes);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].name, "SongWrittenBox");
    }
}

// Files that are no songs are replaced without a question, as always.
TEST_F(SongWriteTest, ExportsOverFilesWithoutChannelMessagesAskNothing) {
    const ParaList list = ParaRec(FxSetup::Defaults());
    const struct {
        const char* file;
        Bytes bytes;
    } targets[] = {
        {"setup.mid", SmfBytes(ParaRec(form->Setup()))},
        {"setup.prt", PrtBytes(list)},
        {"notes.txt", test::Hex("68690A")},
    };
    for (const ExportAction& e : kExports) {
        for (const auto& t : targets) {
            WriteAll(File(t.file), t.bytes);
            answers.push_back(File(t.file));
            Action(e.action)->trigger();
            EXPECT_EQ(ReadAll(File(t.file)), e.bytes(list)) << e.action << " over " << t.file;
        }
    }
    EXPECT_TRUE(boxes.empty());
}

// After Open the export dialogs start in the opened file's folder; the song
// dialog offers the opened file when it is a song.
TEST_F(SongWriteTest, AfterOpenTheDialogsStartInTheOpenedFilesFolder) {
    QTemporaryDir other;
    // An earlier export elsewhere.
    answers.push_back(QDir(other.path()).filePath(QStringLiteral("first.mid")));
    Action("SMF1")->trigger();

    WriteAll(File("song.mid"), Song());
    ASSERT_TRUE(form->OpenFile(File("song.mid")));
    for (const ExportAction& e : kExports) {
        answers.push_back(std::nullopt);
        Action(e.action)->trigger();
        EXPECT_EQ(dialogs.back().folder, QDir(dir.path()).absolutePath()) << e.action;
        EXPECT_EQ(dialogs.back().nameBox, "") << e.action;
    }
    answers.push_back(std::nullopt);
    Action("song_in")->trigger();
    EXPECT_EQ(dialogs.back().folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(dialogs.back().nameBox, "song.mid");

    // A setup file opened: the song dialog starts in its folder, no name.
    WriteAll(QDir(other.path()).filePath(QStringLiteral("setup.mid")), SmfBytes(ParaRec(FxSetup::Defaults())));
    ASSERT_TRUE(form->OpenFile(QDir(other.path()).filePath(QStringLiteral("setup.mid"))));
    answers.push_back(std::nullopt);
    Action("song_in")->trigger();
    EXPECT_EQ(dialogs.back().folder, QDir(other.path()).absolutePath());
    EXPECT_EQ(dialogs.back().nameBox, "");
}


// A long write: the window's event loop keeps turning (a timer fires again
// and again, the menus can be used) while the write is held on its thread,
// a progress line shows, a second write is refused with a box and starts
// nothing, and the result and its box are those of a write done at once.
TEST_F(SongWriteTest, ALongWriteLeavesTheWindowAnsweringAndEndsWithTheSameBox) {
    WriteAll(File("song.mid"), Song());
    // The real write, held at its start until the test lets it go.
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::atomic<bool> started{false};
    form->SongJob().SetWork([&](const std::string& song, const ParaList& list, const SongProgress& progress) {
        started = true;
        {
            // Held until let go; a write run on the window's thread would
            // hold the window, so it gives up after a while.
            std::unique_lock lk(m);
            cv.wait_for(lk, std::chrono::seconds(5), [&] { return go; });
        }
        return WriteSongFile(song, std::string(), list, progress);
    });
    auto release = [&] {
        std::lock_guard lk(m);
        go = true;
        cv.notify_all();
    };
    // Never leave the pool's thread waiting on what this test holds.
    struct Releaser {
        std::function<void()> f;
        ~Releaser() {
            f();
            QThreadPool::globalInstance()->waitForDone();
        }
    } releaser{release};

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);

    answers.push_back(File("song.mid"));
    QElapsedTimer triggered;
    triggered.start();
    Action("song_in")->trigger();
    EXPECT_LT(triggered.elapsed(), 2000) << "the window waited for the write";
    ASSERT_TRUE(form->SongJob().Busy());
    EXPECT_FALSE(Action("song_in")->isEnabled()) << "a second write can be started from the menu";
    ASSERT_TRUE(TurnUntil([&] { return started.load() && ticks >= 10; }, 10000)) << "the timer fired " << ticks;
    // The line shows once the write has lasted a moment.
    ASSERT_TRUE(TurnUntil([&] { return !form->SongJob().StatusText().isEmpty(); }, 5000));
    EXPECT_TRUE(form->SongJob().StatusText().startsWith(QStringLiteral("曲に書き込み中 "))) << form->SongJob().StatusText().toStdString();
    auto* line = form->findChild<QLabel*>(QStringLiteral("SongStatus"));
    ASSERT_NE(line, nullptr);
    EXPECT_GE(line->geometry().left(), form->menuBar()->actionGeometry(form->menuBar()->actions().last()).right())
        << "the line covers the menus";
    EXPECT_EQ(ReadAll(File("song.mid")), Song()) << "written before it was let go";
    EXPECT_TRUE(boxes.empty());

    // A second write, through the export's question, is refused with a box.
    boxAnswers.push_back(QStringLiteral("書き込む(&W)"));
    answers.push_back(File("another.mid"));
    WriteAll(File("another.mid"), Song());
    Action("SMF1")->trigger();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].name, "SongBusyBox");
    EXPECT_EQ(ReadAll(File("another.mid")), Song());
    boxes.clear();

    // An export over the song being written, by its name or by a link to
    // it, is refused before anything is asked or written: finished first, it
    // would be replaced when the write ends. Each kind of export alike.
#ifndef _WIN32
    ASSERT_TRUE(QFile::link(File("song.mid"), File("link.mid")));
#endif
    for (const ExportAction& e : kExports) {
        for (const char* name : {"song.mid", "link.mid"}) {
#ifdef _WIN32
            if (std::string(name) == "link.mid") continue;
#endif
            SCOPED_TRACE(std::string(e.action) + " to " + name);
            answers.push_back(File(name));
            Action(e.action)->trigger();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].name, "SongBeingWrittenBox");
            EXPECT_EQ(boxes[0].text, QStringLiteral("「%1」には曲の書き込み中です。書き込みが終わってから書き出してください。")
                                         .arg(QString::fromLatin1(name)));
            EXPECT_EQ(ReadAll(File("song.mid")), Song());
            boxes.clear();
        }
    }
    // Another file is exported as always meanwhile.
    answers.push_back(File("setup.mid"));
    Action("SMF1")->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadAll(File("setup.mid")), SmfBytes(ParaRec(FxSetup::Defaults())));

    release();
    Written();
    EXPECT_TRUE(Action("song_in")->isEnabled());
    EXPECT_TRUE(form->SongJob().StatusText().isEmpty());
    const SongResult want = WriteIntoSong(Song(), ParaRec(FxSetup::Defaults()));
    EXPECT_EQ(ReadAll(File("song.mid")), *want.bytes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "SongWrittenBox");
    EXPECT_EQ(boxes[0].text, QString::fromStdString(SongReportText(want.report)));
}

// A large song written by the real writer: the window keeps turning, and
// the song and the box are what writing into it gives.
TEST_F(SongWriteTest, ALargeSongIsWrittenWhileTheWindowTurns) {
    const Bytes song = bigsong::Make(15u << 20);
    WriteAll(File("big.mid"), song);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    answers.push_back(File("big.mid"));
    Action("song_in")->trigger();
    Written();
    const SongResult want = WriteIntoSong(song, ParaRec(FxSetup::Defaults()));
    EXPECT_EQ(ReadAll(File("big.mid")), *want.bytes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromStdString(SongReportText(want.report) + "\n" + SongEarlyNoteText(want.report)));
    EXPECT_GT(ticks, 0);
}

// Closing the window during a write loses nothing: the write ends on its
// thread, and the song is the new one, with no temporary file left.
TEST_F(SongWriteTest, ClosingTheWindowDuringAWriteKeepsTheSongWhole) {
    const Bytes song = bigsong::Make(4u << 20);
    WriteAll(File("big.mid"), song);
    answers.push_back(File("big.mid"));
    Action("song_in")->trigger();
    ASSERT_TRUE(form->SongJob().Busy());
    form->close();
    form.reset();
    // As the program's end does: the pool's threads are waited for.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadAll(File("big.mid")), *WriteIntoSong(song, ParaRec(FxSetup::Defaults())).bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.mid")});
}

}  // namespace
}  // namespace vantreo::uitest
