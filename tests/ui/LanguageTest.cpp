// The window in English and back (ファイル → 言語 / Language): every text of
// the window, its menus and the library window changes at once and comes
// back exactly as it was; the choice is remembered; every control has a
// name and a description a screen reader can say, in the language chosen.
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "midi/Ports.h"
#include "model/ValueLists.h"
#include "ui/Language.h"
#include "ui/FileNames.h"
#include "ui/LibraryWindow.h"
#include "ui/MidiLink.h"
#include "ui/MidiSettings.h"

namespace vantreo::uitest {
namespace {

// Kana, kanji and the full-width forms: what no English text holds.
bool HasJapanese(const QString& s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

using Texts = std::map<std::string, QString>;

void AddMenu(Texts& t, const std::string& at, QMenu* menu) {
    t[at + ":title"] = menu->title();
    int i = 0;
    for (QAction* a : menu->actions()) {
        const std::string key = at + "/" + (a->objectName().isEmpty() ? std::to_string(i) : a->objectName().toStdString());
        ++i;
        if (a->isSeparator()) continue;
        if (a->menu()) {
            AddMenu(t, key, a->menu());
        } else {
            t[key] = a->text();
        }
    }
}

// Every text a window shows or says, keyed by where it is: its title, its
// menus all the way down, each named control's text, placeholder, tool tip,
// accessible name and description, and the list's headings.
Texts TextsOf(QWidget* window) {
    Texts t;
    const std::string w = window->objectName().toStdString();
    auto* main = qobject_cast<QMainWindow*>(window);
    const QWidget* panel = main ? main->centralWidget() : nullptr;
    t[w + ":title"] = window->windowTitle();
    if (main) {
        for (QAction* a : main->menuBar()->actions())
            if (a->menu()) AddMenu(t, w + "/" + a->objectName().toStdString(), a->menu());
    }
    for (QWidget* c : window->findChildren<QWidget*>()) {
        const std::string name = c->objectName().toStdString();
        if (name.empty() || name.rfind("qt_", 0) == 0) continue;
        // Keyed by the named controls it lies in (not the window's panel),
        // so that the two sets of arrows ("up", "down" in Source and in
        // Amount) are both kept.
        std::string key = name;
        for (QWidget* p = c->parentWidget(); p && p != window && p != panel; p = p->parentWidget())
            if (!p->objectName().isEmpty()) key = p->objectName().toStdString() + "/" + key;
        key = w + "/" + key;
        if (auto* b = qobject_cast<QAbstractButton*>(c)) t[key + ":text"] = b->text();
        if (auto* l = qobject_cast<QLabel*>(c)) t[key + ":text"] = l->text();
        if (auto* e = qobject_cast<QLineEdit*>(c)) t[key + ":placeholder"] = e->placeholderText();
        if (auto* v = qobject_cast<QTableView*>(c)) {
            for (int col = 0; col < v->model()->columnCount(); ++col)
                t[key + ":heading" + std::to_string(col)] = v->model()->headerData(col, Qt::Horizontal).toString();
        }
        t[key + ":tip"] = c->toolTip();
        t[key + ":name"] = c->accessibleName();
        t[key + ":description"] = c->accessibleDescription();
    }
    return t;
}

// The controls a user works with, as a screen reader finds them: buttons,
// lists, edits, bars, spin boxes, tables, progress and the arrows; not the
// parts Qt builds inside a control (a spin box's edit, a table's scroll
// bars, an edit's clear button).
std::vector<QWidget*> ControlsOf(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QWidget* c : window->findChildren<QWidget*>()) {
        bool inner = false;
        for (QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
                qobject_cast<QComboBox*>(p) || qobject_cast<QLineEdit*>(p) || qobject_cast<QMenuBar*>(p))
                inner = true;
        }
        if (inner || qobject_cast<QMenuBar*>(c) || qobject_cast<QMenu*>(c)) continue;
        if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QLineEdit*>(c) ||
            qobject_cast<QAbstractSlider*>(c) || qobject_cast<QAbstractSpinBox*>(c) ||
            qobject_cast<QAbstractItemView*>(c) || qobject_cast<QProgressBar*>(c) || qobject_cast<UpDown*>(c))
            controls.push_back(c);
    }
    return controls;
}

