// The library window: opened from the File menu beside the editor, which
// stays as it was; the setups of the library folder listed (off the
// window's thread, an older listing never shown over a newer one), sorted
// and filtered; saving, loading as one step of the history, moving to the
// trash, and importing a folder of songs and setup files.
//
// Every test's library is a folder of its own scratch folder, remembered in
// the settings of the test run (never the user's documents).
#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QUndoStack>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "fileio/Library.h"
#include "fileio/SetupFile.h"
#include "formats/Prt.h"
#include "formats/Smf.h"
#include "formats/Syx.h"
#include "model/ParaList.h"
#include "model/ValueLists.h"
#include "ui/FileNames.h"
#include "ui/LibraryModel.h"
#include "ui/LibraryWindow.h"
#include "ui/MidiSettings.h"

namespace vantreo::uitest {
namespace {


FxSetup Named(const char* name, int fx1Type, int fx2Type = 18, int place = 0) {
    FxSetup s = FxSetup::Defaults();
    s.name = name;
    s.cfg[Fx1Type] = static_cast<std::int16_t>(fx1Type);
    s.cfg[Fx2Type] = static_cast<std::int16_t>(fx2Type);
    s.cfg[Place] = static_cast<std::int16_t>(place);
    return s;
}

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void Write(const QString& path, const Bytes& bytes) {
    WriteAll(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

#ifndef _WIN32
// The system's trash in a folder of the test's own while it lives (the
// trash is found through XDG_DATA_HOME), whatever way the test ends.
class PrivateTrash {
public:
    explicit PrivateTrash(const QString& folder) : old_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", folder.toUtf8());
    }
    ~PrivateTrash() {
        if (old_.isNull()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", old_);
    }
    PrivateTrash(const PrivateTrash&) = delete;
    PrivateTrash& operator=(const PrivateTrash&) = delete;

private:
    QByteArray old_;
};
#endif

class LibraryWindowTest : public FolderFixture {
protected:
    void SetUp() override {
        FolderFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Made by the first save, not before.
        libFolder = dir.filePath(QStringLiteral("Documents/Vantreo"));
        RememberedSettings().setValue(QStringLiteral("library/folder"), libFolder);
    }
    void TearDown() override {
        if (form && form->Library()) Listed();
        FolderFixture::TearDown();
        RememberedSettings().remove(QStringLiteral("library/folder"));
    }

    LibraryWindow* Open() {
        Action("Library1")->trigger();
        LibraryWindow* w = form->Library();
        if (!w) {
            ADD_FAILURE() << "no library window";
        } else {
            Listed();
        }
        return w;
    }
    // For a test that types keys: the window's shortcuts take keys only
    // while it is the active window. (Under wine on a busy machine a
    // window can take several seconds to become active; the tests that
    // only click do not wait for it.)
    LibraryWindow* OpenForKeys() {
        LibraryWindow* w = Open();
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(w, 20000)) << "the library window never became active";
        }
        return w;
    }
    // Waits until no listing runs.
    void Listed() {
        ASSERT_TRUE(TurnUntil([&] { return !form->Library()->Listing(); })) << "the listing never ended";
    }
    template <typename T>
    T* In(const char* name) const {
        T* w = form->Library()->findChild<T*>(QString::fromLatin1(name));
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    QTableView* List() const { return In<QTableView>("LibraryList"); }
    QPushButton* Button(const char* name) const { return In<QPushButton>(name); }
    // One column of the list, top to bottom, as shown.
    QStringList Column(int column) const {
        QStringList out;
        const QAbstractItemModel* m = List()->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, column).data().toString();
        return out;
    }
    void Choose(const QString& name) {
        const QStringList names = Column(LibraryModel::Name);
        const auto row = names.indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        List()->selectRow(static_cast<int>(row));
    }
    std::string Core(const QString& path) const { return CoreFileName(path); }
    void Save(const FxSetup& s) { SaveToLibrary(Core(libFolder), s); }

    QString libFolder;
};

TEST_F(LibraryWindowTest, OpensBesideTheEditorWhichStaysAsItWas) {
    const std::string before = Snapshot(*form);
    const QRect geometry = form->geometry();
    const QSize fixed = form->minimumSize();
    QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier);
    LibraryWindow* w = form->Library();
    ASSERT_NE(w, nullptr) << "Ctrl+L opened nothing";
    Listed();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowTitle(), "ライブラリ - Vantreo");
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_LT(w->minimumSize().width(), w->maximumSize().width()) << "not resizable";
    EXPECT_EQ(w->Folder(), libFolder);
    // A second trigger raises the same window.
    Action("Library1")->trigger();
    EXPECT_EQ(form->Library(), w);
    EXPECT_EQ(QApplication::topLevelWidgets().count(w), 1);

