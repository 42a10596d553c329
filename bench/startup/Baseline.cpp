// A bare Qt window with the same kinds and number of controls as the editor's
// window, built the same way (fixed positions, no layouts, one menu, the
// editor's own font table), and no behaviour at all. The start-up benchmark
// runs it beside the editor: the difference between the two is what the
// editor's own code costs at start-up on top of Qt itself.
//
// Built twice. vantreo-startup-baseline asks for the editor's fonts;
// vantreo-startup-bare (VANTREO_BASELINE_DEFAULT_FONT) leaves every control
// with Qt's default font, so that against it the editor's faces count as
// part of the editor's cost, as they are.
#include "model/ValueLists.h"
#ifndef VANTREO_BASELINE_DEFAULT_FONT
#include "ui/Fonts.h"
#endif

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QString>
#include <QToolButton>
#include <QWidget>

namespace {

#ifdef VANTREO_BASELINE_DEFAULT_FONT
// Qt's default font, whatever the entry: no face is asked for.
enum FontEntry { kGothic13, kPGothic13, kBalanceFont, kSourceFont, kAmountFont, kSlotNameFont, kButtonFont };
QFont WindowFont(FontEntry) { return QFont(); }
#else
using vantreo::WindowFont;
using vantreo::kGothic13;
using vantreo::kPGothic13;
using vantreo::kBalanceFont;
using vantreo::kSourceFont;
using vantreo::kAmountFont;
using vantreo::kSlotNameFont;
using vantreo::kButtonFont;
#endif

// Spin arrows without an edit: two small arrow buttons stacked.
class UpDown final : public QWidget {
 public:
  explicit UpDown(QWidget* parent) : QWidget(parent) {
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    up_->setAutoRepeat(true);
    up_->setFocusPolicy(Qt::NoFocus);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    down_->setAutoRepeat(true);
    down_->setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
  }

 private:
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
};

QLabel* Label(QWidget* parent, const char* text, int x, int y, const QFont& font) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setFont(font);
  l->move(x, y);
  l->adjustSize();
  return l;
}

QFrame* Bevel(QWidget* parent, int x, int y, int w, int h) {
  auto* b = new QFrame(parent);
  b->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  b->setGeometry(x, y, w, h);
  return b;
}

QScrollBar* Bar(QWidget* parent, int x, int y) {
  auto* s = new QScrollBar(Qt::Horizontal, parent);
  s->setRange(0, 100);
  s->setPageStep(1);
  s->setSingleStep(1);
  s->setGeometry(x, y, 81, 17);
  return s;
}

class BaselineWindow final : public QMainWindow {
 public:
  BaselineWindow() {
    setWindowTitle(QStringLiteral("Vantreo"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    QMenu* file = menuBar()->addMenu(QString::fromUtf8("ファイル(&F)"));
    file->addAction(QString::fromUtf8("新規作成(&N)"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    file->addAction(QString::fromUtf8("開く(&O)..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addAction(QString::fromUtf8("SMF型式に出力(&E)"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    file->addAction(QString::fromUtf8("PRT形式に出力(&P)"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addAction(QString::fromUtf8("SysEx形式に出力(&Y)"));
    file->addAction(QString::fromUtf8("終了(&X)"));
    file->addSeparator();
    file->addAction(QString::fromUtf8("バージョン情報(&A)"));

    // The MIDI menu as the editor has it before any port is listed.
    QMenu* midi = menuBar()->addMenu(QStringLiteral("MIDI(&M)"));
    midi->addMenu(QString::fromUtf8("出力ポート(&O)"));
    midi->addAction(QString::fromUtf8("設定を送信(&S)"));
    midi->addAction(QString::fromUtf8("編集のたびに送信(&A)"))->setCheckable(true);
    QMenu* pause = midi->addMenu(QString::fromUtf8("送信間隔(&I)"));
    for (const char* ms : {"0 ms", "10 ms", "20 ms", "40 ms", "83 ms", "160 ms"})
      pause->addAction(QString::fromLatin1(ms))->setCheckable(true);
    midi->addSeparator();
    midi->addAction(QString::fromUtf8("送信を中止(&C)"));

    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setFixedSize(313, 155);
    setCentralWidget(panel);

    const QFont gothic13 = WindowFont(kGothic13);
    const QFont pgothic13 = WindowFont(kPGothic13);
    const QFont arial13 = WindowFont(kButtonFont);

    Label(panel, "Select", 8, 16, pgothic13);
    auto* ef1 = new QRadioButton(QStringLiteral("EF1"), panel);
    ef1->setFont(arial13);
    ef1->setGeometry(48, 10, 16, 16);
    ef1->setChecked(true);
    auto* ef2 = new QRadioButton(QStringLiteral("EF2"), panel);
    ef2->setFont(arial13);
    ef2->setGeometry(48, 24, 15, 16);
    QLabel* ef1Name = Label(panel, "FX1:01:Hall", 64, 10, WindowFont(kSlotNameFont));
    QPalette blue = ef1Name->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    ef1Name->setPalette(blue);
    Label(panel, "FX2:19:Stereo Chorus 1", 64, 24, WindowFont(kSlotNameFont));

    Label(panel, "Effect", 8, 48, pgothic13);
    auto* effects = new QComboBox(panel);
    effects->setFont(pgothic13);
    for (std::string_view t : vantreo::EffectTypes) {
      effects->addItem(QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size())));
    }
    effects->setToolTip(QString::fromUtf8("エフェクトタイプを変えます"));
    effects->setGeometry(48, 44, 257, 21);
    effects->setCurrentIndex(1);

    Label(panel, "Name", 8, 80, pgothic13);
    auto* name = new QLineEdit(QStringLiteral("Rev/Cho"), panel);
    name->setFont(gothic13);
    name->setMaxLength(8);
    name->setGeometry(48, 76, 73, 21);

    Label(panel, "Place", 128, 80, gothic13);
    auto* place = new QComboBox(panel);
    place->setFont(gothic13);
    for (std::string_view t : vantreo::Placements) {
      place->addItem(QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size())));
    }
    place->setGeometry(168, 76, 91, 21);
    place->setCurrentIndex(3);

    Label(panel, "DRY", 8, 108, WindowFont(kBalanceFont));
    Bar(panel, 40, 108);
    Label(panel, "Source", 132, 108, gothic13);
    (new UpDown(panel))->setGeometry(178, 108, 16, 17);
    Bevel(panel, 196, 108, 101, 17);
    Label(panel, "NONE", 200, 109, WindowFont(kSourceFont));

    Label(panel, "DRY", 8, 132, WindowFont(kBalanceFont));
    Bar(panel, 40, 132);
    Label(panel, "INT", 156, 132, gothic13);
    (new UpDown(panel))->setGeometry(180, 132, 15, 17);
    Bevel(panel, 198, 132, 33, 17);
    QLabel* amount = Label(panel, "0", 220, 132, WindowFont(kAmountFont));
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    layout()->setSizeConstraint(QLayout::SetFixedSize);
  }

 protected:
  // Centred on the screen when first shown, once its size is known.
  void showEvent(QShowEvent* event) override {
    QMainWindow::showEvent(event);
    if (placed_) return;
    placed_ = true;
    if (const QScreen* screen = this->screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }

 private:
  bool placed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantreo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vantreo"));
  BaselineWindow window;
  window.show();
  return QApplication::exec();
}