// The window's language comes back to Japanese after each test, whatever
// the test did.
class LanguageTest : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        RememberedSettings().setValue(QStringLiteral("library/folder"), folder.path());
    }
    void TearDown() override {
        if (form && form->Library()) {
            EXPECT_TRUE(TurnUntil([&] { return !form->Library()->Listing(); }));
        }
        FormFixture::TearDown();
        SetLanguage(Language::Japanese);
        RememberLanguage(Language::Japanese);
        RememberedSettings().remove(QStringLiteral("library/folder"));
    }
    LibraryWindow* OpenLibrary() {
        Action("Library1")->trigger();
        LibraryWindow* w = form->Library();
        if (!w) {
            ADD_FAILURE() << "no library window";
            return nullptr;
        }
        EXPECT_TRUE(TurnUntil([&] { return !w->Listing(); })) << "the listing never ended";
        return w;
    }
    Texts AllTexts() {
        Texts t = TextsOf(form.get());
        if (form->Library()) t.merge(TextsOf(form->Library()));
        return t;
    }
    QTemporaryDir folder;
};

// The item that leads to the language, and the languages, read the same in
// both: whoever reads only one of them finds the way back.
bool SameInBoth(const std::string& key) {
    return key.find("/Language1") != std::string::npos;
}

TEST_F(LanguageTest, EveryTextChangesAtOnceAndComesBackExactly) {
    ASSERT_NE(OpenLibrary(), nullptr);
    const Texts japanese = AllTexts();
    EXPECT_EQ(japanese.at("Form1/File1:title"), "ファイル(&F)");
    EXPECT_EQ(japanese.at("Form1/File1/Language1:title"), "言語 / Language(&G)");
    EXPECT_TRUE(Action("LanguageJa1")->isChecked());

    Action("LanguageEn1")->trigger();
    const Texts english = AllTexts();
    ASSERT_EQ(english.size(), japanese.size());
    int changed = 0;
    for (const auto& [key, text] : english) {
        if (SameInBoth(key)) {
            EXPECT_EQ(text, japanese.at(key)) << key;
            continue;
        }
        EXPECT_FALSE(HasJapanese(text)) << key << ": \"" << text.toStdString() << '"';
        changed += text != japanese.at(key);
    }
    EXPECT_GT(changed, 60);
    // A few as an English-speaking user reads them.
    EXPECT_EQ(english.at("Form1/File1:title"), "&File");
    EXPECT_EQ(english.at("Form1/File1/Open1"), "&Open...");
    EXPECT_EQ(english.at("Form1/Edit1/Undo1"), "&Undo");
    EXPECT_EQ(english.at("Form1/Midi1/MidiSend1"), "&Send Setup");
    EXPECT_EQ(english.at("Form1/Midi1/MidiPause1/MidiPause_" + std::to_string(midi::kDefaultPauseMs)),
              QString::number(midi::kDefaultPauseMs) + " ms (default)");
    EXPECT_EQ(english.at("LibraryWindow:title"), "Library - Vantreo");
    EXPECT_EQ(english.at("LibraryWindow/LibraryList:heading0"), "Name");
    EXPECT_EQ(english.at("LibraryWindow/LibraryStatus:text"), "Setups: 0");
    EXPECT_EQ(english.at("Form1/EfctBox:name"), "FX1 effect type");

    // Chosen and remembered: the next window (the next run) starts in English.
    EXPECT_TRUE(Action("LanguageEn1")->isChecked());
    EXPECT_FALSE(Action("LanguageJa1")->isChecked());
    EXPECT_EQ(CurrentLanguage(), Language::English);
    EXPECT_EQ(RememberedLanguage(), Language::English);
    {
        TForm1 next;
        EXPECT_EQ(next.findChild<QAction*>(QStringLiteral("Exit1"))->text(), "E&xit");
        EXPECT_TRUE(next.findChild<QAction*>(QStringLiteral("LanguageEn1"))->isChecked());
    }

    Action("LanguageJa1")->trigger();
    const Texts back = AllTexts();
    for (const auto& [key, text] : japanese) EXPECT_EQ(back.at(key), text) << key;
    EXPECT_EQ(RememberedLanguage(), Language::Japanese);
}

