// The three export commands, driven from the menu and the keyboard, with the
// save dialog answered by the test.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "FormFixture.h"
#include "TestBytes.h"
#include "formats/Prt.h"
#include "formats/Smf.h"
#include "formats/Syx.h"

namespace vantreo::uitest {
namespace {

struct ExportKind {
    const char* action;
    Qt::Key key;
    const char* dialog;
    const char* filter;
    const char* suffix;
    Bytes (*bytes)(const ParaList&);
    std::size_t defaultSize;
    const char* defaultStart;  // the first bytes for the factory setup
};

// Test names and failure messages show the format, not the bytes.
void PrintTo(const ExportKind& k, std::ostream* os) { *os << k.suffix; }

const ExportKind kKinds[] = {
    {"SMF1", Qt::Key_M, "SaveDialog2", "Standard MIDI File (*.MID)", "mid", &SmfBytes, 422,
     "4D546864 00000006 0000 0001 0030 4D54726B 00000190"
     "00F0057E7F0901F7 18F00642304200 05F7 18F0074230364E0400F7"
     "08F00942304208000052 00"},
    {"prt_out", Qt::Key_P, "SaveDialog3", "RCM98 ver2.0 PRT形式 (*.PRT)", "prt", &PrtBytes, 760,
     "524350505201 F102 98006000 F7004230 F7004200 F70005F7"
     "98006000 F7004230 F7004208 F7000000 F7005200 F700F7F7"},
    // No shortcut: Qt::Key_unknown.
    {"syx_out", Qt::Key_unknown, "SaveDialog4", "System Exclusive (*.SYX)", "syx", &SyxBytes, 328,
     "F07E7F0901F7 F04230420005F7 F04230364E0400F7 F04230420800005200F7"},
};

class ExportTest : public FolderFixture, public ::testing::WithParamInterface<ExportKind> {
protected:
    void Run() { Action(GetParam().action)->trigger(); }
};

TEST_P(ExportTest, FactorySetupGivesTheWholeFile) {
    const ExportKind& k = GetParam();
    ASSERT_TRUE(dir.isValid());
    answers.push_back(File("out.x"));
    Run();

    ASSERT_EQ(dialogs.size(), 1u);
    const DialogCall& d = dialogs[0];
    EXPECT_EQ(d.name, k.dialog);
    EXPECT_EQ(d.filters, QStringList{QString::fromUtf8(k.filter)});
    EXPECT_EQ(d.suffix, k.suffix);
    EXPECT_FALSE(d.confirmsOverwrite);
    EXPECT_EQ(d.native, kSystemFileDialog);
    EXPECT_EQ(d.mode, QFileDialog::AcceptSave);
    EXPECT_EQ(d.nameBox, "") << "the name box starts empty";

    const Bytes written = ReadAll(File("out.x"));
    EXPECT_EQ(written.size(), k.defaultSize);
    EXPECT_EQ(written, k.bytes(ParaRec(FxSetup::Defaults())));
    const Bytes start = test::Hex(k.defaultStart);
    ASSERT_GE(written.size(), start.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(start.size())), start);
    EXPECT_EQ(form->Paras().count, 30);
    EXPECT_TRUE(boxes.empty());
}

// The edits of both slots, the placement and the name all reach the file.
TEST_P(ExportTest, EditsReachTheFile) {
    const ExportKind& k = GetParam();
    PickItem(Combo("Plase"), 1);
    ClickArrow(Arrows("Amount"), false, 15);
    QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
    PickItem(Combo("EfctBox"), 47);
    Bar("EFCT_2")->setValue(64);
    NameEdit()->setFocus();
    NameEdit()->selectAll();
    TypeText(NameEdit(), QStringLiteral("テスト"));
    FxSetup expected = FxSetup::Defaults();
    expected.cfg[Place] = 1;
    expected.cfg[Fx1Amount] = -15;
    expected.cfg[Fx2Type] = 47;
    expected.cfg[Fx2Efct2] = 64;
    expected.name = "\x83\x65\x83\x58\x83\x67";
    ASSERT_EQ(form->Setup(), expected);

    answers.push_back(File("edited"));
    if (k.key == Qt::Key_unknown) {
        Run();
    } else {
        QTest::keyClick(NameEdit(), k.key, Qt::ControlModifier);
    }
    const QString path = File("edited.") + QString::fromLatin1(k.suffix);
    EXPECT_EQ(ReadAll(path), k.bytes(ParaRec(expected)));
    EXPECT_NE(ReadAll(path), k.bytes(ParaRec(FxSetup::Defaults())));
    // Exporting changes nothing of the setup.
    EXPECT_EQ(form->Setup(), expected);
}

TEST_P(ExportTest, CancelWritesNothingButRebuildsTheList) {
    ASSERT_EQ(form->Paras().count, 0);
    answers.push_back(std::nullopt);
    Run();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(form->Paras().count, 30);
    EXPECT_TRUE(boxes.empty());
    // A cancel is not remembered as a choice.
    answers.push_back(std::nullopt);
    Run();
    EXPECT_EQ(dialogs.back().nameBox, "");
}

// A name without an extension gets the dialog's; the next dialog opens on
// the full path last chosen.
TEST_P(ExportTest, AddsTheSuffixAndOffersTheLastPathNextTime) {
    const ExportKind& k = GetParam();
    answers.push_back(File("song"));
    Run();
    const QString withSuffix = QStringLiteral("song.") + QString::fromLatin1(k.suffix);
    EXPECT_TRUE(QFile::exists(File(withSuffix.toLatin1().constData())));
    EXPECT_FALSE(QFile::exists(File("song")));

    answers.push_back(std::nullopt);
    Run();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].nameBox, withSuffix);
    EXPECT_EQ(dialogs[1].folder, QDir(dir.path()).absolutePath());
}