    EXPECT_EQ(Snapshot(*form), before);
    EXPECT_EQ(form->geometry(), geometry);
    EXPECT_EQ(form->minimumSize(), fixed);
    w->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Snapshot(*form), before);
    EXPECT_EQ(form->geometry(), geometry);
    // The editor still edits, and nothing was written anywhere.
    Bar("EFCT_1")->setValue(30);
    EXPECT_EQ(Cfg()[Fx1Efct1], 30);
    EXPECT_FALSE(QFileInfo::exists(libFolder)) << "the library folder was made before it was needed";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LibraryWindowTest, ListsTheFoldersSetupsSortsByEveryColumnAndFilters) {
    Save(Named("Bravo", 10, 20, 1));
    Save(Named("alpha", 30, 5, 3));
    Save(Named("Charlie", 2, 40, 0));
    // A file that holds no setup is no row.
    QDir().mkpath(libFolder);
    Write(libFolder + QStringLiteral("/cut.syx"), {0xF0, 0x42});
    // The dates, oldest first: Charlie, alpha, Bravo.
    const QDateTime now = QDateTime::currentDateTime();
    const char* byAge[] = {"Charlie.syx", "alpha.syx", "Bravo.syx"};
    for (int i = 0; i < 3; ++i) {
        QFile f(libFolder + QLatin1Char('/') + QString::fromLatin1(byAge[i]));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addDays(i - 10), QFileDevice::FileModificationTime));
    }
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(List()->model()->columnCount(), 7);
    const QStringList headers{"名前", "FX1", "FX2", "接続", "ファイル", "日付", "取り込み元"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(List()->model()->headerData(c, Qt::Horizontal).toString(), headers[c]) << c;
    // By name at first, in any case.
    EXPECT_EQ(Column(LibraryModel::Name), (QStringList{"alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(Column(LibraryModel::Fx1), (QStringList{Q(EffectTypes[30]), Q(EffectTypes[10]), Q(EffectTypes[2])}));
    EXPECT_EQ(Column(LibraryModel::Fx2), (QStringList{Q(EffectTypes[5]), Q(EffectTypes[20]), Q(EffectTypes[40])}));
    EXPECT_EQ(Column(LibraryModel::Placement), (QStringList{Q(Placements[3]), Q(Placements[1]), Q(Placements[0])}));
    EXPECT_EQ(Column(LibraryModel::File), (QStringList{"alpha.syx", "Bravo.syx", "Charlie.syx"}));

    const struct {
        const char* what;
        int column;
        Qt::SortOrder order;
        QStringList names;
    } sorts[] = {
        {"name down", LibraryModel::Name, Qt::DescendingOrder, {"Charlie", "Bravo", "alpha"}},
        {"date up", LibraryModel::Date, Qt::AscendingOrder, {"Charlie", "alpha", "Bravo"}},
        {"date down", LibraryModel::Date, Qt::DescendingOrder, {"Bravo", "alpha", "Charlie"}},
        {"placement up", LibraryModel::Placement, Qt::AscendingOrder, {}},
        {"FX1 up", LibraryModel::Fx1, Qt::AscendingOrder, {}},
        {"FX2 down", LibraryModel::Fx2, Qt::DescendingOrder, {}},
        {"file down", LibraryModel::File, Qt::DescendingOrder, {"Charlie", "Bravo", "alpha"}},
    };
    for (const auto& s : sorts) {
        // A click on the header, as a user sorts.
        List()->sortByColumn(s.column, s.order);
        if (!s.names.isEmpty()) {
            EXPECT_EQ(Column(LibraryModel::Name), s.names) << s.what;
        } else {
            // Sorted by the shown text of the column itself.
            QStringList shown = Column(s.column), sorted = shown;
            std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
                return QString::compare(a, b, Qt::CaseInsensitive) < 0;
            });
            if (s.order == Qt::DescendingOrder) std::reverse(sorted.begin(), sorted.end());
            EXPECT_EQ(shown, sorted) << s.what;
        }
    }

    List()->sortByColumn(LibraryModel::Name, Qt::AscendingOrder);
    auto* filter = In<QLineEdit>("LibraryFilter");
    const struct {
        QString text;
        QStringList names;
    } filters[] = {
        {"ALPHA", {"alpha"}},
        {Q(EffectTypes[40]), {"Charlie"}},  // an FX2 type
        {Q(EffectTypes[10]), {"Bravo"}},    // an FX1 type
        {"nothing like it", {}},
        {"", {"alpha", "Bravo", "Charlie"}},
    };
    for (const auto& f : filters) {
        filter->setText(f.text);
        EXPECT_EQ(Column(LibraryModel::Name), f.names) << f.text.toStdString();
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LibraryWindowTest, SavePutsTheEditorsSetupIntoTheFolderAndTheListFollows) {
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(List()->model()->rowCount(), 0);
    NameEdit()->setText(QStringLiteral("Rev/Cho"));
    Bar("EFCT_1")->setValue(12);
    const FxSetup setup = form->Setup();
    for (int i = 0; i < 2; ++i) Button("LibrarySave")->click();
    Listed();
    const QString first = libFolder + QStringLiteral("/Rev_Cho.syx");
    const QString second = libFolder + QStringLiteral("/Rev_Cho (2).syx");
    for (const QString& path : {first, second}) {
        const ReadResult read = ReadSetupFile(Core(path));
        ASSERT_TRUE(read) << path.toStdString();
        EXPECT_EQ(read.setup->setup, setup) << path.toStdString();
    }
    EXPECT_EQ(Column(LibraryModel::File), (QStringList{"Rev_Cho (2).syx", "Rev_Cho.syx"}));
    // The file just saved is the one chosen.
    const QModelIndexList chosen = List()->selectionModel()->selectedRows(LibraryModel::File);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].data().toString(), "Rev_Cho (2).syx");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LibraryWindowTest, ASaveThatCannotBeMadeShowsTheErrorBox) {
    // The library folder's place is taken by a file.
    QDir().mkpath(QFileInfo(libFolder).path());
    Write(libFolder, {1, 2, 3});
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    Button("LibrarySave")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "ErrorBox");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(ReadAll(libFolder), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(LibraryWindowTest, LoadIsOneStepOfTheHistoryThatUndoTakesBack) {
    const FxSetup stored = Named("Stored", 25, 7, 2);
    Save(stored);
    Save(Named("Other", 3));
    LibraryWindow* w = OpenForKeys();
    ASSERT_NE(w, nullptr);
    Bar("EFCT_1")->setValue(20);
    const FxSetup edited = form->Setup();
    const QString title = form->windowTitle();

    const struct {
        const char* how;
        std::function<void()> load;
    } ways[] = {
        {"button", [&] { Button("LibraryLoad")->click(); }},
        {"Enter", [&] {
             List()->setFocus();
             QTest::keyClick(List(), Qt::Key_Return);
         }},
        {"double-click", [&] {
             const QModelIndex cell = List()->selectionModel()->selectedRows(LibraryModel::Name).value(0);
             const QPoint at = List()->visualRect(cell).center();
             int seen = 0;
             const QMetaObject::Connection c =
                 QObject::connect(List(), &QAbstractItemView::doubleClicked, [&] { ++seen; });
             // As the system delivers one: a click, then the second press
             // as a double-click.
             QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
             QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
             QObject::disconnect(c);
             EXPECT_EQ(seen, 1) << "the row's cell was not double-clicked";
         }},
    };
    for (const auto& way : ways) {
        w->show();
        Choose(QStringLiteral("Stored"));
        const int steps = form->History().index();
        way.load();
        EXPECT_EQ(form->Setup(), stored) << way.how;
        EXPECT_EQ(form->windowTitle(), "Stored.syx - Vantreo") << way.how;
        EXPECT_EQ(Combo("EfctBox")->currentIndex(), 25) << way.how;
        EXPECT_EQ(NameEdit()->text(), "Stored") << way.how;
        EXPECT_EQ(form->History().index(), steps + 1) << way.how;
        form->Undo1Click();
        EXPECT_EQ(form->History().index(), steps) << way.how;
        EXPECT_EQ(form->Setup(), edited) << way.how;
        EXPECT_EQ(form->windowTitle(), title) << way.how;
        EXPECT_EQ(Bar("EFCT_1")->value(), 20) << way.how;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LibraryWindowTest, DeleteMovesTheFileToTheTrash) {
#ifndef _WIN32
    // A trash of this test's own.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const PrivateTrash trash(data.path());
#endif
    Save(Named("Gone", 4));
    Save(Named("Kept", 5));
    const std::vector<std::uint8_t> bytes = ReadAll(libFolder + QStringLiteral("/Gone.syx"));
    LibraryWindow* w = OpenForKeys();
    ASSERT_NE(w, nullptr);
    Choose(QStringLiteral("Gone"));
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Delete);
    Listed();
    EXPECT_FALSE(QFileInfo::exists(libFolder + QStringLiteral("/Gone.syx")));
    EXPECT_TRUE(QFileInfo::exists(libFolder + QStringLiteral("/Kept.syx")));
    EXPECT_EQ(Column(LibraryModel::Name), QStringList{"Kept"});
#ifndef _WIN32
    // In the trash, whole.
    EXPECT_EQ(ReadAll(data.filePath(QStringLiteral("Trash/files/Gone.syx"))), bytes);
#else
    // In the Recycle Bin of the file's drive (the system names what is
    // there by itself).
    (void)bytes;
#endif
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes[0].text.toStdString());
}

