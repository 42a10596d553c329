#include "ui/Mainform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>
#include <utility>
#include <vector>

#include "fileio/SetupFile.h"
#include "fileio/SongFile.h"
#include "model/IoError.h"
#include "ui/FileNames.h"
#include "formats/FileFormats.h"
#include "formats/Reader.h"
#include "formats/Song.h"
#include "model/Cp932.h"
#include "model/ValueLists.h"
#include "ui/Application.h"
#include "ui/EditHistory.h"
#include "ui/Fonts.h"
#include "ui/WindowStyle.h"
#include "ui/MidiLink.h"
#include "ui/NameEdit.h"
#include "ui/UpDown.h"

namespace vantreo {

namespace {

constexpr int kClientWidth = 313;
constexpr int kClientHeight = 155;

// Src2 grows to the left from here, so that "-15" stays inside its frame.
constexpr int kSrc2Right = 228;

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A value outside a list (which the controls never produce) shows as the
// nearest end rather than reading past the table.
template <typename List>
QString ListText(const List& list, int index) {
    const int last = static_cast<int>(list.size()) - 1;
    return Text(list[static_cast<std::size_t>(std::clamp(index, 0, last))]);
}

void SetTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

// The balance bars move by one on a trough click, which in Qt also makes the
// thumb as small as the style allows. A square thumb, as wide as the bar is
// high, reads better and is easier to grab.
class BarStyle : public QProxyStyle {
public:
    // Based on a fresh copy of the window's style (a proxy may not share the
    // application's own).
    BarStyle() : QProxyStyle(CreateWindowStyle()) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ScrollBarSliderMin && widget) return widget->height();
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A balance bar's keys, as on the platform the window was drawn for: left,
// up and page up move towards dry, right, down and page down towards effect,
// Home and End jump to the ends. (Qt's horizontal scroll bar turns the left
// and right arrows round.)
class BalanceBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up: triggerAction(SliderSingleStepSub); return;
            case Qt::Key_Right:
            case Qt::Key_Down: triggerAction(SliderSingleStepAdd); return;
            case Qt::Key_PageUp: triggerAction(SliderPageStepSub); return;
            case Qt::Key_PageDown: triggerAction(SliderPageStepAdd); return;
            case Qt::Key_Home: triggerAction(SliderToMinimum); return;
            case Qt::Key_End: triggerAction(SliderToMaximum); return;
            default: break;
            }
        }
        QScrollBar::keyPressEvent(event);
    }
};

// The rows that the glyphs of text take when drawn in font, relative to the
// baseline (negative above it). Drawn rather than read from the font's
// metrics, which round outwards and would cost the tightest frames a row.
struct InkRows {
    int top = 0;
    int bottom = -1;
};

InkRows MeasureInk(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    constexpr int pad = 4;
    QImage img(fm.horizontalAdvance(text) + 2 * pad, fm.height() + 2 * pad,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(pad, pad + fm.ascent(), text);
    }
    InkRows rows{img.height(), -img.height()};
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        if (std::any_of(line, line + img.width(), [](QRgb px) { return qAlpha(px) != 0; })) {
            rows.top = std::min(rows.top, y - pad - fm.ascent());
            rows.bottom = std::max(rows.bottom, y - pad - fm.ascent());
        }
    }
    return rows;
}

// Each character once: the rows of a set of texts are those of the
// characters they are made of.
template <typename Texts>
QString CharactersOf(const Texts& texts) {
    QString chars;
    for (const auto& t : texts)
        for (QChar c : QString(t))
            if (!chars.contains(c)) chars += c;
    return chars;
}

// A label whose text line is placed by its baseline, so that the glyphs sit
// where the layout wants them whatever the font's line box (a stand-in's is
// taller than the drawn face's, and a top-aligned line would hang low). The
// widget keeps the size of its box in the layout; the text is drawn from its
// left edge, or ending at its right edge when right-aligned.
class BoxLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Row of the baseline, counted from the label's top.
    void setBaseline(int y) {
        baseline_ = y;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        const int x = (alignment() & Qt::AlignRight)
                          ? width() - fontMetrics().horizontalAdvance(text())
                          : 0;
        p.drawText(x, baseline_, text());
    }

private:
    int baseline_ = 0;
};

// Places a label's text by its font's real glyphs rather than the top of its
// line: the capitals centred on the row centreY (the middle of the control
// the label names), then moved as little as needed for every glyph of every
// text the label can show (whose rows are ink, MeasureInk) to stay within
// rows top..bottom (the label's box, and the inside of any frame around it).
void PlaceText(QLabel* label, const InkRows& ink, double centreY, int top, int bottom) {
    const QFontMetrics fm(label->font());
    int baseline = static_cast<int>(std::floor(centreY + (fm.capHeight() + 1) / 2.0));
    baseline = std::min(baseline, bottom - ink.bottom);
    baseline = std::max(baseline, top - ink.top);
    // Every label of the window is made as a BoxLabel (BuildControls).
    static_cast<BoxLabel*>(label)->setBaseline(baseline - label->y());
}

// A slot button: the round indicator only, since the slot's name label
// stands beside it. Its caption would lie beyond the 16-pixel width, and
// with it the style's focus frame; the focus frame goes round the indicator
// instead, inside the button's box.
class SlotButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        const int w = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &opt, this);
        const int h = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &opt, this);
        // One pixel kept free all round for the focus frame.
        opt.rect = QRect(1, (height() - h) / 2, w, h);
        p.drawPrimitive(QStyle::PE_IndicatorRadioButton, opt);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = opt.rect.adjusted(-1, -1, 1, 1);
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