// An existing file is replaced, without a question and without leftovers of
// its old, longer contents.
TEST_P(ExportTest, ReplacesAnExistingFileEntirely) {
    const ExportKind& k = GetParam();
    const QString target = File("old.bin");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    answers.push_back(target);
    Run();
    EXPECT_EQ(ReadAll(target), k.bytes(ParaRec(FxSetup::Defaults())));
    EXPECT_TRUE(boxes.empty());
}

// A folder that does not exist: the error box says so, and everything
// stays as it was.
TEST_P(ExportTest, MissingFolderShowsTheErrorBox) {
    Bar("EFCT_1")->setValue(25);
    const FxSetup before = form->Setup();
    answers.push_back(File("nowhere/out.dat"));
    Run();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Vantreo");
    EXPECT_EQ(boxes[0].text, "不正なファイル名です.");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
    EXPECT_FALSE(QDir(File("nowhere")).exists());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(form->Setup(), before);
    EXPECT_EQ(form->Paras().count, 30);
    // The window carries on: the next export works. Its dialog opens on the
    // nearest folder that is there, with the name last chosen.
    answers.push_back(File("here.dat"));
    Run();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(dialogs[1].nameBox, "out.dat");
    EXPECT_EQ(ReadAll(File("here.dat")), GetParam().bytes(ParaRec(before)));
    EXPECT_EQ(boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ExportTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<ExportKind>& p) {
                             return std::string(p.param.suffix);
                         });

// The shortcuts reach the menu wherever the focus is, the name edit
// included (an edit keeps some Ctrl keys for itself).
using ShortcutTest = FormFixture;

TEST_F(ShortcutTest, ExportsAndNewWorkFromEveryControl) {
    struct Key {
        Qt::Key key;
        const char* dialog;
    };
    const Key keys[] = {{Qt::Key_M, "SaveDialog2"}, {Qt::Key_P, "SaveDialog3"}, {Qt::Key_O, "OpenDialog1"}};
    for (const char* name : {"EF1", "EfctBox", "Plase", "e_name", "EFCT_1", "EFCT_2"}) {
        QWidget* w = Find<QWidget>(name);
        w->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w) << name;
        for (const Key& k : keys) {
            const std::size_t before = dialogs.size();
            answers.push_back(std::nullopt);
            QTest::keyClick(w, k.key, Qt::ControlModifier);
            ASSERT_EQ(dialogs.size(), before + 1) << name << " Ctrl+" << k.key;
            EXPECT_EQ(dialogs.back().name, k.dialog) << name;
        }
        PickItem(Combo("Plase"), 0);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(Cfg()[Place], 3) << name << " Ctrl+N";
    }
    // Ctrl+M did not reach the edit as a line break or anything else.
    EXPECT_EQ(NameEdit()->text(), "Rev/Cho");
}

}  // namespace
}  // namespace vantreo::uitest
