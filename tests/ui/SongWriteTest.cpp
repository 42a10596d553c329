// Songs in the window: "曲に書き込む" writes the setup into a chosen song, an
// export aimed at a song asks before replacing it, and after Open the export
// dialogs start where the opened file is.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FormFixture.h"
#include "formats/Reader.h"
#include "formats/Smf.h"
#include "formats/Prt.h"
#include "formats/Song.h"
#include "formats/Syx.h"
#include "safefile/IoError.h"

namespace vantreo::uitest {
namespace {

Bytes ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    return Bytes(data.begin(), data.end());
}

void WriteAll(const QString& path, const Bytes& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

Bytes FromHex(const char* hex) {
    const QByteArray raw = QByteArray::fromHex(QByteArray(hex));
    return Bytes(raw.begin(), raw.end());
}

// A format 0 song at 96 ticks to the quarter: a GM reset, an old effect
// setting, a program change and a note at tick 0x600 (or at 0: too early).
Bytes Song(bool noteAtOnce = false) {
    return FromHex(noteAtOnce
        ? "4D546864 00000006 0000 0001 0060 4D54726B 00000022"
          "00 F0057E7F0901F7  00 F00942304208080005 00F7  00 C000  00 903C64  60 3C00  00 FF2F00"
        : "4D546864 00000006 0000 0001 0060 4D54726B 00000023"
          "00 F0057E7F0901F7  00 F00942304208080005 00F7  00 C000  8C00 903C64  60 3C00  00 FF2F00");
}

class SongWriteTest : public FormFixture {
protected:
    QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    std::string Name(const char* name) const { return QFile::encodeName(File(name)).toStdString(); }
    QTemporaryDir dir;
};

TEST_F(SongWriteTest, WritesTheSetupIntoTheChosenSongAndSaysWhatItDid) {
    Bar("EFCT_1")->setValue(40);
    const FxSetup setup = form->Setup();
    WriteAll(File("song.mid"), Song());
    answers.push_back(File("song.mid"));
    Action("song_in")->trigger();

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
            EXPECT_EQ(b.buttonTexts, (QStringList{QStringLiteral("書き込む"), QStringLiteral("置き換える"),
                                                  QStringLiteral("キャンセル")}));
            EXPECT_EQ(b.defaultButton, "キャンセル");
            EXPECT_EQ(b.escapeButton, "キャンセル");
            EXPECT_EQ(ReadAll(File("song.mid")), Song());
        }

        // 置き換える: the export as always.
        boxes.clear();
        answers.push_back(File("song.mid"));
        boxAnswers.push_back(QStringLiteral("置き換える"));
        Action(e.action)->trigger();
        EXPECT_EQ(ReadAll(File("song.mid")), e.bytes(list));
        EXPECT_EQ(boxes.size(), 1u);

        // 書き込む: the setup goes into the song instead.
        WriteAll(File("song.mid"), Song());
        boxes.clear();
        answers.push_back(File("song.mid"));
        boxAnswers.push_back(QStringLiteral("書き込む"));
        Action(e.action)->trigger();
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
        {"notes.txt", FromHex("68690A")},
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

}  // namespace
}  // namespace vantreo::uitest