// Why the library's folder cannot be read is the core's text: after a
// switch the status line says it in the new language, not half in the old.
TEST_F(LanguageTest, TheLibraryFoldersFaultFollowsTheLanguage) {
    const QString file = folder.filePath(QStringLiteral("not-a-folder"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    RememberedSettings().setValue(QStringLiteral("library/folder"), file);
    LibraryWindow* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    auto* status = w->findChild<QLabel*>(QStringLiteral("LibraryStatus"));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->text().startsWith(QStringLiteral("フォルダを読めません: "))) << status->text().toStdString();
    const QString japanese = status->text();

    Action("LanguageEn1")->trigger();
    ASSERT_TRUE(TurnUntil([&] { return !w->Listing() && !HasJapanese(status->text()); }))
        << status->text().toStdString();
    EXPECT_EQ(status->text(), "Cannot read the folder: Not a folder");

    Action("LanguageJa1")->trigger();
    ASSERT_TRUE(TurnUntil([&] { return !w->Listing() && status->text() == japanese; })) << status->text().toStdString();
}

// The columns were fitted to the Japanese headings and a row; after a switch
// each heading of the new language fits its column whole, and a column the
// user widened keeps its width.
TEST_F(LanguageTest, TheLibrarysHeadingsFitAfterASwitch) {
    SaveToLibrary(CoreFileName(folder.path()), FxSetup::Defaults());
    LibraryWindow* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    auto* list = w->findChild<QTableView*>(QStringLiteral("LibraryList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    QHeaderView* header = list->horizontalHeader();
    header->resizeSection(LibraryModel::File, 400);

    Action("LanguageEn1")->trigger();
    for (int c = 0; c < header->count() - 1; ++c) {  // the last stretches to the edge
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
            << "\"" << list->model()->headerData(c, Qt::Horizontal).toString().toStdString() << "\" is cut";
    }
    EXPECT_EQ(header->sectionSize(LibraryModel::File), 400);
}

// Texts made as the windows work, not when they are built: the port lists
// as they open, an import's report with the files it skipped and why, the
// rename dialog. In English none holds Japanese.
TEST_F(LanguageTest, TextsMadeAsTheWindowsWorkSpeakEnglish) {
    Action("LanguageEn1")->trigger();
    using Listing = midi::PortListing;
    for (const auto& [what, listing] : {std::pair{"no back end", Listing{}},
                                        std::pair{"no ports", Listing{{}, {"JACK"}, {}}},
                                        std::pair{"a port", Listing{{{"JACK", "NS5R:in"}}, {"JACK"}, {}}}}) {
        form->Midi().SetPortLister([listing = listing] { return listing; });
        form->Midi().SetInputLister([listing = listing] { return listing; });
        for (const char* name : {"MidiPort1", "MidiInPort1"}) {
            auto* menu = Find<QMenu>(name);
            ASSERT_NE(menu, nullptr);
            emit menu->aboutToShow();
            ASSERT_TRUE(form->Midi().WaitIdle(std::chrono::seconds(5))) << what;
            ASSERT_FALSE(menu->actions().isEmpty()) << what;
            for (QAction* a : menu->actions()) EXPECT_FALSE(HasJapanese(a->text())) << what << ": " << a->text().toStdString();
            EXPECT_EQ(menu->actions()[0]->text(), "None") << what;
        }
    }

    LibraryWindow* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    QTemporaryDir songs;
    ASSERT_TRUE(songs.isValid());
    {
        QFile bad(songs.filePath(QStringLiteral("bad.mid")));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("MThd");
    }
    answers.push_back(songs.path());
    w->findChild<QPushButton*>(QStringLiteral("LibraryImport"))->click();
    ASSERT_TRUE(TurnUntil([&] { return !w->Importing() && !w->Listing(); })) << "the import never ended";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Setups imported: 0\nAlready in the library: 0\nFiles without a setup: 1");
    const QString status = w->findChild<QLabel*>(QStringLiteral("LibraryStatus"))->text();
    EXPECT_FALSE(HasJapanese(status)) << status.toStdString();
    // The file skipped, and why, behind the box's details button.
    EXPECT_TRUE(boxes[0].details.startsWith(QDir::toNativeSeparators(songs.filePath(QStringLiteral("bad.mid"))) + ": "))
        << boxes[0].details.toStdString();
    EXPECT_FALSE(HasJapanese(boxes[0].details)) << boxes[0].details.toStdString();

    SaveToLibrary(CoreFileName(folder.path()), FxSetup::Defaults());
    w->Reload();
    ASSERT_TRUE(TurnUntil([&] { return !w->Listing(); }));
    auto* list = w->findChild<QTableView*>(QStringLiteral("LibraryList"));
    ASSERT_EQ(list->model()->rowCount(), 1);
    list->selectRow(0);
    QStringList seen;
    w->Boxes().SetDialogRunner([&](QDialog& d) {
        seen << d.windowTitle();
        for (QLabel* l : d.findChildren<QLabel*>()) seen << l->text();
        for (QPushButton* b : d.findChildren<QPushButton*>()) seen << b->text();
        for (QLineEdit* e : d.findChildren<QLineEdit*>()) seen << e->accessibleName() << e->accessibleDescription();
        return false;
    });
    w->findChild<QPushButton*>(QStringLiteral("LibraryRename"))->click();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen[0], "Rename");
    EXPECT_TRUE(seen.contains("Cancel")) << seen.join(" | ").toStdString();
    for (const QString& s : seen) EXPECT_FALSE(HasJapanese(s)) << s.toStdString();
}

// Boxes, dialogs and Qt's own buttons made while English is chosen are in
// English; the file dialogs' filters too.
TEST_F(LanguageTest, BoxesDialogsAndFiltersSpeakTheLanguage) {
    Action("LanguageEn1")->trigger();
    // Sending without a port: the box that asks for one.
    Action("MidiSend1")->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No output port is selected.\nChoose one in the MIDI menu, under Output Port.");

    // The test notes' dialog, with Qt's own Cancel button in English.
    QStringList seen;
    form->Midi().SetDialogRunner([&](QDialog& d) {
        seen << d.windowTitle();
        for (QPushButton* b : d.findChildren<QPushButton*>()) seen << b->text();
        for (QLabel* l : d.findChildren<QLabel*>()) seen << l->text();
        auto* phrase = d.findChild<QComboBox*>(QStringLiteral("TestPhrase"));
        for (int i = 0; phrase && i < phrase->count(); ++i) seen << phrase->itemText(i);
        return false;
    });
    Action("MidiTestSetup1")->trigger();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen[0], "Test Note Settings");
    EXPECT_TRUE(seen.contains("Cancel")) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen.contains("&Velocity:")) << seen.join(" | ").toStdString();
    for (const QString& s : seen) EXPECT_FALSE(HasJapanese(s)) << s.toStdString();

    answers.push_back(std::nullopt);
    Action("Open1")->trigger();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].filters.first(), "SMF, PRT, SysEx (*.MID *.PRT *.SYX)");
    EXPECT_EQ(dialogs[0].filters.last(), "All Files (*)");
    for (const QString& f : dialogs[0].filters) EXPECT_FALSE(HasJapanese(f)) << f.toStdString();

    // Back in Japanese, Qt's own button speaks Japanese again (where Qt's
    // Japanese is installed, as the program's packages have it).
    Action("LanguageJa1")->trigger();
    seen.clear();
    Action("MidiTestSetup1")->trigger();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen[0], "テスト音の設定");
    EXPECT_FALSE(seen.contains("Cancel")) << seen.join(" | ").toStdString();
}

