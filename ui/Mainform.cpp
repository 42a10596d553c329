#include "ui/Mainform.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <tuple>
#include <utility>

#include "model/Cp932.h"
#include "model/ValueLists.h"
#include "ui/Application.h"
#include "ui/DrawnWidgets.h"
#include "ui/EditHistory.h"
#include "ui/FileNames.h"
#include "ui/Fonts.h"
#include "ui/Language.h"
#include "ui/LibraryWindow.h"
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
    // The File menu's commands; an opened setup comes in as New brings the
    // factory setup.
    files_ = new FileCommands(
        this, setup_, dialogs_,
        [this](const FxSetup& setup, const QString& title, bool toModule) { ShowSetup(setup, title, toModule); },
        song_in);
    Connect();
    // A file dropped on the window is opened.
    setAcceptDrops(true);
    FormCreate();
}

TForm1::~TForm1() = default;

// The controls at their designed places. No layouts: every control has its
// fixed position and size in the 313 x 155 client area.
//
// The names of the controls here and of the menu items in BuildMenu (Panel2,
// Label59, EF1, EfctBox, Plase, EFCT_1, Src2, File1, SMF1, prt_out ...) are
// those the window's designer gave them, kept as they are, odd spellings
// included. Each is also the control's object name, by which the tests and
// the benchmarks find it, and the handlers are named after them
// (EfctBoxChange, PlaseChange, SMF1Click), so that one name leads from the
// design to the control, its handler and its tests. Renaming one would break
// that thread for a name that reads only a little better.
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

    // Each caption labels its control for a screen reader. (None has a
    // mnemonic, so nothing else changes.)
    Label5->setBuddy(EfctBox);
    Label3->setBuddy(e_name);
    Label11->setBuddy(Plase);
    Label63->setBuddy(Source);
    Label65->setBuddy(Amount);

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
    // The two slot names share their font and their characters, and so do
    // the two balances: the placer draws and measures each set once.
    TextPlacer placer;

    // "Select" stands beside both slot buttons.
    placer.Beside(Label59, Label59->text(), (EF1->y() + EF2->y() + EF2->height() - 1) / 2.0);
    QStringList names;
    for (std::string_view t : EffectTypes) names << QStringLiteral("FX1:") + Text(t) << QStringLiteral("FX2:") + Text(t);
    const QString nameChars = CharactersOf(names);
    placer.Beside(EF1_NAME, nameChars, CentreRow(EF1));
    placer.Beside(EF2_NAME, nameChars, CentreRow(EF2));
    placer.Beside(Label5, Label5->text(), CentreRow(EfctBox));
    placer.Beside(Label3, Label3->text(), CentreRow(e_name));
    placer.Beside(Label11, Label11->text(), CentreRow(Plase));

    QStringList balances;
    for (int v = WordRange(Fx1Efct1).lo; v <= WordRange(Fx1Efct1).hi; ++v) balances << QString::fromStdString(BalanceText(v));
    const QString balanceChars = CharactersOf(balances);
    placer.Beside(EFCT_R1, balanceChars, CentreRow(EFCT_1));
    placer.Beside(EFCT_R2, balanceChars, CentreRow(EFCT_2));
    placer.Beside(Label63, Label63->text(), CentreRow(Source));
    placer.Beside(Label65, Label65->text(), CentreRow(Amount));

    QStringList sources;
    for (std::string_view t : Sources) sources << Text(t);
    placer.Framed(Src, CharactersOf(sources), Bevel2);
    QStringList amounts;
    for (int v = WordRange(Fx1Amount).lo; v <= WordRange(Fx1Amount).hi; ++v) amounts << QString::number(v);
    placer.Framed(Src2, CharactersOf(amounts), Bevel1);
}