// A plain message box that places itself in the middle of the screen, not
// over its parent.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (const QScreen* screen = this->screen()) {
            QRect r = frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
};

// Qt's message box keeps a column for an icon left of its text even when
// it shows none, so an icon-less box's text sits far in on the left and
// close to the right edge. Without the icon the text takes that column too,
// inset like the buttons below it.
void SpanTextAcross(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    QLabel* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !text || grid->indexOf(text) < 0) return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(text), &row, &column, &rows, &columns);
    for (int i = grid->count() - 1; i >= 0; --i) {
        if (QSpacerItem* gap = grid->itemAt(i)->spacerItem()) {
            grid->removeItem(gap);
            delete gap;
        }
    }
    grid->removeWidget(text);
    grid->addWidget(text, row, 0, rows, column + columns);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    // Single fixed border, system menu and minimise box; no maximise box.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    BuildControls();
    BuildMenu();
    // The client area is exactly the panel; the menu bar sits above it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    Connect();
    // A file dropped on the window is opened.
    setAcceptDrops(true);
    FormCreate();
}

TForm1::~TForm1() = default;

// The controls at their designed places. No layouts: every control has its
// fixed position and size in the 313 x 155 client area.
void TForm1::BuildControls() {
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // Lowered outer and raised inner bevel: an etched frame.
    Panel2->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel2->setLineWidth(1);
    Panel2->setMidLineWidth(0);
    Panel2->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(Panel2);

    auto label = [this](const char* name, int x, int y, int w, int h, const char* text,
                        const QFont& font) {
        auto* l = new BoxLabel(Panel2);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, w, h);
        l->setFont(font);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextFormat(Qt::PlainText);
        SetTextColor(l, Qt::black);
        SetLabel(l, QString::fromUtf8(text));
        return l;
    };
    auto combo = [this](const char* name, int x, int y, int w, int h, const QFont& font) {
        auto* c = new QComboBox(Panel2);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(x, y, w, h);
        c->setFont(font);
        c->setEditable(false);
        c->setFocusPolicy(Qt::StrongFocus);
        return c;
    };
    // Follows the application's style, with the thumb size changed.
    auto* barStyle = new BarStyle;
    barStyle->setParent(this);
    auto bar = [this, barStyle](const char* name, int x, int y) {
        auto* b = new BalanceBar(Qt::Horizontal, Panel2);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, 81, 17);
        b->setRange(WordRange(Fx1Efct1).lo, WordRange(Fx1Efct1).hi);
        b->setValue(0);
        // Arrows, trough clicks and the page keys all move by one. (Qt's
        // page step also sizes the thumb; at 1 it is the style's smallest.)
        b->setSingleStep(1);
        b->setPageStep(1);
        // Every value passed while the thumb is dragged counts as a change.
        b->setTracking(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setStyle(barStyle);
        return b;
    };
    auto upDown = [this](const char* name, int x, int y, int w, int h, ValueRange range) {
        auto* u = new UpDown(Panel2);
        u->setObjectName(QString::fromLatin1(name));
        u->setGeometry(x, y, w, h);
        u->setRange(range.lo, range.hi);
        u->setPosition(0);
        return u;
    };
    auto bevel = [this](const char* name, int x, int y, int w, int h) {
        auto* f = new QFrame(Panel2);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        f->setLineWidth(1);
        f->setGeometry(x, y, w, h);
        return f;
    };
    auto radio = [this](const char* name, int x, int y, int w, int h, const char* text) {
        auto* r = new SlotButton(QString::fromLatin1(text), Panel2);
        r->setObjectName(QString::fromLatin1(name));
        r->setGeometry(x, y, w, h);
        r->setFont(WindowFont(kButtonFont));
        return r;
    };

    const QFont gothic13 = WindowFont(kGothic13);
    const QFont pgothic13 = WindowFont(kPGothic13);

    Label59 = label("Label59", 8, 16, 37, 13, "Select", pgothic13);
    EF1 = radio("EF1", 48, 10, 16, 16, "EF1");
    EF1->setChecked(true);
    EF2 = radio("EF2", 48, 24, 15, 16, "EF2");
    EF1_NAME = label("EF1_NAME", 64, 10, 81, 15, "FX1:01:Hall", WindowFont(kSlotNameFont));
    SetTextColor(EF1_NAME, Qt::blue);
    EF2_NAME = label("EF2_NAME", 64, 24, 176, 15, "FX2:19:Stereo Chorus 1",
                     WindowFont(kSlotNameFont));

    Label5 = label("Label5", 8, 48, 34, 13, "Effect", pgothic13);
    EfctBox = combo("EfctBox", 48, 44, 257, 21, pgothic13);
    for (std::string_view t : EffectTypes) EfctBox->addItem(Text(t));
    EfctBox->setToolTip(QStringLiteral("エフェクトタイプを変えます"));

    Label3 = label("Label3", 8, 80, 31, 13, "Name", pgothic13);
    e_name = new NameEdit(Panel2);
    e_name->setObjectName(QStringLiteral("e_name"));
    e_name->setGeometry(48, 76, 73, 21);
    e_name->setFont(gothic13);
    e_name->setText(QString::fromLatin1(kDefaultFxName));

    Label11 = label("Label11", 128, 80, 35, 13, "Place", gothic13);
    Plase = combo("Plase", 168, 76, 91, 21, gothic13);
    for (std::string_view t : Placements) Plase->addItem(Text(t));

    EFCT_R1 = label("EFCT_R1", 8, 108, 24, 13, "DRY", WindowFont(kBalanceFont));
    EFCT_1 = bar("EFCT_1", 40, 108);
    Label63 = label("Label63", 132, 108, 42, 13, "Source", gothic13);
    Source = upDown("Source", 178, 108, 16, 17, WordRange(Fx1Source));
    Bevel2 = bevel("Bevel2", 196, 108, 101, 17);
    Src = label("Src", 200, 109, 39, 15, "NONE", WindowFont(kSourceFont));

    EFCT_R2 = label("EFCT_R2", 8, 132, 24, 13, "DRY", WindowFont(kBalanceFont));
    EFCT_2 = bar("EFCT_2", 40, 132);
    Label65 = label("Label65", 156, 132, 21, 13, "INT", gothic13);
    Amount = upDown("Amount", 180, 132, 15, 17, WordRange(Fx1Amount));
    Bevel1 = bevel("Bevel1", 198, 132, 33, 17);
    Src2 = label("Src2", 220, 132, 8, 16, "0", WindowFont(kAmountFont));
    Src2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    FitLabel(Src2);

    PlaceTexts();

    // Tab goes through the checked radio button only (Connect keeps the
    // unchecked one out of the chain),
    // then the lists, the name and the two bars. Labels, frames and the
    // arrows take no focus.
    setTabOrder(EF1, EF2);
    setTabOrder(EF2, EfctBox);
    setTabOrder(EfctBox, Plase);
    setTabOrder(Plase, e_name);
    setTabOrder(e_name, EFCT_1);
    setTabOrder(EFCT_1, EFCT_2);
}