// Each menu's accelerator letters are its own: every item has one, and no
// two items of a menu share one, in either language.
TEST_F(LanguageTest, EveryMenuItemHasItsOwnAcceleratorInBothLanguages) {
    for (const char* language : {"LanguageJa1", "LanguageEn1"}) {
        Action(language)->trigger();
        std::vector<QMenu*> menus;
        for (QAction* a : form->menuBar()->actions())
            if (a->menu()) menus.push_back(a->menu());
        for (std::size_t m = 0; m < menus.size(); ++m) {
            std::set<QChar> letters;
            for (QAction* a : menus[m]->actions()) {
                if (a->isSeparator() || a->parent() == form->findChild<QObject*>(QStringLiteral("Language1")) ||
                    a->objectName() == "LanguageJa1" || a->objectName() == "LanguageEn1")
                    continue;
                if (a->menu()) menus.push_back(a->menu());
                const QString text = a->text();
                const qsizetype at = text.indexOf(QLatin1Char('&'));
                if (a->objectName().startsWith("MidiPause_")) continue;  // numbers, picked by their digits
                ASSERT_GE(at, 0) << language << ": " << text.toStdString() << " has no accelerator";
                ASSERT_LT(at + 1, text.size()) << language << ": " << text.toStdString();
                const QChar letter = text[at + 1].toLower();
                EXPECT_TRUE(letters.insert(letter).second)
                    << language << ": " << text.toStdString() << " shares its letter in " << menus[m]->title().toStdString();
            }
        }
    }
}