void TForm1::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The texts of the menus and their items are set in RetranslateUi.
    File1 = bar->addMenu(QString());
    File1->setObjectName(QStringLiteral("File1"));
    File1->menuAction()->setObjectName(QStringLiteral("File1"));

    auto item = [this](const char* name, const QKeySequence& key) {
        QAction* a = File1->addAction(QString());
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
    New1 = item("New1", QKeySequence(Qt::CTRL | Qt::Key_N));
    Open1 = item("Open1", QKeySequence(Qt::CTRL | Qt::Key_O));
    SMF1 = item("SMF1", QKeySequence(Qt::CTRL | Qt::Key_M));
    prt_out = item("prt_out", QKeySequence(Qt::CTRL | Qt::Key_P));
    syx_out = item("syx_out", QKeySequence());
    song_in = item("song_in", QKeySequence());
    Library1 = item("Library1", QKeySequence(Qt::CTRL | Qt::Key_L));
    // "言語 / Language(&G)": the window's language. The item and the two
    // languages are named in both, so that whoever reads only one of them
    // finds the way back; they are the same in either language.
    Language1 = File1->addMenu(QStringLiteral("言語 / Language(&G)"));
    Language1->setObjectName(QStringLiteral("Language1"));
    Language1->menuAction()->setObjectName(QStringLiteral("Language1"));
    auto* languages = new QActionGroup(Language1);
    auto language = [this, languages](const char* name, const QString& text, Language lang) {
        QAction* a = Language1->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(CurrentLanguage() == lang);
        languages->addAction(a);
        connect(a, &QAction::triggered, this, [lang] {
            RememberLanguage(lang);
            SetLanguage(lang);
        });
        return a;
    };
    LanguageJa1 = language("LanguageJa1", QStringLiteral("日本語"), Language::Japanese);
    LanguageEn1 = language("LanguageEn1", QStringLiteral("English"), Language::English);
    Exit1 = item("Exit1", QKeySequence());
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    About1 = item("About1", QKeySequence());

    // "編集(&E)": the one history of the window's edits. The name edit has
    // no history of its own (NameEdit hands its undo keys to these).
    Edit1 = bar->addMenu(QString());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->menuAction()->setObjectName(QStringLiteral("Edit1"));
    auto editItem = [this](const char* name, const QList<QKeySequence>& keys) {
        QAction* a = Edit1->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        a->setEnabled(false);  // nothing to take back yet
        return a;
    };
    Undo1 = editItem("Undo1", {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    Redo1 = editItem("Redo1", {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    static_cast<NameEdit*>(e_name)->SetHistoryActions(Undo1, Redo1);
    history_ = new QUndoStack(this);
    history_->setObjectName(QStringLiteral("History"));
    gestures_ = new EditGestures(this, e_name);

    // The second drop-down, "MIDI(&M)": the output port and live sending.
    midi_ = new MidiLink(this, &setup_, dialogs_);
    midi_->SetFollowTarget([this](const FxSetup& setup, bool toModule) { FollowSetup(setup, toModule); });
    RetranslateUi();
}

// Every text of the window in the language chosen now (ui/Language.h): at
// start-up and whenever the language changes. The labels on the form
// ("Select", "Effect", "Place" ...) are the module's own words and stay.
void TForm1::RetranslateUi() {
    File1->setTitle(tr("ファイル(&F)"));
    New1->setText(tr("新規作成(&N)"));
    Open1->setText(tr("開く(&O)..."));
    SMF1->setText(tr("SMF型式に出力(&E)"));
    prt_out->setText(tr("PRT形式に出力(&P)"));
    syx_out->setText(tr("SysEx形式に出力(&Y)"));
    song_in->setText(tr("曲に書き込む(&W)..."));
    Library1->setText(tr("ライブラリ(&L)..."));
    LanguageJa1->setChecked(CurrentLanguage() == Language::Japanese);
    LanguageEn1->setChecked(CurrentLanguage() == Language::English);
    Exit1->setText(tr("終了(&X)"));
    About1->setText(tr("バージョン情報(&A)"));
    Edit1->setTitle(tr("編集(&E)"));
    Undo1->setText(tr("元に戻す(&U)"));
    Redo1->setText(tr("やり直し(&R)"));
    EfctBox->setToolTip(tr("エフェクトタイプを変えます"));
    ShowAccessibleTexts();
    midi_->RetranslateUi();
}

// What a screen reader says of each control: what it is (its name) and what
// it does (its description). The slot's controls name the slot shown.
void TForm1::ShowAccessibleTexts() {
    const int s = SlotIndex();
    auto name = [](int word) { return QString::fromStdString(SettingName(word)); };
    EF1->setAccessibleName(tr("FX1 を表示"));
    EF1->setAccessibleDescription(tr("FX1 の設定をこのウィンドウで編集します"));
    EF2->setAccessibleName(tr("FX2 を表示"));
    EF2->setAccessibleDescription(tr("FX2 の設定をこのウィンドウで編集します"));
    EfctBox->setAccessibleName(name(TypeWord(s)));
    EfctBox->setAccessibleDescription(tr("エフェクトタイプを変えます"));
    e_name->setAccessibleName(tr("設定の名前"));
    e_name->setAccessibleDescription(tr("FX1 と FX2 の設定全体の名前 (8 バイトまで)"));
    Plase->setAccessibleName(name(Place));
    Plase->setAccessibleDescription(tr("FX1 と FX2 のつなぎ方"));
    for (auto [bar, value, word] : {std::tuple{EFCT_1, EFCT_R1, Efct1Word(s)}, std::tuple{EFCT_2, EFCT_R2, Efct2Word(s)}}) {
        bar->setAccessibleName(name(word));
        bar->setAccessibleDescription(tr("ドライとエフェクトの比率。0 は DRY、%1 は EFF").arg(WordRange(word).hi));
        bar->setValueText(value->text());
        // A value label keeps its text as what it says; what it shows is
        // its description.
        value->setAccessibleDescription(name(word));
    }
    for (auto [arrows, value, word] : {std::tuple{Source, Src, SourceWord(s)}, std::tuple{Amount, Src2, AmountWord(s)}}) {
        arrows->setAccessibleName(name(word));
        DescribeArrows(arrows, value);
        arrows->upArrow()->setAccessibleName(tr("%1 を上げる").arg(name(word)));
        arrows->upArrow()->setAccessibleDescription(tr("値を一つ上げます"));
        arrows->downArrow()->setAccessibleName(tr("%1 を下げる").arg(name(word)));
        arrows->downArrow()->setAccessibleDescription(tr("値を一つ下げます"));
        value->setAccessibleDescription(name(word));
    }
    // A screen reader may name a control by the caption that labels it (on
    // Linux a drop-down list is named only so, its own name being its
    // value): each caption says what its control's own name says.
    for (QLabel* caption : {Label5, Label3, Label11, Label63, Label65})
        if (const QWidget* control = caption->buddy()) caption->setAccessibleName(control->accessibleName());
}

// The arrows say the value their label shows, as their value and in their
// description.
void TForm1::DescribeArrows(UpDown* arrows, const QLabel* value) {
    arrows->setValueText(value->text());
    arrows->setAccessibleDescription(tr("上下の矢印で値を変えます。いまの値: %1").arg(value->text()));
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) RetranslateUi();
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
    connect(Library1, &QAction::triggered, this, [this] { LibraryClick(); });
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
    // 8. What a screen reader says of the controls names this slot.
    ShowAccessibleTexts();
}

// --- Menu commands ----------------------------------------------------------

void TForm1::New1Click() {
    // No file stands behind the setup any more.
    ShowSetup(FxSetup::Defaults(), QString::fromLatin1(kAppTitle), true);
}

void TForm1::Open1Click() { files_->Open(); }

bool TForm1::OpenFile(const QString& path, OpenedBy by) { return files_->OpenFile(path, by); }

void TForm1::ShowSetup(const FxSetup& setup, const QString& title, bool toModule) {
    const Whole before = CurrentWhole();
    setup_ = setup;
    // The labels and the placement, which ParaInit leaves alone.
    InitCfg();
    Plase->setCurrentIndex(setup_.cfg[Place]);
    ParaInit(0);
    setWindowTitle(title);
    if (toModule) midi_->SetupReplaced();
    WholeReplaced(before);
}

void TForm1::FollowSetup(const FxSetup& setup, bool toModule) {
    const Whole before = CurrentWhole();
    setup_ = setup;
    InitCfg();
    Plase->setCurrentIndex(setup_.cfg[Place]);
    ParaInit(SlotIndex());
    if (toModule) midi_->SetupReplaced();
    WholeReplaced(before);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) { files_->DragOver(*event); }

void TForm1::dragMoveEvent(QDragMoveEvent* event) { files_->DragOver(*event); }

void TForm1::dropEvent(QDropEvent* event) { files_->Drop(*event); }

void TForm1::Exit1Click() { close(); }

QString TForm1::AboutText() {
    return QStringLiteral("Vantreo " VANTREO_VERSION "\n"
                          "Copyright (C) 2026 The Vantreo developers\n"
                          "URL=https://vantreo.example.org/");
}

void TForm1::About1Click() {
    const auto box = dialogs_.NewBox(QStringLiteral("AboutBox"), QMessageBox::NoIcon, AboutText(),
                                     Dialogs::Place::ScreenCentre);
    Dialogs::SpanTextAcross(*box);
    dialogs_.Show(*box);
}

void TForm1::SMF1Click() { files_->Export(FileKind::Smf); }

void TForm1::prt_outClick() { files_->Export(FileKind::Prt); }

void TForm1::syx_outClick() { files_->Export(FileKind::Syx); }

void TForm1::song_inClick() { files_->WriteIntoSong(); }

SongWriteJob& TForm1::SongJob() { return files_->SongJob(); }

void TForm1::SetDialogRunner(DialogRunner runner) {
    fileRunner_ = std::move(runner);
    dialogs_.SetFileRunner(fileRunner_);
    if (library_) library_->Boxes().SetFileRunner(fileRunner_);
}

void TForm1::SetBoxRunner(BoxRunner runner) {
    boxRunner_ = std::move(runner);
    dialogs_.SetBoxRunner(boxRunner_);
    if (library_) library_->Boxes().SetBoxRunner(boxRunner_);
}

// A window of its own beside the editor, made the first time: a window of
// its own on the desktop (the editor is small, and a window it owned would
// stay above it), which never keeps the program running once the editor is
// closed, and goes with the editor. A setup
// taken from the library comes in as an opened file does: under the file's
// name, one step of the history, and to the module when every edit is sent.
void TForm1::LibraryClick() {
    if (!library_) {
        LibraryWindow::Editor editor;
        editor.current = [this] { return setup_; };
        editor.load = [this](const LibraryEntry& entry) {
            ShowSetup(entry.setup,
                      QtFileName(entry.file) + QStringLiteral(" - ") + QString::fromLatin1(kAppTitle), true);
        };
        // Comparing lends the module a library setup through the one link,
        // the editor's own setup untouched.
        editor.compare = [this](const FxSetup& setup) { return midi_->Compare(setup); };
        editor.endCompare = [this] { midi_->EndCompare(); };
        library_ = std::make_unique<LibraryWindow>(nullptr, std::move(editor));
        library_->setAttribute(Qt::WA_QuitOnClose, false);
        library_->Boxes().SetFileRunner(fileRunner_);
        library_->Boxes().SetBoxRunner(boxRunner_);
    }
    library_->show();
    library_->raise();
    library_->activateWindow();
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
        DescribeArrows(Source, Src);
    } else if (word == AmountWord(s)) {
        SetLabel(Src2, QString::number(v));
        DescribeArrows(Amount, Src2);
    } else if (word == Efct1Word(s)) {
        SetLabel(EFCT_R1, QString::fromStdString(BalanceText(v)));
        EFCT_1->setValueText(EFCT_R1->text());
    } else if (word == Efct2Word(s)) {
        SetLabel(EFCT_R2, QString::fromStdString(BalanceText(v)));
        EFCT_2->setValueText(EFCT_R2->text());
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