// A new name: the setup saved under it, the old file in the trash. A name
// the name field would refuse, or a cancel, changes nothing.
TEST_F(LibraryWindowTest, RenameSavesUnderTheNewNameAndTrashesTheOldFile) {
#ifndef _WIN32
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const PrivateTrash trash(data.path());
#endif
    const FxSetup old = Named("Old", 12, 30, 2);
    Save(old);
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);

    const struct {
        const char* what;
        const char* typed;  // nothing: cancel
        const char* box;    // the box shown, if any
        QStringList files;  // the library's files after
    } rows[] = {
        {"cancel", nullptr, nullptr, {"Old.syx"}},
        {"too long", "123456789", "RenameRefusedBox", {"Old.syx"}},
        {"a tab", "a\tb", "RenameRefusedBox", {"Old.syx"}},
        {"the same name", "Old", nullptr, {"Old.syx"}},
        {"a new name", "New/1", nullptr, {"New_1.syx"}},
    };
    for (const auto& row : rows) {
        boxes.clear();
        Choose(QStringLiteral("Old"));
        QString offered;
        w->Boxes().SetDialogRunner([&](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>(QStringLiteral("RenameEdit"));
            if (!edit) {
                ADD_FAILURE() << "no name box";
                return false;
            }
            offered = edit->text();
            if (!row.typed) return false;
            edit->setText(QString::fromUtf8(row.typed));
            return true;
        });
        Button("LibraryRename")->click();
        Listed();
        EXPECT_EQ(offered, "Old") << row.what;
        if (row.box) {
            ASSERT_EQ(boxes.size(), 1u) << row.what;
            EXPECT_EQ(boxes[0].name, row.box) << row.what;
        } else {
            EXPECT_TRUE(boxes.empty()) << row.what;
        }
        EXPECT_EQ(QDir(libFolder).entryList(QDir::Files), row.files) << row.what;
        EXPECT_EQ(Column(LibraryModel::File), row.files) << row.what;
    }
    FxSetup renamed = old;
    renamed.name = "New/1";
    const ReadResult read = ReadSetupFile(Core(libFolder + QStringLiteral("/New_1.syx")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read.setup->setup, renamed);
#ifndef _WIN32
    const Bytes oldBytes = SyxBytes(ParaRec(old));
    EXPECT_EQ(ReadAll(data.filePath(QStringLiteral("Trash/files/Old.syx"))),
              std::vector<std::uint8_t>(oldBytes.begin(), oldBytes.end()));
#endif
    // The renamed file is the one chosen.
    const QModelIndexList chosen = List()->selectionModel()->selectedRows(LibraryModel::File);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].data().toString(), "New_1.syx");
}

