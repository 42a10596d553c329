// The name edit: at most eight CP932 bytes, whatever way the text comes in.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodQueryEvent>
#include <QGuiApplication>
#include <QTest>

#include "FormFixture.h"

namespace vantreo::uitest {
namespace {

using NameEditTest = FormFixture;

struct NameCase {
    const char* what;
    const char* start;   // the edit's text before, cursor at the end
    const char* typed;   // typed one character at a time
    const char* result;  // the edit's text after
    std::string bytes;   // FxName after, CP932
};

TEST_F(NameEditTest, HoldsAtMostEightBytes) {
    const NameCase table[] = {
        {"eight single-byte characters fit", "", "ABCDEFGH", "ABCDEFGH", "ABCDEFGH"},
        {"a ninth byte is refused", "ABCDEFGH", "I", "ABCDEFGH", "ABCDEFGH"},
        {"double-byte characters count two", "", "あいうえ", "あいうえ", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6"},
        {"after four double-byte characters nothing fits", "あいうえ", "A", "あいうえ",
         "\x82\xa0\x82\xa2\x82\xa4\x82\xa6"},
        {"a double-byte character does not fit into one byte", "ABCDEFG", "あ", "ABCDEFG", "ABCDEFG"},
        {"mixed", "Fx", "ホール", "Fxホール", "Fx\x83\x7a\x81\x5b\x83\x8b"},
        {"a character without CP932 code is refused", "Ab", "한", "Ab", "Ab"},
        {"the wave dash as Linux types it", "", "〜", "〜", "\x81\x60"},
        {"the half-width katakana take one byte", "", "ｶﾀｶﾅｶﾀｶﾅｶ", "ｶﾀｶﾅｶﾀｶﾅ", "\xb6\xc0\xb6\xc5\xb6\xc0\xb6\xc5"},
    };
    QLineEdit* edit = NameEdit();
    edit->setFocus();
    for (const NameCase& c : table) {
        edit->setText(QString::fromUtf8(c.start));
        edit->end(false);
        TypeText(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.result)) << c.what;
        EXPECT_EQ(form->Setup().name, c.bytes) << c.what;
    }
}

TEST_F(NameEditTest, PastingTooMuchIsRefusedWhole) {
    QLineEdit* edit = NameEdit();
    edit->setFocus();
    edit->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("ABCDEFGHIJ"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(form->Setup().name, "");

    edit->setText(QStringLiteral("Rev"));
    edit->end(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("ホール"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "Rev");
    // A line break in pasted text would go to the module as a raw byte.
    QGuiApplication::clipboard()->setText(QStringLiteral("A\nB"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "Rev");
    QGuiApplication::clipboard()->setText(QStringLiteral("ホル"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "Revホル");
    EXPECT_EQ(form->Setup().name, "Rev\x83\x7a\x83\x8b");
}

TEST_F(NameEditTest, DeletingEverythingLeavesAnEmptyName) {
    QLineEdit* edit = NameEdit();
    edit->setFocus();
    edit->end(false);
    for (int i = 0; i < 7; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(form->Setup().name, "");
    // An empty name goes out as eight spaces.
    const ParaList list = ParaRec(form->Setup());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list.msg[static_cast<std::size_t>(i)].dataLo, 0x20) << i;
}

TEST_F(NameEditTest, TheNameFollowsTheSlotLoadsAndTakesNoInputMethod) {
    QLineEdit* edit = NameEdit();
    EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));
    // The platform's input method asks the focused widget, not the attribute.
    edit->setFocus();
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(edit, &query);
    EXPECT_FALSE(query.value(Qt::ImEnabled).toBool());
    edit->setFocus();
    edit->selectAll();
    TypeText(edit, QStringLiteral("名前"));
    EXPECT_EQ(form->Setup().name, "\x96\xbc\x91\x4f");
    // The name is not per slot: both slots show it.
    QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
    EXPECT_EQ(edit->text(), "名前");
    EXPECT_EQ(form->Setup().name, "\x96\xbc\x91\x4f");
}

}  // namespace
}  // namespace vantreo::uitest