// Every label's text inside its box (and its frame), looking centred on the
// control beside it, for every text it can show.
void TForm1::PlaceTexts() {
    const auto rowsOf = [](const QWidget* w) { return std::pair{w->y(), w->y() + w->height() - 1}; };
    const auto centreOf = [](const QWidget* w) { return w->y() + (w->height() - 1) / 2.0; };
    // The two slot names share their font and their characters, and so do
    // the two balances: each set is drawn and measured once.
    std::vector<std::tuple<QString, QString, InkRows>> measured;  // font, characters, rows
    const auto inkOf = [&](const QLabel* label, const QString& chars) {
        const QString font = label->font().key();
        for (const auto& [f, c, ink] : measured)
            if (f == font && c == chars) return ink;
        measured.emplace_back(font, chars, MeasureInk(label->font(), chars));
        return std::get<InkRows>(measured.back());
    };
    const auto beside = [&](QLabel* label, const QString& chars, double centreY) {
        const auto [top, bottom] = rowsOf(label);
        PlaceText(label, inkOf(label, chars), centreY, top, bottom);
    };
    const auto framed = [&](QLabel* label, const QString& chars, const QFrame* frame) {
        const auto [top, bottom] = rowsOf(label);
        const int line = frame->frameWidth();
        PlaceText(label, inkOf(label, chars), centreOf(frame), std::max(top, frame->y() + line),
                  std::min(bottom, frame->y() + frame->height() - 1 - line));
    };

    // "Select" stands beside both slot buttons.
    beside(Label59, Label59->text(), (EF1->y() + EF2->y() + EF2->height() - 1) / 2.0);
    QStringList names;
    for (std::string_view t : EffectTypes) names << QStringLiteral("FX1:") + Text(t) << QStringLiteral("FX2:") + Text(t);
    const QString nameChars = CharactersOf(names);
    beside(EF1_NAME, nameChars, centreOf(EF1));
    beside(EF2_NAME, nameChars, centreOf(EF2));
    beside(Label5, Label5->text(), centreOf(EfctBox));
    beside(Label3, Label3->text(), centreOf(e_name));
    beside(Label11, Label11->text(), centreOf(Plase));

    QStringList balances;
    for (int v = WordRange(Fx1Efct1).lo; v <= WordRange(Fx1Efct1).hi; ++v) balances << QString::fromStdString(BalanceText(v));
    const QString balanceChars = CharactersOf(balances);
    beside(EFCT_R1, balanceChars, centreOf(EFCT_1));
    beside(EFCT_R2, balanceChars, centreOf(EFCT_2));
    beside(Label63, Label63->text(), centreOf(Source));
    beside(Label65, Label65->text(), centreOf(Amount));

    QStringList sources;
    for (std::string_view t : Sources) sources << Text(t);
    framed(Src, CharactersOf(sources), Bevel2);
    QStringList amounts;
    for (int v = WordRange(Fx1Amount).lo; v <= WordRange(Fx1Amount).hi; ++v) amounts << QString::number(v);
    framed(Src2, CharactersOf(amounts), Bevel1);
}