TEST_F(LibraryWindowTest, ImportCountsWhatItAddedWhatWasThereAndWhatHeldNoSetup) {
#ifndef _WIN32
    // (The rename at the end moves a file to the trash: a trash of this
    // test's own.)
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const PrivateTrash trash(data.path());
#endif
    Save(Named("Held", 5));
    const QString songs = dir.filePath(QStringLiteral("songs"));
    ASSERT_TRUE(QDir().mkpath(songs + QStringLiteral("/live")));
    Write(songs + QStringLiteral("/a.mid"), SmfBytes(ParaRec(Named("Ballad", 7))));
    Write(songs + QStringLiteral("/b.prt"), PrtBytes(ParaRec(Named("Ballad", 7))));  // the same again
    Write(songs + QStringLiteral("/live/c.syx"), SyxBytes(ParaRec(Named("Held", 5))));  // already there
    Write(songs + QStringLiteral("/live/d.syx"), SyxBytes(ParaRec(Named("Encore", 40))));
    Write(songs + QStringLiteral("/live/bad.mid"), {'M', 'T', 'h', 'd'});
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Column(LibraryModel::Name), QStringList{"Held"});

    answers.push_back(songs);
    Button("LibraryImport")->click();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].name, "LibraryImportDialog");
    ASSERT_TRUE(TurnUntil([&] { return !w->Importing(); })) << "the import never ended";
    Listed();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "ImportBox");
    EXPECT_EQ(boxes[0].text,
              "2 件の設定を取り込みました。\nライブラリにすでにあった設定: 2 件\n設定のないファイル: 1 件");
    EXPECT_EQ(Column(LibraryModel::Name), (QStringList{"Ballad", "Encore", "Held"}));
    // Where each came from, as the system writes paths.
    const auto native = [&](const char* file) { return QDir::toNativeSeparators(songs + QString::fromLatin1(file)); };
    EXPECT_EQ(Column(LibraryModel::Origin), (QStringList{native("/a.mid"), native("/live/d.syx"), ""}));
    EXPECT_EQ(List()->model()->headerData(LibraryModel::Origin, Qt::Horizontal).toString(), "取り込み元");
    EXPECT_FALSE(In<QProgressBar>("LibraryImportProgress")->isVisible());
    EXPECT_TRUE(Button("LibraryImport")->isEnabled());

    // A new name keeps where the setup came from.
    boxes.clear();
    Choose(QStringLiteral("Ballad"));
    w->Boxes().SetDialogRunner([&](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("RenameEdit"));
        if (!edit) return false;
        edit->setText(QStringLiteral("Slow"));
        return true;
    });
    Button("LibraryRename")->click();
    Listed();
    EXPECT_EQ(Column(LibraryModel::Name), (QStringList{"Encore", "Held", "Slow"}));
    EXPECT_EQ(Column(LibraryModel::Origin), (QStringList{native("/live/d.syx"), "", native("/a.mid")}));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes[0].text.toStdString());
}

