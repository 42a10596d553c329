/*
 * Builds the window for a test, hooks its file dialogs and message boxes, and offers helpers that
 * read the window back or drive it with simulated keys and clicks. SetUp installs both runners
 * before the window is shown; each runner records what it was handed and only then looks for an
 * answer in its queue. A test therefore fills the queues before it triggers a command and reads
 * the records afterwards. TearDown reports answers nobody took, so a dialog that never came fails
 * the test too.
 */
#include "FormFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLayout>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <sstream>

namespace vantreo::uitest {

void FormFixture::SetUp() {
    form = std::make_unique<TForm1>();
    form->SetDialogRunner([this](QFileDialog& d) -> std::optional<QString> {
        DialogCall call;
        call.name = d.objectName();
        call.filters = d.nameFilters();
        call.suffix = d.defaultSuffix();
        call.confirmsOverwrite = !d.testOption(QFileDialog::DontConfirmOverwrite);
        // Read before the option is changed below, so the record keeps what the window asked for
        // and not what this runner switched to.
        call.native = !d.testOption(QFileDialog::DontUseNativeDialog);
        // The system's own dialog (Windows) has no Qt widgets to look into
        // until it is shown; Qt's builds them from what was set up (the
        // file offered, the folder, the filters), so the dialog is looked
        // at as Qt's, as set up.
        if (call.native) d.setOption(QFileDialog::DontUseNativeDialog, true);
        call.mode = d.acceptMode();
        // Qt's own dialog gives its name box this object name, so the lookup depends on the switch
        // above having been made.
        if (auto* box = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) call.nameBox = box->text();
        else ADD_FAILURE() << "the save dialog has no name box";
        call.folder = d.directory().absolutePath();
        // Recorded before the queue is checked, so an unexpected dialog still shows up in the
        // records along with its failure.
        dialogs.push_back(call);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected save dialog " << call.name.toStdString();
            return std::nullopt;
        }
        // An empty optional in the queue means cancel, while an empty queue is a failure. The path
        // is copied out before pop_front, which destroys the element it came from.
        const bool cancel = !answers.front().has_value();
        const QString path = cancel ? QString() : *answers.front();
        answers.pop_front();
        if (cancel) return std::nullopt;
        return path;
    });
    form->SetBoxRunner([this](QMessageBox& b) {
        // Qt creates this label only for a box that has informative text; without it the format is
        // recorded as AutoText.
        const QLabel* informative = b.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        BoxCall call;
        call.name = b.objectName();
        call.title = b.windowTitle();
        call.text = b.text();
        call.informative = b.informativeText();
        call.details = b.detailedText();
        call.format = informative ? informative->textFormat() : Qt::AutoText;
        call.icon = b.icon();
        call.buttons = b.standardButtons();
        // The buttons in the order the box shows them, left to right.
        // The box is never shown, so its button row is laid out here, as the
        // style would lay it out on the screen.
        if (auto* row = b.findChild<QDialogButtonBox*>()) {
            row->resize(row->sizeHint());
            row->layout()->setGeometry(QRect(QPoint(), row->size()));
        }
        QList<QAbstractButton*> shown = b.buttons();
        // The buttons share the row as parent, so their x values compare directly; those with
        // equal x keep the order buttons() gave.
        std::stable_sort(shown.begin(), shown.end(), [](const QAbstractButton* l, const QAbstractButton* r) {
            return l->x() < r->x();
        });
        for (const QAbstractButton* button : shown) call.buttonTexts << button->text();
        if (b.defaultButton()) call.defaultButton = b.defaultButton()->text();
        if (b.escapeButton()) call.escapeButton = b.escapeButton()->text();
        boxes.push_back(call);
        // A box with any standard button returns here and takes no answer. One queued for it by
        // mistake stays for a later box, or fails in TearDown.
        if (b.standardButtons() != QMessageBox::NoButton || boxAnswers.empty()) return;
        const QString answer = boxAnswers.front();
        boxAnswers.pop_front();
        for (QAbstractButton* button : b.buttons()) {
            // The whole text must match, accelerator mark included: a button labelled "&Save" is
            // not found by "Save".
            if (button->text() == answer) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "the box has no button " << answer.toStdString();
    });
    form->show();
    form->activateWindow();
    // Key events and focus need an active window. A failure here makes the test framework skip the
    // test body, though TearDown still runs.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

void FormFixture::TearDown() {
    EXPECT_TRUE(answers.empty()) << answers.size() << " dialog answers were not used";
    EXPECT_TRUE(boxAnswers.empty()) << boxAnswers.size() << " box answers were not used";
    // The runners hold this fixture and use its queues and records. Those members are declared
    // after the form and would be destroyed before it, so the window is ended here while they
    // still exist.
    form.reset();
}

namespace {

std::string Str(const QString& s) { return s.toStdString(); }

}  // namespace

std::vector<std::uint8_t> ReadAll(const QString& path) {
    QFile f(path);
    // An empty file gives the same empty result as one that cannot be opened.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

void WriteAll(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile f(path);
    // Opening for writing empties an existing file first. A failed assertion leaves only this
    // function; the calling test goes on unless it checks for fatal failures.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Controls without an object name are left out. The lines follow the order of the child tree, so
// two windows compare equal only if their controls were created in the same order.
std::string Snapshot(const TForm1& form) {
    std::ostringstream out;
    for (QLabel* l : form.findChildren<QLabel*>()) {
        if (l->objectName().isEmpty()) continue;
        // A black label Src reading 0 at x 12, 40 wide, gives "Src=0 @12,40 ##000000": the
        // colour's name brings its own # sign.
        out << Str(l->objectName()) << '=' << Str(l->text()) << " @" << l->x() << ','
            << l->width() << " #" << Str(l->palette().color(QPalette::WindowText).name()) << '\n';
    }
    for (QRadioButton* r : form.findChildren<QRadioButton*>())
        if (!r->objectName().isEmpty()) out << Str(r->objectName()) << '=' << r->isChecked() << '\n';
    for (QComboBox* c : form.findChildren<QComboBox*>())
        if (!c->objectName().isEmpty()) out << Str(c->objectName()) << '=' << c->currentIndex() << '\n';
    for (QScrollBar* b : form.findChildren<QScrollBar*>())
        if (!b->objectName().isEmpty()) out << Str(b->objectName()) << '=' << b->value() << '\n';
    for (UpDown* u : form.findChildren<UpDown*>())
        if (!u->objectName().isEmpty()) out << Str(u->objectName()) << '=' << u->position() << '\n';
    for (QLineEdit* e : form.findChildren<QLineEdit*>())
        if (!e->objectName().isEmpty()) out << Str(e->objectName()) << '=' << Str(e->text()) << '\n';
    out << "cfg=";
    for (auto w : form.Setup().cfg) out << w << ' ';
    out << "\nname=" << form.Setup().name << '\n';
    return out.str();
}

void TypeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // Key_unknown leaves the text as the only content, so characters with no key of their own
        // can be sent. A character outside the basic plane goes out as two events, one per UTF-16
        // unit.
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void PickItem(QComboBox* box, int index) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    const QModelIndex item = box->model()->index(index, 0);
    // An item scrolled out of sight has no clickable place, so it is brought into view before its
    // rectangle is taken. That rectangle is in viewport coordinates, hence the click on the
    // viewport and not on the view.
    view->scrollTo(item);
    const QRect r = view->visualRect(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    // A click that missed the item leaves the list open; close it so the
    // next step starts from a closed list.
    if (view->isVisible()) {
        ADD_FAILURE() << "the list stayed open";
        box->hidePopup();
    }
}

void ClickArrow(UpDown* arrows, bool up, int n) {
    // The arrow is clicked at its centre, and an n of zero or less clicks nothing.
    for (int i = 0; i < n; ++i) QTest::mouseClick(up ? arrows->upArrow() : arrows->downArrow(), Qt::LeftButton);
}

QRect Thumb(QScrollBar* bar) {
    // The option is filled by hand because the scroll bar's own initStyleOption is protected. The
    // result is in the bar's coordinates.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Horizontal;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    // The page step sets the thumb's length: in Qt's common style a range of 0 to 90 with a page
    // of 10 gives 10/100 of the groove, 20 pixels of 200, unless the style's minimum is longer.
    opt.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
}

}  // namespace vantreo::uitest