void TForm1::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    File1 = bar->addMenu(QStringLiteral("ファイル(&F)"));
    File1->setObjectName(QStringLiteral("File1"));
    File1->menuAction()->setObjectName(QStringLiteral("File1"));

    auto item = [this](const char* name, const QString& text, const QKeySequence& key) {
        QAction* a = File1->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        // The shortcuts work wherever the focus is in the window, the name
        // edit included.
        a->setShortcutContext(Qt::WindowShortcut);
        // Also part of the window itself, so they fire while the menu is
        // closed, whichever control has the focus.
        addAction(a);
        return a;
    };
    New1 = item("New1", QStringLiteral("新規作成(&N)"), QKeySequence(Qt::CTRL | Qt::Key_N));
    Open1 = item("Open1", QStringLiteral("開く(&O)..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    SMF1 = item("SMF1", QStringLiteral("SMF型式に出力(&E)"), QKeySequence(Qt::CTRL | Qt::Key_M));
    prt_out = item("prt_out", QStringLiteral("PRT形式に出力(&P)"), QKeySequence(Qt::CTRL | Qt::Key_P));
    syx_out = item("syx_out", QStringLiteral("SysEx形式に出力(&Y)"), QKeySequence());
    song_in = item("song_in", QStringLiteral("曲に書き込む(&W)..."), QKeySequence());
    Exit1 = item("Exit1", QStringLiteral("終了(&X)"), QKeySequence());
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    About1 = item("About1", QStringLiteral("バージョン情報(&A)"), QKeySequence());

    // "編集(&E)": the one history of the window's edits. The name edit has
    // no history of its own (NameEdit hands its undo keys to these).
    Edit1 = bar->addMenu(QStringLiteral("編集(&E)"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->menuAction()->setObjectName(QStringLiteral("Edit1"));
    auto editItem = [this](const char* name, const QString& text, const QList<QKeySequence>& keys) {
        QAction* a = Edit1->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        a->setEnabled(false);  // nothing to take back yet
        return a;
    };
    Undo1 = editItem("Undo1", QStringLiteral("元に戻す(&U)"), {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    Redo1 = editItem("Redo1", QStringLiteral("やり直し(&R)"),
                     {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    static_cast<NameEdit*>(e_name)->SetHistoryActions(Undo1, Redo1);
    history_ = new QUndoStack(this);
    history_->setObjectName(QStringLiteral("History"));
    gestures_ = new EditGestures(this, e_name);

    // The second drop-down, "MIDI(&M)": the output port and live sending.
    midi_ = new MidiLink(this, &setup_, [this](const QString& name, const QString& text, bool error) {
        QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information,
                        QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
        box.setObjectName(name);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        RunBox(box);
    });
}

void TForm1::Connect() {
    // A radio button reports only when it becomes checked: a click on the
    // unchecked one, or code checking it. Unchecking reports nothing.
    connect(EF1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) EF1Click();
    });
    connect(EF2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) EF2Click();
    });
    // The unchecked radio button leaves the Tab chain, the checked one joins
    // it; a click still focuses either.
    auto syncRadioFocus = [this] {
        EF1->setFocusPolicy(EF1->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        EF2->setFocusPolicy(EF2->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    syncRadioFocus();
    connect(EF1, &QRadioButton::toggled, this, syncRadioFocus);

    // The lists report the user's picks only; code setting them runs nothing.
    connect(EfctBox, &QComboBox::activated, this, [this] { EfctBoxChange(); });
    connect(Plase, &QComboBox::activated, this, [this] { PlaseChange(); });

    connect(Source, &UpDown::clicked, this, [this] { SourceClick(); });
    connect(Amount, &UpDown::clicked, this, [this] { AmountClick(); });

    // Every change of position, by the user or by code.
    connect(EFCT_1, &QScrollBar::valueChanged, this, [this] { EFCT_1Change(); });
    connect(EFCT_2, &QScrollBar::valueChanged, this, [this] { EFCT_2Change(); });

    // Every change of the text, typed or set by code.
    connect(e_name, &QLineEdit::textChanged, this, [this] { e_nameChange(); });

    connect(New1, &QAction::triggered, this, [this] { New1Click(); });
    connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
    connect(SMF1, &QAction::triggered, this, [this] { SMF1Click(); });
    connect(prt_out, &QAction::triggered, this, [this] { prt_outClick(); });
    connect(syx_out, &QAction::triggered, this, [this] { syx_outClick(); });
    connect(song_in, &QAction::triggered, this, [this] { song_inClick(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });

    connect(Undo1, &QAction::triggered, this, [this] { Undo1Click(); });
    connect(Redo1, &QAction::triggered, this, [this] { Redo1Click(); });
    connect(history_, &QUndoStack::canUndoChanged, Undo1, &QAction::setEnabled);
    connect(history_, &QUndoStack::canRedoChanged, Redo1, &QAction::setEnabled);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Centred on the screen the first time it shows.
    if (placed_) return;
    placed_ = true;
    if (const QScreen* s = screen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

// Labels size themselves to their text: each keeps its left edge, except
// Src2, which keeps its right edge inside its frame. The height stays that of
// the label's box.
void TForm1::SetLabel(QLabel* label, const QString& text) {
    label->setText(text);
    FitLabel(label);
}

void TForm1::FitLabel(QLabel* label) {
    const QFontMetrics fm(label->font());
    const int w = fm.horizontalAdvance(label->text());
    const int h = label->height();
    if (label == Src2) {
        label->setGeometry(kSrc2Right - w, label->y(), w, h);
    } else {
        label->setGeometry(label->x(), label->y(), w, h);
    }
}

int TForm1::SlotIndex() const { return EF2->isChecked() ? 1 : 0; }

// --- Start-up and loading ---------------------------------------------------

void TForm1::FormCreate() {
    setup_.Reset();
    InitCfg();
    EfctBox->setCurrentIndex(setup_.cfg[Fx1Type]);
    // The factory placement comes from the factory table, like every other
    // word: the list runs no handler when code sets it.
    Plase->setCurrentIndex(setup_.cfg[Place]);
}

// The effect-name labels. The lists run no handler when code sets them, so
// whoever changes the types from code calls this.
void TForm1::InitCfg() {
    SetLabel(EF1_NAME, QStringLiteral("FX1:") + ListText(EffectTypes, setup_.cfg[Fx1Type]));
    SetLabel(EF2_NAME, QStringLiteral("FX2:") + ListText(EffectTypes, setup_.cfg[Fx2Type]));
}

void TForm1::ParaInit(int s) {
    // 1. The slot first. The bars' handlers in step 4 find the slot from the
    //    radio buttons; with the old slot still checked they would write this
    //    slot's balances into the other slot. Checking an unchecked button
    //    runs its handler, which loads the same slot at once; the steps below
    //    then change nothing.
    (s == 0 ? EF1 : EF2)->setChecked(true);
    // 2., 3. Setting a list or an up-down runs no handler.
    EfctBox->setCurrentIndex(setup_.cfg[TypeWord(s)]);
    Amount->setPosition(setup_.cfg[AmountWord(s)]);
    Source->setPosition(setup_.cfg[SourceWord(s)]);
    // 4. A bar that moves runs its handler, which stores the value back and
    //    refreshes its label; a bar already there runs nothing and its label
    //    already shows the value.
    EFCT_1->setValue(setup_.cfg[Efct1Word(s)]);
    EFCT_2->setValue(setup_.cfg[Efct2Word(s)]);
    // 5. The up-downs' labels, which their handlers did not refresh.
    SetLabel(Src, ListText(Sources, setup_.cfg[SourceWord(s)]));
    SetLabel(Src2, QString::number(Amount->position()));
    // 6. The edit reports a different text, which keeps the name equal to it.
    e_name->setText(QString::fromStdString(Cp932ToUtf8(setup_.name)));
    // 7. The shown slot's name in blue.
    SetTextColor(EF1_NAME, s == 0 ? Qt::blue : Qt::black);
    SetTextColor(EF2_NAME, s == 1 ? Qt::blue : Qt::black);
}

// --- Menu commands ----------------------------------------------------------

void TForm1::New1Click() {
    const Whole before = CurrentWhole();
    setup_.Reset();
    InitCfg();
    Plase->setCurrentIndex(setup_.cfg[Place]);
    ParaInit(0);
    // No file stands behind the setup any more.
    setWindowTitle(QString::fromLatin1(kAppTitle));
    midi_->SetupReplaced();
    WholeReplaced(before);
}

void TForm1::Open1Click() {
    if (const std::optional<QString> path = RunOpenDialog()) OpenFile(*path);
}

bool TForm1::OpenFile(const QString& path, OpenedBy by) {
    const ReadResult read = ReadSetupFile(CoreFileName(path));
    if (!read) {
        // Nothing has been touched: the setup and every control stay.
        ShowErrorBox(read.error.message, CoreFileName(path));
        return false;
    }
    // As New does with the factory setup: the labels and the placement,
    // which ParaInit leaves alone, then slot 1 into the controls.
    const Whole before = CurrentWhole();
    setup_ = read.setup->setup;
    InitCfg();
    Plase->setCurrentIndex(setup_.cfg[Place]);
    ParaInit(0);
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - ") + QString::fromLatin1(kAppTitle));
    // The export dialogs now start in the opened file's folder, and writing
    // into a song offers the opened file when it is one.
    const QFileInfo opened(path);
    openedFolder_ = opened.absolutePath();
    lastSmfPath_.clear();
    lastPrtPath_.clear();
    lastSyxPath_.clear();
    lastSongPath_ = IsSongFile(CoreFileName(path)) ? opened.absoluteFilePath() : QString();
    // With "send on every edit" on, the module gets the opened setup too;
    // not at start-up, where nothing MIDI may happen.
    if (by == OpenedBy::User) midi_->SetupReplaced();
    WholeReplaced(before);
    if (read.setup->nameChanged) {
        ScreenCentredBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                             QString::fromUtf8(kNameChangedText), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("NameChangedBox"));
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        RunBox(box);
    }
    return true;
}

namespace {

// The local files of a drag, in the order the drag source gives them; none
// when the source does not allow a copy.
QStringList DroppedFiles(const QDropEvent& event) {
    QStringList files;
    if (!(event.possibleActions() & Qt::CopyAction)) return files;
    for (const QUrl& url : event.mimeData()->urls()) {
        if (url.isLocalFile()) files.push_back(url.toLocalFile());
    }
    return files;
}

// Taken as a copy, whatever the source proposes: a file manager proposes a
// move by default, and after a move it may delete the file we were given.
bool AcceptAsCopy(QDropEvent& event) {
    if (DroppedFiles(event).isEmpty()) return false;
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) { AcceptAsCopy(*event); }

void TForm1::dragMoveEvent(QDragMoveEvent* event) { AcceptAsCopy(*event); }

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(*event);
    if (!AcceptAsCopy(*event)) return;
    // Opened once the drop is over, not inside it: the drag source waits for
    // the drop to end, and opening may show a box.
    QTimer::singleShot(0, this, [this, files] {
        // One setup at a time: of several files, the first is opened, and
        // the user is told which.
        if (!OpenFile(files.constFirst()) || files.size() == 1) return;
        ScreenCentredBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                             QStringLiteral("ドロップされた %1 個のファイルのうち、最初の %2 を開きました")
                                 .arg(files.size())
                                 .arg(QString::fromStdString(ShownName(
                                     CoreFileName(QFileInfo(files.constFirst()).fileName())))),
                             QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("DroppedSeveralBox"));
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        RunBox(box);
    });
}

void TForm1::Exit1Click() { close(); }

QString TForm1::AboutText() {
    return QStringLiteral("Vantreo " VANTREO_VERSION "\n"
                          "Copyright (C) 2026 The Vantreo developers\n"
                          "URL=https://vantreo.example.org/");
}

void TForm1::About1Click() {
    ScreenCentredBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                         AboutText(), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setTextFormat(Qt::PlainText);
    // With one button, that button answers Enter and Esc alike.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    SpanTextAcross(box);
    RunBox(box);
}

namespace {
// The open dialog: the three kinds together first, then each alone (the
// save dialogs' filters, from the table of file formats). Qt's dialog
// matches the patterns without regard to case, so *.MID also lists song.mid.
constexpr const char* kOpenAllFilter = "SMF・PRT・SysEx (*.MID *.PRT *.SYX)";
constexpr const char* kAnyFileFilter = "すべてのファイル (*)";
}  // namespace

void TForm1::SMF1Click() { Export(FileKind::Smf, "SaveDialog2", lastSmfPath_); }

void TForm1::prt_outClick() { Export(FileKind::Prt, "SaveDialog3", lastPrtPath_); }

void TForm1::syx_outClick() { Export(FileKind::Syx, "SaveDialog4", lastSyxPath_); }

// The road of one export: rebuild the list, ask for a name, write. A cancel
// ends it quietly; a failed write shows the error box and leaves the setup
// and the list as they are.
void TForm1::Export(FileKind kind, const char* dialogName, QString& lastPath) {
    const FileFormat& format = FormatOf(kind);
    ParaRec(paraList_, setup_);
    const std::optional<QString> path = RunSaveDialog(format, dialogName, lastPath);
    if (!path) return;
    const std::string fileName = CoreFileName(*path);
    // A song under that name would be lost under a setup file: ask first,
    // and offer to write the setup into it instead. Anything else (a setup
    // file, a .prt or .syx, a file that is not MIDI) is replaced as always.
    if (IsSongFile(fileName)) {
        ScreenCentredBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                             QStringLiteral("「%1」は曲です (ノートなどのチャンネルメッセージがあります)。\n"
                                            "置き換えると曲は失われます。エフェクトの設定を曲に書き込みますか?")
                                 .arg(QString::fromStdString(ShownName(QFileInfo(*path).fileName().toStdString()))),
                             QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("SongQuestionBox"));
        box.setTextFormat(Qt::PlainText);
        // Alt+W and Alt+R reach the two answers that act, as Tab does;
        // Esc is the way to キャンセル.
        QPushButton* into = box.addButton(QStringLiteral("書き込む(&W)"), QMessageBox::AcceptRole);
        QPushButton* replace = box.addButton(QStringLiteral("置き換える(&R)"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        // Enter and Esc both leave the song as it is.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        RunBox(box);
        if (box.clickedButton() == into) {
            WriteIntoSongFile(fileName);
            return;
        }
        if (box.clickedButton() != replace) return;
    }
    try {
        ExportFile(format, fileName, paraList_);
    } catch (const std::exception& e) {
        ShowErrorBox(e.what(), fileName);
    }
}

// Writing the setup into a song: choose the song, write, say what was done.
void TForm1::song_inClick() {
    ParaRec(paraList_, setup_);
    const std::optional<QString> path = RunSongDialog();
    if (!path) return;
    WriteIntoSongFile(CoreFileName(*path));
}

SongWriteJob& TForm1::SongJob() {
    if (!songJob_) songJob_ = new SongWriteJob(menuBar(), [this](const SongWriteJob::Outcome& o) { SongWritten(o); }, this);
    return *songJob_;
}

void TForm1::WriteIntoSongFile(const std::string& fileName) {
    // The song is read, checked and written on a thread of its own; the
    // window answers meanwhile and SongWritten says what came of it.
    if (!SongJob().Start(fileName, paraList_)) {
        ScreenCentredBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                             QStringLiteral("曲への書き込みがまだ終わっていません。終わってからもう一度書き込んでください。"),
                             QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("SongBusyBox"));
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        RunBox(box);
        return;
    }
    song_in->setEnabled(false);
}

void TForm1::SongWritten(const SongWriteJob::Outcome& outcome) {
    song_in->setEnabled(true);
    const std::string& fileName = outcome.fileName;
    if (outcome.thrown) {
        ShowErrorBox(*outcome.thrown, fileName);
        return;
    }
    const SongResult& r = outcome.result;
    if (!r) {
        // The reader's words; the song is as it was.
        ShowErrorBox(r.error.message, fileName);
        return;
    }
    lastSongPath_ = QFileInfo(QtFileName(fileName)).absoluteFilePath();
    QString text = QString::fromStdString(SongReportText(r.report));
    if (r.report.NoteTooEarly()) text += QLatin1Char('\n') + QString::fromStdString(SongEarlyNoteText(r.report));
    ScreenCentredBox box(r.report.NoteTooEarly() ? QMessageBox::Warning : QMessageBox::Information,
                         QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("SongWrittenBox"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    RunBox(box);
}

namespace {

// The file dialogs are those the users of each system know: on Windows the
// system's own (its places, its recent folders), elsewhere Qt's, which is
// the same on every desktop and never waits on a desktop portal. Either
// way the dialog keeps what was set on it (filters, the default suffix, no
// overwrite question, the file or folder it opens on).
void UseSystemsFileDialog(QFileDialog& dlg) {
#ifdef _WIN32
    dlg.setOption(QFileDialog::DontUseNativeDialog, false);
#else
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
#endif
}

}  // namespace

std::optional<QString> TForm1::RunSongDialog() {
    QFileDialog dlg(this);
    dlg.setObjectName(QStringLiteral("SongDialog1"));
    UseSystemsFileDialog(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(QString::fromUtf8(FormatOf(FileKind::Smf).filter));
    // The song last written into (or the song just opened), else the folder
    // of the file last opened.
    if (!lastSongPath_.isEmpty() && QFileInfo(lastSongPath_).absoluteDir().exists()) {
        dlg.selectFile(lastSongPath_);
    } else if (!openedFolder_.isEmpty() && QDir(openedFolder_).exists()) {
        dlg.setDirectory(openedFolder_);
    }
    const std::optional<QString> chosen = RunDialog(dlg);
    if (!chosen) return std::nullopt;
    return QFileInfo(*chosen).absoluteFilePath();
}

std::optional<QString> TForm1::RunSaveDialog(const FileFormat& format, const char* dialogName,
                                             QString& lastPath) {
    // Made when the command runs, so that start-up opens no dialog and
    // scans no folder.
    QFileDialog dlg(this);
    dlg.setObjectName(QString::fromLatin1(dialogName));
    UseSystemsFileDialog(dlg);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilter(QString::fromUtf8(format.filter));
    dlg.setDefaultSuffix(QString::fromLatin1(format.suffix));
    // Empty the first time; afterwards the full path last chosen. If its
    // folder has gone (or never was: the export failed for it), the dialog
    // opens on the nearest folder that is there, with the same file name.
    if (lastPath.isEmpty() && !openedFolder_.isEmpty() && QDir(openedFolder_).exists()) {
        dlg.setDirectory(openedFolder_);
    } else if (!lastPath.isEmpty()) {
        const QFileInfo last(lastPath);
        if (last.absoluteDir().exists()) {
            dlg.selectFile(lastPath);
        } else {
            QString folder = last.absolutePath();
            while (!QDir(folder).exists() && folder != QFileInfo(folder).path()) folder = QFileInfo(folder).path();
            dlg.setDirectory(folder);
            dlg.selectFile(last.fileName());
        }
    }

    const std::optional<QString> chosen = RunDialog(dlg);
    if (!chosen) return std::nullopt;

    // A name typed without an extension gets the dialog's. Done here as well
    // as in the dialog, so that it holds whatever produced the name.
    QString path = QFileInfo(*chosen).absoluteFilePath();
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QLatin1Char('.') + QString::fromLatin1(format.suffix);
    lastPath = path;
    return path;
}

std::optional<QString> TForm1::RunOpenDialog() {
    QFileDialog dlg(this);
    dlg.setObjectName(QStringLiteral("OpenDialog1"));
    UseSystemsFileDialog(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    QStringList filters{QString::fromUtf8(kOpenAllFilter)};
    for (const FileFormat& format : kFileFormats) filters << QString::fromUtf8(format.filter);
    filters << QString::fromUtf8(kAnyFileFilter);
    dlg.setNameFilters(filters);
    // Opens where the last file came from, with that file chosen.
    if (!lastOpenPath_.isEmpty()) {
        const QFileInfo last(lastOpenPath_);
        if (last.absoluteDir().exists()) dlg.selectFile(lastOpenPath_);
    }
    const std::optional<QString> chosen = RunDialog(dlg);
    if (!chosen) return std::nullopt;
    lastOpenPath_ = QFileInfo(*chosen).absoluteFilePath();
    return lastOpenPath_;
}

std::optional<QString> TForm1::RunDialog(QFileDialog& dlg) {
    std::optional<QString> chosen;
    if (dialogRunner_) {
        chosen = dialogRunner_(dlg);
    } else if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
        chosen = dlg.selectedFiles().constFirst();
    }
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    return chosen;
}

// The error's text, and below it the file it is about, with any control
// characters in the name shown as escapes: a name is only ever shown, never
// obeyed.
void TForm1::ShowErrorBox(const std::string& text, const std::string& fileName) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(ErrorBoxText(text)), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(ShownName(fileName)));
    // The box would take a name such as "<b>x</b>" for markup otherwise.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    RunBox(box);
}

void TForm1::RunBox(QMessageBox& box) {
    if (boxRunner_) {
        boxRunner_(box);
    } else {
        box.exec();
    }
}

// --- Editing handlers -------------------------------------------------------

void TForm1::EF1Click() { ParaInit(0); }

void TForm1::EF2Click() { ParaInit(1); }

void TForm1::EfctBoxChange() { StoreWord(TypeWord(SlotIndex()), EfctBox->currentIndex()); }

void TForm1::PlaseChange() { StoreWord(Place, Plase->currentIndex()); }

void TForm1::SourceClick() { StoreWord(SourceWord(SlotIndex()), Source->position()); }

void TForm1::AmountClick() { StoreWord(AmountWord(SlotIndex()), Amount->position()); }

void TForm1::EFCT_1Change() { StoreWord(Efct1Word(SlotIndex()), EFCT_1->value()); }

void TForm1::EFCT_2Change() { StoreWord(Efct2Word(SlotIndex()), EFCT_2->value()); }

void TForm1::e_nameChange() {
    const QByteArray utf8 = e_name->text().toUtf8();
    // The validator lets in only what CP932 can hold, so this always converts.
    if (auto bytes = Utf8ToCp932(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))) {
        if (*bytes == setup_.name) return;
        FxName before = std::exchange(setup_.name, std::move(*bytes));
        midi_->NameEdited();
        if (!replaying_) history_->push(new NameStep(*this, std::move(before), setup_.name, gestures_->ForChange()));
    }
}

// The one road of a changed setting. Every control that edits a word of the
// setup ends here: its value is stored, the label that shows the word is
// refreshed, and a real change is passed on. The handlers also run when
// loading a slot stores a value back unchanged; only a real change goes to
// the module and into the history.
void TForm1::StoreWord(int word, int value) {
    std::int16_t& stored = setup_.cfg[static_cast<std::size_t>(word)];
    const std::int16_t before = stored;
    stored = static_cast<std::int16_t>(value);
    if (stored != before) {
        midi_->WordEdited(word);
        if (!replaying_) history_->push(new WordStep(*this, word, before, stored, gestures_->ForChange()));
    }
    ShowWord(word);
}

// The label that shows a word of the shown slot. The lists show their own
// value; Place has no label.
void TForm1::ShowWord(int word) {
    const std::int16_t v = setup_.cfg[static_cast<std::size_t>(word)];
    const int s = SlotIndex();
    if (word == TypeWord(0)) {
        SetLabel(EF1_NAME, QStringLiteral("FX1:") + ListText(EffectTypes, v));
    } else if (word == TypeWord(1)) {
        SetLabel(EF2_NAME, QStringLiteral("FX2:") + ListText(EffectTypes, v));
    } else if (word == SourceWord(s)) {
        SetLabel(Src, ListText(Sources, v));
    } else if (word == AmountWord(s)) {
        SetLabel(Src2, QString::number(v));
    } else if (word == Efct1Word(s)) {
        SetLabel(EFCT_R1, QString::fromStdString(BalanceText(v)));
    } else if (word == Efct2Word(s)) {
        SetLabel(EFCT_R2, QString::fromStdString(BalanceText(v)));
    }
}

// --- Undo and redo ----------------------------------------------------------

void TForm1::Undo1Click() {
    gestures_->Break();
    history_->undo();
}

void TForm1::Redo1Click() {
    gestures_->Break();
    history_->redo();
}

// Shows the value in its control and takes it down the road of a changed
// setting, as a hand edit does: stored, its label refreshed, sent. A bar
// reports its new position itself; the lists and up-downs report nothing
// when set by code.
void TForm1::ApplyWord(int word, std::int16_t value) {
    replaying_ = true;
    // A setting of the slot not shown: that slot comes into the controls
    // first, so that the step is seen where it happens.
    const int s = SlotOfWord(word);
    if (s >= 0 && s != SlotIndex()) ParaInit(s);
    switch (word) {
    case Fx1Efct1:
    case Fx2Efct1: EFCT_1->setValue(value); break;
    case Fx1Efct2:
    case Fx2Efct2: EFCT_2->setValue(value); break;
    default:
        if (word == Place) {
            Plase->setCurrentIndex(value);
        } else if (word == TypeWord(s)) {
            EfctBox->setCurrentIndex(value);
        } else if (word == AmountWord(s)) {
            Amount->setPosition(value);
        } else if (word == SourceWord(s)) {
            Source->setPosition(value);
        }
        StoreWord(word, value);
        break;
    }
    replaying_ = false;
}

// The edit reports the new text, and its handler stores and sends it.
void TForm1::ApplyName(const FxName& name) {
    replaying_ = true;
    e_name->setText(QString::fromStdString(Cp932ToUtf8(name)));
    replaying_ = false;
}

// As New and Open bring in a setup: the labels and the placement, then the
// slot into the controls, the title, and the whole setup to the module.
void TForm1::ApplyWhole(const Whole& whole) {
    replaying_ = true;
    setup_ = whole.setup;
    InitCfg();
    Plase->setCurrentIndex(setup_.cfg[Place]);
    ParaInit(whole.slot);
    setWindowTitle(whole.title);
    midi_->SetupReplaced();
    replaying_ = false;
}

TForm1::Whole TForm1::CurrentWhole() const { return {setup_, SlotIndex(), windowTitle()}; }

void TForm1::WholeReplaced(const Whole& before) {
    Whole after = CurrentWhole();
    // New on the factory setup, or the same file opened again: nothing to
    // take back.
    if (after.setup == before.setup && after.title == before.title) return;
    history_->push(new WholeStep(*this, before, std::move(after)));
}

}  // namespace vantreo