// What a screen reader says of each control: a name and a description, in
// the language chosen, the slot's controls naming the slot shown and the
// arrows saying the value beside them.
class AccessibleTextTest : public LanguageTest, public ::testing::WithParamInterface<Language> {};

TEST_P(AccessibleTextTest, EveryControlHasANameAndADescription) {
    Action(GetParam() == Language::English ? "LanguageEn1" : "LanguageJa1")->trigger();
    ASSERT_NE(OpenLibrary(), nullptr);
    std::vector<QWidget*> windows{form.get(), form->Library()};
    for (QWidget* window : windows) {
        std::set<QString> names;
        const std::vector<QWidget*> controls = ControlsOf(window);
        EXPECT_GE(controls.size(), 9u) << window->objectName().toStdString();
        for (QWidget* c : controls) {
            const std::string what = window->objectName().toStdString() + "/" + c->objectName().toStdString() + " (" +
                                     c->metaObject()->className() + ")";
            QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(c);
            ASSERT_NE(ai, nullptr) << what;
            // The control's own name and description, not what Qt falls
            // back to (a button's caption, a list's value, the tool tip).
            const QString name = c->accessibleName();
            const QString description = c->accessibleDescription();
            EXPECT_FALSE(name.isEmpty()) << what;
            EXPECT_FALSE(description.isEmpty()) << what;
            EXPECT_EQ(ai->text(QAccessible::Description), description) << what;
            if (qobject_cast<QComboBox*>(c)) {
                // On Linux Qt names a list by its value; the label that
                // names it carries the list's name there.
                const auto labels = ai->relations(QAccessible::Label);
                ASSERT_EQ(labels.size(), 1) << what << ": no label names it";
                EXPECT_EQ(labels[0].first->text(QAccessible::Name), name) << what;
#ifndef Q_OS_UNIX
                EXPECT_EQ(ai->text(QAccessible::Name), name) << what;
#endif
            } else {
                EXPECT_EQ(ai->text(QAccessible::Name), name) << what;
            }
            // A caption that labels it says the same name.
            for (const auto& [label, relation] : ai->relations(QAccessible::Label))
                EXPECT_EQ(label->text(QAccessible::Name), name) << what;
            EXPECT_TRUE(names.insert(name).second) << what << ": \"" << name.toStdString() << "\" twice";
            if (GetParam() == Language::English) {
                EXPECT_FALSE(HasJapanese(name)) << what << ": " << name.toStdString();
                EXPECT_FALSE(HasJapanese(description)) << what << ": " << description.toStdString();
            }
        }
    }
    // The test notes' dialog too.
    int dialogControls = 0;
    form->Midi().SetDialogRunner([&](QDialog& d) {
        for (QWidget* c : ControlsOf(&d)) {
            if (qobject_cast<QPushButton*>(c)) continue;  // OK and Cancel say their text
            ++dialogControls;
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
            EXPECT_FALSE(c->accessibleDescription().isEmpty()) << c->objectName().toStdString();
            if (GetParam() == Language::English) {
                EXPECT_FALSE(HasJapanese(c->accessibleName() + c->accessibleDescription())) << c->objectName().toStdString();
            }
        }
        return false;
    });
    Action("MidiTestSetup1")->trigger();
    EXPECT_EQ(dialogControls, 4);

    // The slot shown: its controls say FX2 once EF2 is chosen.
    QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
    for (const char* name : {"EfctBox", "EFCT_1", "EFCT_2", "Source", "Amount"}) {
        const QString said = Find<QWidget>(name)->accessibleName();
        EXPECT_TRUE(said.startsWith("FX2")) << name << ": " << said.toStdString();
    }
    // The arrows say the value their label shows, as it changes.
    ClickArrow(Arrows("Source"), true, 2);
    EXPECT_TRUE(Arrows("Source")->accessibleDescription().endsWith(Label("Src")->text()))
        << Arrows("Source")->accessibleDescription().toStdString();
    ClickArrow(Arrows("Amount"), false, 3);
    EXPECT_TRUE(Arrows("Amount")->accessibleDescription().endsWith("-3"))
        << Arrows("Amount")->accessibleDescription().toStdString();
}

