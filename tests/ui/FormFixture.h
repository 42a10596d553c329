// A fresh editor window per test, shown and active, with its modal windows
// answered by the test instead of a user: every save dialog and message box
// is recorded as it was set up, and each save dialog takes the next answer
// from a queue (a path to confirm, or nothing to cancel).
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/FxCfg.h"
#include "ui/Language.h"
#include "ui/Mainform.h"
#include "ui/UpDown.h"

namespace vantreo {
// How a test's row names its language in the test's name and its messages.
inline void PrintTo(Language language, std::ostream* os) { *os << LanguageCode(language); }
}  // namespace vantreo

namespace vantreo::uitest {

// Turns the event loop until done() holds or the deadline passes; whether
// it came to hold. For what the window does off its own thread (a write
// into a song, a listing or an import of the library).
template <typename Done>
bool TurnUntil(Done done, int deadlineMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > deadlineMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The file dialog each system's users know: the system's own on Windows,
// Qt's elsewhere.
#ifdef _WIN32
inline constexpr bool kSystemFileDialog = true;
#else
inline constexpr bool kSystemFileDialog = false;
#endif

struct DialogCall {
    QString name;
    QStringList filters;
    QString suffix;
    bool confirmsOverwrite = true;
    bool native = true;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString nameBox;  // what the name box offers
    QString folder;   // the folder the dialog opens in
};

struct BoxCall {
    QString name;
    QString title;
    QString text;
    QString informative;  // the second line, under the text
    QString details;      // behind the box's details button
    Qt::TextFormat format = Qt::AutoText;  // of the informative text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts;  // every button, standard or not, left to right as shown
    QString defaultButton;    // the text of the button Enter presses
    QString escapeButton;     // the text of the button Esc presses
};

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T>
    T* Find(const char* name) const {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    QRadioButton* Radio(const char* name) const { return Find<QRadioButton>(name); }
    QLabel* Label(const char* name) const { return Find<QLabel>(name); }
    QComboBox* Combo(const char* name) const { return Find<QComboBox>(name); }
    QScrollBar* Bar(const char* name) const { return Find<QScrollBar>(name); }
    UpDown* Arrows(const char* name) const { return Find<UpDown>(name); }
    QLineEdit* NameEdit() const { return Find<QLineEdit>("e_name"); }
    QAction* Action(const char* name) const { return Find<QAction>(name); }

    const FxCfg& Cfg() const { return form->Setup().cfg; }

    std::unique_ptr<TForm1> form;
    std::deque<std::optional<QString>> answers;
    std::vector<DialogCall> dialogs;
    std::vector<BoxCall> boxes;
    // Answers for message boxes with buttons of their own: the text of the
    // button to click, taken in order. A box it finds none for is left
    // without a click, as if closed.
    std::deque<QString> boxAnswers;
};

// The window with a scratch folder of the test's own, for the commands that
// open and write files.
class FolderFixture : public FormFixture {
protected:
    // The file of that name in the folder.
    QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// A file's bytes; none when it cannot be read.
std::vector<std::uint8_t> ReadAll(const QString& path);
// Makes a file of exactly these bytes.
void WriteAll(const QString& path, const std::vector<std::uint8_t>& bytes);

// What a user sees: every control's text, state and colour, and the setup.
// Two windows in the same state give the same snapshot.
std::string Snapshot(const TForm1& form);

// Types text as key presses carrying it, one character at a time (Japanese
// included), into the widget with the focus.
void TypeText(QWidget* w, const QString& text);

// Picks an item of a drop-down list the way a user does: opens the list and
// clicks the item.
void PickItem(QComboBox* box, int index);

// Clicks an up-down arrow n times.
void ClickArrow(UpDown* arrows, bool up, int n = 1);

// "Japanese" or "English": the rows of a test run in both languages.
inline std::string LanguageName(const ::testing::TestParamInfo<Language>& row) {
    return row.param == Language::English ? "English" : "Japanese";
}

// Where a horizontal scroll bar's thumb is, as its style draws it.
QRect Thumb(QScrollBar* bar);

}  // namespace vantreo::uitest