TEST_F(LibraryWindowTest, TheFilesWithoutASetupAreListedInTheBoxsDetails) {
    const QString songs = dir.filePath(QStringLiteral("songs"));
    ASSERT_TRUE(QDir().mkpath(songs));
    Write(songs + QStringLiteral("/bad.mid"), {'M', 'T', 'h', 'd'});
    Write(songs + QStringLiteral("/cut.syx"), {0xF0, 0x42});
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // The box is looked into before the fixture records it.
    QString details;
    form->SetBoxRunner([&](QMessageBox& b) {
        BoxCall call;
        call.name = b.objectName();
        call.text = b.text();
        boxes.push_back(call);
        details = b.detailedText();
    });
    answers.push_back(songs);
    Button("LibraryImport")->click();
    ASSERT_TRUE(TurnUntil([&] { return !w->Importing(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.endsWith("設定のないファイル: 2 件")) << boxes[0].text.toStdString();
    const QStringList lines = details.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << details.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QDir::toNativeSeparators(songs + QStringLiteral("/bad.mid")) + ": "))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QDir::toNativeSeparators(songs + QStringLiteral("/cut.syx")) + ": "))
        << lines[1].toStdString();
}

// The window answers during an import, and its cancel button ends it
// through the import's progress: what was saved stays.
TEST_F(LibraryWindowTest, CancelEndsAnImportWhileTheWindowAnswers) {
    const QString songs = dir.filePath(QStringLiteral("many"));
    ASSERT_TRUE(QDir().mkpath(songs));
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) {
        // Built piece by piece: GCC 12 takes "S" + a string for an overlap.
        std::string name = "S";
        name += std::to_string(i);
        Write(songs + QStringLiteral("/%1.syx").arg(i), SyxBytes(ParaRec(Named(name.c_str(), i % 48))));
    }
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    answers.push_back(songs);
    Button("LibraryImport")->click();
    EXPECT_TRUE(w->Importing());
    EXPECT_TRUE(In<QProgressBar>("LibraryImportProgress")->isVisible());
    EXPECT_FALSE(Button("LibraryImport")->isEnabled());
    // The editor and the list still take input.
    Bar("EFCT_1")->setValue(9);
    EXPECT_EQ(Cfg()[Fx1Efct1], 9);
    Button("LibraryImportCancel")->click();
    ASSERT_TRUE(TurnUntil([&] { return !w->Importing(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("キャンセル")) << boxes[0].text.toStdString();
    Listed();
    EXPECT_LT(List()->model()->rowCount(), kFiles);
}

// A listing that comes back after a newer one started is dropped: the list
// never goes back to what the folder was.
TEST_F(LibraryWindowTest, ALateResultOfAnOlderListingIsDropped) {
    Save(Named("First", 1));
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    std::atomic<bool> hold{true};
    std::atomic<int> calls{0};
    w->SetListWork([&](const std::string& folder, LibraryListing& out) {
        const auto error = ListLibrary(folder, out);
        // The first listing read the folder as it was, then waits.
        if (calls++ == 0)
            while (hold) QThread::msleep(1);
        return error;
    });
    w->Reload();
    ASSERT_TRUE(TurnUntil([&] { return calls == 1; }));
    Save(Named("Second", 2));
    w->Reload();
    ASSERT_TRUE(TurnUntil([&] { return List()->model()->rowCount() == 2; }));
    const int dropped = w->ListingsDropped();
    hold = false;
    Listed();
    EXPECT_EQ(w->ListingsDropped(), dropped + 1);
    EXPECT_EQ(Column(LibraryModel::Name), (QStringList{"First", "Second"}));
}

// Another program's change to the folder shows in the list.
TEST_F(LibraryWindowTest, TheListFollowsChangesMadeByOtherPrograms) {
    Save(Named("First", 1));
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    Write(libFolder + QStringLiteral("/Other.syx"), SyxBytes(ParaRec(Named("Other", 3))));
    EXPECT_TRUE(TurnUntil([&] { return List()->model()->rowCount() == 2; }, 10000)) << "the list did not follow";
    QFile::remove(libFolder + QStringLiteral("/First.syx"));
    EXPECT_TRUE(TurnUntil([&] { return Column(LibraryModel::Name) == QStringList{"Other"}; }, 10000));
}

// A library folder that is not there yet, made by another program (a sync
// tool bringing the library from another computer), and removed again.
TEST_F(LibraryWindowTest, TheListFollowsAFolderThatComesAndGoes) {
    ASSERT_FALSE(QFileInfo::exists(libFolder));
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(List()->model()->rowCount(), 0);
    ASSERT_TRUE(QDir().mkpath(libFolder));
    Write(libFolder + QStringLiteral("/Synced.syx"), SyxBytes(ParaRec(Named("Synced", 6))));
    EXPECT_TRUE(TurnUntil([&] { return Column(LibraryModel::Name) == QStringList{"Synced"}; }, 10000))
        << "the new folder was not seen";
    // And a file put there once the folder is watched.
    Write(libFolder + QStringLiteral("/Later.syx"), SyxBytes(ParaRec(Named("Later", 7))));
    EXPECT_TRUE(TurnUntil([&] { return List()->model()->rowCount() == 2; }, 10000));
    ASSERT_TRUE(QDir(libFolder).removeRecursively());
    EXPECT_TRUE(TurnUntil([&] { return List()->model()->rowCount() == 0; }, 10000)) << "the folder's going was not seen";
    // Made again: seen again.
    ASSERT_TRUE(QDir().mkpath(libFolder));
    Write(libFolder + QStringLiteral("/Back.syx"), SyxBytes(ParaRec(Named("Back", 8))));
    EXPECT_TRUE(TurnUntil([&] { return Column(LibraryModel::Name) == QStringList{"Back"}; }, 10000));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LibraryWindowTest, AnotherFolderIsChosenWithTheDialogAndRemembered) {
    const QString other = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    SaveToLibrary(Core(other), Named("Away", 9));
    LibraryWindow* w = Open();
    ASSERT_NE(w, nullptr);
    answers.push_back(other);
    Button("LibraryFolderButton")->click();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].name, "LibraryFolderDialog");
    Listed();
    EXPECT_EQ(w->Folder(), other);
    EXPECT_EQ(Column(LibraryModel::Name), QStringList{"Away"});
    EXPECT_EQ(RememberedSettings().value(QStringLiteral("library/folder")).toString(), other);
    // A cancel keeps the folder.
    answers.push_back(std::nullopt);
    Button("LibraryFolderButton")->click();
    EXPECT_EQ(w->Folder(), other);
}

TEST(LibraryWindowDefault, TheDefaultFolderIsVantreoInTheDocuments) {
    EXPECT_EQ(LibraryWindow::DefaultFolder(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Vantreo"));
}

}  // namespace
}  // namespace vantreo::uitest