// The drawn value controls say their value as the window shows it, and take
// a value or a step a screen reader asks for as an edit; the labels that
// show a value say that value, not a name in its place.
TEST_P(AccessibleTextTest, ValuesAreSaidAsTheWindowShowsThem) {
    Action(GetParam() == Language::English ? "LanguageEn1" : "LanguageJa1")->trigger();
    struct Row {
        const char* control;
        const char* label;
        QAccessible::Role role;
    };
    for (const Row& row : {Row{"EFCT_1", "EFCT_R1", QAccessible::Slider}, Row{"EFCT_2", "EFCT_R2", QAccessible::Slider},
                           Row{"Source", "Src", QAccessible::SpinBox}, Row{"Amount", "Src2", QAccessible::SpinBox}}) {
        QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(Find<QWidget>(row.control));
        ASSERT_NE(ai, nullptr) << row.control;
        EXPECT_EQ(ai->role(), row.role) << row.control;
        QAccessibleValueInterface* value = ai->valueInterface();
        ASSERT_NE(value, nullptr) << row.control;
        QAccessibleActionInterface* actions = ai->actionInterface();
        ASSERT_NE(actions, nullptr) << row.control;
        QLabel* label = Label(row.label);
        EXPECT_EQ(ai->text(QAccessible::Value), label->text()) << row.control;

        // A step up, as a screen reader asks for it, is an edit: the label,
        // the value said and the setup follow, and undo takes it back.
        const QString before = label->text();
        const int at = value->currentValue().toInt();
        actions->doAction(QAccessibleActionInterface::increaseAction());
        EXPECT_EQ(value->currentValue().toInt(), at + 1) << row.control;
        EXPECT_NE(label->text(), before) << row.control;
        EXPECT_EQ(ai->text(QAccessible::Value), label->text()) << row.control;
        // A value set outright, then the lowest (the range's end holds).
        value->setCurrentValue(value->maximumValue());
        EXPECT_EQ(value->currentValue(), value->maximumValue()) << row.control;
        EXPECT_EQ(ai->text(QAccessible::Value), label->text()) << row.control;
        value->setCurrentValue(value->minimumValue().toInt() - 5);
        EXPECT_EQ(value->currentValue(), value->minimumValue()) << row.control;
        EXPECT_EQ(ai->text(QAccessible::Value), label->text()) << row.control;

        // The label says what it shows; what it is, is its description.
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(shown, nullptr) << row.label;
        EXPECT_EQ(shown->text(QAccessible::Name), label->text()) << row.label;
        EXPECT_FALSE(shown->text(QAccessible::Description).isEmpty()) << row.label;
    }
    EXPECT_TRUE(Action("Undo1")->isEnabled());
    EXPECT_EQ(Label("EFCT_R1")->text(), "DRY");
    EXPECT_EQ(Label("Src2")->text(), QString::number(WordRange(Fx1Amount).lo));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, AccessibleTextTest, ::testing::Values(Language::Japanese, Language::English),
                         LanguageName);

}  // namespace
}  // namespace vantreo::uitest
