#include "ui/MidiLink.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "ui/TestNoteDialog.h"

namespace vantreo {
namespace {

using namespace std::chrono_literals;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A port's name as a menu item: an & in it is a character, not a mnemonic.
QString MenuText(QString s) { return s.replace(QLatin1Char('&'), QStringLiteral("&&")); }

QString PauseText(int ms) {
    QString t = QString::number(ms) + QStringLiteral(" ms");
    if (ms == midi::kDefaultPauseMs) t += QCoreApplication::translate("vantreo::MidiLink", " (標準)");
    return t;
}

// What the status line can say, each in the window's language when shown.
// Short: the line has only the room right of the menus (the window's width
// is fixed), and a text any wider would push the menus into the bar's
// overflow button.
constexpr const char* kSending = QT_TRANSLATE_NOOP("vantreo::MidiLink", "送信中 %1/%2");
constexpr const char* kSendCancelled = QT_TRANSLATE_NOOP("vantreo::MidiLink", "送信を中止しました");
constexpr const char* kThruFailed = QT_TRANSLATE_NOOP("vantreo::MidiLink", "スルーできません");
constexpr const char* kInputNotOpened = QT_TRANSLATE_NOOP("vantreo::MidiLink", "入力を開けません");
constexpr const char* kInputAway = QT_TRANSLATE_NOOP("vantreo::MidiLink", "入力ポート切断");
constexpr const char* kJackStopped = QT_TRANSLATE_NOOP("vantreo::MidiLink", "JACKが止まりました");
constexpr const char* kStatusTexts[] = {kSending, kSendCancelled, kThruFailed, kInputNotOpened, kInputAway, kJackStopped};

QString StatusFor(const char* source, const QStringList& args) {
    if (!source) return QString();
    QString t = QCoreApplication::translate("vantreo::MidiLink", source);
    for (const QString& a : args) t = t.arg(a);
    return t;
}

}  // namespace

MidiLink::MidiLink(QMainWindow* form, const FxSetup* setup, Dialogs& dialogs)
    : QObject(form), form_(form), setup_(setup), dialogs_(dialogs), settings_(MidiSettings::Load()) {
    setObjectName(QStringLiteral("MidiLink"));
    BuildMenu(form->menuBar());
    form->installEventFilter(this);
    relay_->thru = settings_.thru;
    // The remembered input port is listened to again (opening sends
    // nothing); everything else MIDI waits for the first use.
    if (settings_.inputPort.kind == midi::PortChoice::Named) QTimer::singleShot(0, this, [this] { OpenInput(); });
}

MidiLink::~MidiLink() { Shutdown(); }

void MidiLink::Shutdown() {
    CloseInput();
    ++senderJob_;
    {
        std::lock_guard lk(relay_->m);
        relay_->sender = nullptr;
    }
    midi::RetireInBackground(std::move(sender_));
}

QString MidiLink::PortText(const midi::PortChoice& choice) {
    switch (choice.kind) {
    case midi::PortChoice::None: return tr("なし");
    case midi::PortChoice::Virtual:
        return tr("仮想ポート (%1:%2)").arg(QLatin1String(midi::kClientName), QLatin1String(midi::kOutPortName));
    case midi::PortChoice::Named: break;
    }
    return Q(choice.port.name);
}

void MidiLink::BuildMenu(QMenuBar* bar) {
    Midi1 = bar->addMenu(QString());
    Midi1->setObjectName(QStringLiteral("Midi1"));
    Midi1->menuAction()->setObjectName(QStringLiteral("Midi1"));

    MidiPort1 = Midi1->addMenu(QString());
    MidiPort1->setObjectName(QStringLiteral("MidiPort1"));
    MidiPort1->menuAction()->setObjectName(QStringLiteral("MidiPort1"));
    // The list is read each time it opens, never before: start-up touches
    // no back end.
    connect(MidiPort1, &QMenu::aboutToShow, this, [this] { RefreshPortMenu(); });
    portGroup_ = new QActionGroup(MidiPort1);
    portGroup_->setObjectName(QStringLiteral("MidiPortGroup"));

    MidiSend1 = Midi1->addAction(QString());
    MidiSend1->setObjectName(QStringLiteral("MidiSend1"));
    MidiSend1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    MidiSend1->setShortcutContext(Qt::WindowShortcut);
    form_->addAction(MidiSend1);  // works with the menu closed, from any control
    connect(MidiSend1, &QAction::triggered, this, [this] { SendSetupClick(); });

    MidiAuto1 = Midi1->addAction(QString());
    MidiAuto1->setObjectName(QStringLiteral("MidiAuto1"));
    MidiAuto1->setCheckable(true);
    MidiAuto1->setChecked(settings_.sendOnEdit);
    connect(MidiAuto1, &QAction::toggled, this, [this](bool on) { SetSendOnEdit(on); });

    MidiPause1 = Midi1->addMenu(QString());
    MidiPause1->setObjectName(QStringLiteral("MidiPause1"));
    MidiPause1->menuAction()->setObjectName(QStringLiteral("MidiPause1"));
    pauseGroup_ = new QActionGroup(MidiPause1);
    for (const int ms : midi::kPauseChoicesMs) {
        QAction* a = MidiPause1->addAction(QString());
        a->setObjectName(QStringLiteral("MidiPause_%1").arg(ms));
        a->setCheckable(true);
        a->setChecked(ms == settings_.pauseMs);
        a->setData(ms);
        pauseGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, ms] { SetPauseMs(ms); });
    }

    Midi1->addSeparator()->setObjectName(QStringLiteral("MidiN2"));
    MidiTest1 = Midi1->addAction(QString());
    MidiTest1->setObjectName(QStringLiteral("MidiTest1"));
    MidiTest1->setCheckable(true);
    MidiTest1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    MidiTest1->setShortcutContext(Qt::WindowShortcut);
    form_->addAction(MidiTest1);
    connect(MidiTest1, &QAction::toggled, this, [this](bool on) { SetTestNotes(on); });
    MidiTestSetup1 = Midi1->addAction(QString());
    MidiTestSetup1->setObjectName(QStringLiteral("MidiTestSetup1"));
    connect(MidiTestSetup1, &QAction::triggered, this, [this] { TestNoteSetupClick(); });

    Midi1->addSeparator()->setObjectName(QStringLiteral("MidiN1"));
    MidiCancel1 = Midi1->addAction(QString());
    MidiCancel1->setObjectName(QStringLiteral("MidiCancel1"));
    MidiCancel1->setEnabled(false);
    connect(MidiCancel1, &QAction::triggered, this, [this] { CancelClick(); });

    Midi1->addSeparator()->setObjectName(QStringLiteral("MidiN3"));
    MidiInPort1 = Midi1->addMenu(QString());
    MidiInPort1->setObjectName(QStringLiteral("MidiInPort1"));
    MidiInPort1->menuAction()->setObjectName(QStringLiteral("MidiInPort1"));
    connect(MidiInPort1, &QMenu::aboutToShow, this, [this] { RefreshInputMenu(); });
    inputGroup_ = new QActionGroup(MidiInPort1);
    inputGroup_->setObjectName(QStringLiteral("MidiInPortGroup"));
    MidiThru1 = Midi1->addAction(QString());
    MidiThru1->setObjectName(QStringLiteral("MidiThru1"));
    MidiThru1->setCheckable(true);
    MidiThru1->setChecked(settings_.thru);
    connect(MidiThru1, &QAction::toggled, this, [this](bool on) { SetThru(on); });
    MidiFollow1 = Midi1->addAction(QString());
    MidiFollow1->setObjectName(QStringLiteral("MidiFollow1"));
    MidiFollow1->setCheckable(true);
    MidiFollow1->setChecked(settings_.follow);
    connect(MidiFollow1, &QAction::toggled, this, [this](bool on) { SetFollow(on); });

    burstTimer_ = new QTimer(this);
    burstTimer_->setSingleShot(true);
    burstTimer_->setInterval(static_cast<int>(kBurstQuiet.count()));
    connect(burstTimer_, &QTimer::timeout, this, [this] { EndBurst(); });
    inputCheck_ = new QTimer(this);
    inputCheck_->setInterval(1000);
    connect(inputCheck_, &QTimer::timeout, this, [this] { CheckInput(); });

    // Progress at the right end of the menu bar: the window keeps its size.
    // Hidden while there is nothing to say.
    status_ = new QLabel(bar);
    status_->setObjectName(QStringLiteral("MidiStatus"));
    status_->setContentsMargins(0, 0, 6, 0);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->setCornerWidget(status_, Qt::TopRightCorner);
    status_->hide();
    RetranslateUi();
}

// The MIDI menu's texts in the language chosen now (ui/Language.h), and the
// status line's: the window calls this as the language changes. The port
// lists are made each time they open, in the language of that moment.
void MidiLink::RetranslateUi() {
    Midi1->setTitle(tr("MIDI(&M)"));
    MidiPort1->setTitle(tr("出力ポート(&O)"));
    MidiSend1->setText(tr("設定を送信(&S)"));
    MidiAuto1->setText(tr("編集のたびに送信(&A)"));
    MidiPause1->setTitle(tr("送信間隔(&I)"));
    for (QAction* a : pauseGroup_->actions()) a->setText(PauseText(a->data().toInt()));
    MidiTest1->setText(tr("テスト音を鳴らす(&N)"));
    MidiTestSetup1->setText(tr("テスト音の設定(&E)..."));
    MidiCancel1->setText(tr("送信を中止(&C)"));
    MidiInPort1->setTitle(tr("入力ポート(&P)"));
    MidiThru1->setText(tr("入力をスルー(&H)"));
    MidiFollow1->setText(tr("入力に合わせる(&F)"));
    // The status line is measured again for the new texts, and says what it
    // said in the new language.
    statusWidthFixed_ = false;
    if (!status_->text().isEmpty()) {
        FixStatusWidth();
        status_->setText(StatusFor(statusSource_, statusArgs_));
    }
}

// The label is as wide as its longest text from the first time it shows, so
// that no text is cut ("送信中 19/3") and nothing else in the bar moves when
// it changes. Measured then rather than at start-up: the texts need glyphs
// (and, for the kana, a fallback face) that nothing on the first screen needs.
void MidiLink::FixStatusWidth() {
    if (statusWidthFixed_) return;
    statusWidthFixed_ = true;
    const QFontMetrics fm = status_->fontMetrics();
    int widest = 0;
    for (const QString& text : StatusTexts()) widest = std::max(widest, fm.horizontalAdvance(text));
    const QMargins m = status_->contentsMargins();
    int width = widest + m.left() + m.right() + 2 * status_->margin() + fm.averageCharWidth();
    // Never wider than the room right of the last menu title (measured while
    // the line is hidden, so that the titles lie as they do without it):
    // a wider corner would send menus into the overflow button.
    if (QMenuBar* bar = form_->menuBar(); bar && !bar->actions().isEmpty()) {
        const int room = bar->width() - bar->actionGeometry(bar->actions().last()).right() - 1;
        if (room > 0) width = std::min(width, room);
    }
    status_->setFixedWidth(width);
}

QStringList MidiLink::StatusTexts() {
    QStringList texts;
    for (const char* source : kStatusTexts)
        texts << StatusFor(source, source == kSending ? QStringList{QStringLiteral("888"), QStringLiteral("888")}
                                                      : QStringList{});
    return texts;
}

void MidiLink::RefreshPortMenu() {
    // What is known at once shows at once; the ports follow from a thread,
    // since asking the back ends can take long (a JACK server that does not
    // answer) and must not freeze the window.
    const std::uint64_t job = ++listJob_;
    listing_ = true;
    ShowPortItems(nullptr);
    Lister lister = lister_ ? lister_ : Lister([] { return midi::ListOutputPorts(); });
    ++pendingEvents_;
    QPointer<MidiLink> self(this);
    midi::RunInBackground([lister = std::move(lister), self, job] {
        midi::PortListing listing = lister();
        // To the application object, which outlives the window: the link
        // may be gone by now (read on this thread only through the pointer).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, job, listing = std::move(listing)] {
                if (self) {
                    --self->pendingEvents_;
                    self->PortsListed(job, listing);
                }
            },
            Qt::QueuedConnection);
    });
}

void MidiLink::PortsListed(std::uint64_t job, const midi::PortListing& listing) {
    if (job != listJob_) return;  // an older list, overtaken by a newer one
    listing_ = false;
    ShowPortItems(&listing);
}

void MidiLink::ShowPortItems(const midi::PortListing* listing) {
    const AddPortItem add =
        FillPortMenu(MidiPort1, portGroup_, "MidiPort", listing, settings_.port, &MidiLink::ChoosePort);
    if (listing && midi::kHasVirtualPorts &&
        (!listing->reachable.empty() || settings_.port.kind == midi::PortChoice::Virtual)) {
        MidiPort1->addSeparator();
        add(PortText(midi::PortChoice::OwnVirtual()), midi::PortChoice::OwnVirtual(), "Virtual");
    }
}

// One port menu, the output's or the input's: "なし", then the ports as
// listed, "(ポートが見つかりません)" when there are none, and the chosen port
// marked "(見つかりません)" while it is away, so that it stays chosen and is
// used again when it comes back; with no list yet (it is being read), the
// chosen port and a line saying that ports are looked for. The items are
// named `prefix` and what they are ("MidiPortNone", "MidiInPortItem"...).
// clear() deletes the old items, which leave the group as they go; the one
// group lives as long as the menu, however often the list is rebuilt.
MidiLink::AddPortItem MidiLink::FillPortMenu(QMenu* menu, QActionGroup* group, const char* prefix,
                                             const midi::PortListing* listing, const midi::PortChoice& chosen,
                                             void (MidiLink::*choose)(const midi::PortChoice&)) {
    menu->clear();
    const QString names = QString::fromLatin1(prefix);
    AddPortItem add = [this, menu, group, names, chosen, choose](const QString& text, const midi::PortChoice& choice,
                                                                const char* what) {
        QAction* a = menu->addAction(text);
        a->setObjectName(names + QString::fromLatin1(what));
        a->setCheckable(true);
        a->setChecked(choice == chosen);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, choose, choice] { (this->*choose)(choice); });
        return a;
    };
    auto line = [&](const QString& text, const char* what) {
        QAction* a = menu->addAction(text);
        a->setObjectName(names + QString::fromLatin1(what));
        a->setEnabled(false);
    };
    add(tr("なし"), midi::PortChoice{}, "None");
    if (!listing) {
        if (chosen.kind != midi::PortChoice::None) add(MenuText(PortText(chosen)), chosen, "Chosen");
        line(tr("(ポートを探しています…)"), "Searching");
        return add;
    }
    bool chosenListed = chosen.kind != midi::PortChoice::Named;
    for (const midi::PortId& p : listing->ports) {
        add(MenuText(Q(p.name)) + QStringLiteral(" (%1)").arg(Q(p.api)), midi::PortChoice::Of(p), "Item");
        if (chosen == midi::PortChoice::Of(p)) chosenListed = true;
    }
    // No ALSA sequencer, no JACK server, or no port to use.
    if (listing->ports.empty()) line(tr("(ポートが見つかりません)"), "NotFound");
    if (!chosenListed) add(MenuText(PortText(chosen)) + tr(" (見つかりません)"), chosen, "Away");
    return add;
}

void MidiLink::ChoosePort(const midi::PortChoice& choice) {
    if (choice == settings_.port) return;
    const bool wasSending = Busy();
    settings_.port = choice;
    // The old sender ends its test notes on the old port as it goes, and a
    // unit it had begun there with its LeadOut; nothing more of its queue
    // goes anywhere.
    DropSender();
    settings_.Save();
    // The module on the new port holds whatever it held: it is brought into
    // line with the window by the whole setup, at once when edits are sent
    // as they are made or a send was under way, otherwise with the next
    // send. A virtual port has no listener yet: its next send is whole.
    if (settings_.port.kind != midi::PortChoice::None) {
        wholeDue_ = true;
        if (settings_.port.kind == midi::PortChoice::Named && (settings_.sendOnEdit || wasSending || comparing_))
            Post(midi::WholeSetupUnit(Held()));
    }
    // Others can connect to a virtual port only once it is there.
    if (settings_.port.kind == midi::PortChoice::Virtual) Sender().OpenNow();
    // The phrase goes on through the new port (a new sender starts it);
    // with no port it stops.
    if (testNotesOn_) {
        if (settings_.port.kind == midi::PortChoice::None) {
            SetTestNotes(false);
        } else {
            Sender();
        }
    }
}

void MidiLink::SetTestNotes(bool on) {
    if (on && settings_.port.kind == midi::PortChoice::None) {
        if (MidiTest1->isChecked()) MidiTest1->setChecked(false);
        TellNoPort();
        return;
    }
    if (on == testNotesOn_) return;
    testNotesOn_ = on;
    if (MidiTest1->isChecked() != on) MidiTest1->setChecked(on);
    if (on) {
        midi::MidiSender& sender = Sender();
        if (!sender.TestNotesPlaying()) sender.PlayTestNotes(settings_.testNotes);
    } else if (sender_) {
        sender_->StopTestNotes();
    }
}

void MidiLink::SetTestNoteSettings(const midi::TestNoteSettings& s) {
    settings_.testNotes = midi::Clamped(s);
    settings_.Save();
    // Heard at once: the notes sounding end, the new phrase begins.
    if (testNotesOn_ && sender_) sender_->PlayTestNotes(settings_.testNotes);
}

void MidiLink::TestNoteSetupClick() {
    if (const auto chosen = AskTestNoteSettings(form_, settings_.testNotes, dialogs_)) SetTestNoteSettings(*chosen);
}

bool MidiLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && event->type() == QEvent::Close) SetTestNotes(false);
    return QObject::eventFilter(watched, event);
}

void MidiLink::SetSendOnEdit(bool on) {
    settings_.sendOnEdit = on;
    if (MidiAuto1->isChecked() != on) MidiAuto1->setChecked(on);
    settings_.Save();
}

void MidiLink::SetPauseMs(int ms) {
    settings_.pauseMs = ms;
    for (QAction* a : pauseGroup_->actions()) a->setChecked(a->data().toInt() == ms);
    if (sender_) sender_->SetPause(std::chrono::milliseconds(ms));
    settings_.Save();
}

midi::MidiSender& MidiLink::Sender() {
    if (sender_ && sender_->Broken()) DropSender();
    if (!sender_) {
        midi::SenderTiming t = midi::TimingFor(settings_.port, std::chrono::milliseconds(settings_.pauseMs));
        t.stallTimeout = stallTimeout_;
        t.keepOpen = KeepOutputOpen();
        midi::OutputFactory open = opener_ ? opener_(settings_.port) : midi::PortOutputFactory(settings_.port);
        const std::uint64_t job = ++senderJob_;
        sender_ = std::make_unique<midi::MidiSender>(
            std::move(open),
            [this, job](const midi::SendEvent& e) {
                // On the sender's thread: hand the report to the window's.
                // The sender is detached before the link goes (Shutdown,
                // DropSender), so `this` is alive whenever this runs.
                ++pendingEvents_;
                QMetaObject::invokeMethod(
                    this,
                    [this, job, e] {
                        --pendingEvents_;
                        OnEvent(job, e);
                    },
                    Qt::QueuedConnection);
            },
            t);
        // A sender made anew (another port, or one that hung) goes on with
        // the phrase.
        if (testNotesOn_) sender_->PlayTestNotes(settings_.testNotes);
        RelaySender();
    }
    return *sender_;
}

bool MidiLink::KeepOutputOpen() const {
    return settings_.port.kind == midi::PortChoice::Virtual || (settings_.thru && input_ != nullptr);
}

void MidiLink::RelaySender() {
    std::lock_guard lk(relay_->m);
    relay_->sender = settings_.port.kind == midi::PortChoice::None ? nullptr : sender_.get();
    relay_->thru = settings_.thru;
}

void MidiLink::DropSender() {
    // The sender's destructor ends its unit with LeadOut and waits for the
    // close, or for the watch to give up on a port that hangs: on a thread
    // of its own, never this one. Its reports still on their way are
    // ignored (they carry the old job).
    ++senderJob_;
    {
        // The input's thread hands it nothing more.
        std::lock_guard lk(relay_->m);
        relay_->sender = nullptr;
    }
    midi::RetireInBackground(std::move(sender_));
    MidiCancel1->setEnabled(false);
    ShowStatus(nullptr);
}

void MidiLink::Post(midi::SendUnit unit) {
    // After a failed send the module may hold anything between the old and
    // the new setup: the whole setup brings it back to the window's.
    if (wholeDue_) {
        wholeDue_ = false;
        unit = midi::WholeSetupUnit(Held());
    }
    if (!Sender().Post(unit)) {
        // The port hung in an earlier send; try once more on a fresh one.
        DropSender();
        Sender().Post(std::move(unit));
    }
    MidiCancel1->setEnabled(true);
}

void MidiLink::WordEdited(int word) {
    // While comparing the module holds the setup compared; the edit goes
    // with the difference when comparing ends.
    if (comparing_) return;
    if (settings_.sendOnEdit && settings_.port.kind != midi::PortChoice::None) Post(midi::WordEditUnit(*setup_, word));
}

void MidiLink::NameEdited() {
    if (comparing_) return;
    if (settings_.sendOnEdit && settings_.port.kind != midi::PortChoice::None) Post(midi::NameEditUnit(*setup_));
}

void MidiLink::SetupReplaced() {
    // New and Open end the notes sounding; the phrase begins again.
    if (testNotesOn_ && sender_) sender_->PlayTestNotes(settings_.testNotes);
    if (comparing_) return;
    if (settings_.sendOnEdit && settings_.port.kind != midi::PortChoice::None) Post(midi::WholeSetupUnit(*setup_));
}

void MidiLink::SendSetupClick() {
    if (settings_.port.kind == midi::PortChoice::None) {
        TellNoPort();
        return;
    }
    Post(midi::WholeSetupUnit(Held()));
}

bool MidiLink::Compare(const FxSetup& other) {
    if (settings_.port.kind == midi::PortChoice::None) {
        // Nothing to compare on; a port chosen to none while comparing ends
        // it without a send.
        comparing_ = false;
        TellNoPort();
        return false;
    }
    PostDiff(Held(), other);
    compared_ = other;
    comparing_ = true;
    return true;
}

void MidiLink::EndCompare() {
    if (!comparing_) return;
    const FxSetup from = compared_;
    comparing_ = false;
    if (settings_.port.kind != midi::PortChoice::None) PostDiff(from, *setup_);
}

void MidiLink::PostDiff(const FxSetup& from, const FxSetup& to) {
    if (wholeDue_) {
        wholeDue_ = false;
        Post(midi::WholeSetupUnit(to));
        return;
    }
    for (midi::SendUnit& unit : midi::DiffUnits(from, to)) Post(std::move(unit));
}

void MidiLink::TellNoPort() {
    dialogs_.Tell(QStringLiteral("MidiNoPortBox"), QMessageBox::Information,
                  tr("出力ポートが選ばれていません。\n「MIDI」メニューの「出力ポート」で送り先を選んでください。"),
                  Dialogs::Place::OverWindow);
}

void MidiLink::CancelClick() {
    if (sender_) sender_->Cancel();
    // Nothing had begun: no report will come.
    if (!Busy()) {
        MidiCancel1->setEnabled(false);
        ShowStatus(nullptr);
    }
}

bool MidiLink::Busy() const { return sender_ && sender_->Busy(); }

QString MidiLink::StatusText() const { return status_->isVisible() ? status_->text() : QString(); }

void MidiLink::ShowStatus(const char* source, const QStringList& args) {
    statusSource_ = source;
    statusArgs_ = args;
    const QString text = StatusFor(source, args);
    if (!text.isEmpty()) FixStatusWidth();
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

void MidiLink::OnEvent(std::uint64_t job, const midi::SendEvent& e) {
    if (job != senderJob_ || !sender_) return;  // from a sender that was dropped
    switch (e.kind) {
    case midi::SendEvent::Progress:
        ShowStatus(kSending, {QString::number(e.sent), QString::number(e.total)});
        MidiCancel1->setEnabled(true);
        return;
    case midi::SendEvent::Done:
        ShowStatus(nullptr);
        MidiCancel1->setEnabled(false);
        return;
    case midi::SendEvent::Cancelled:
        ShowStatus(kSendCancelled);
        MidiCancel1->setEnabled(false);
        QTimer::singleShot(2000, this, [this] {
            if (!Busy()) ShowStatus(nullptr);
        });
        return;
    case midi::SendEvent::Failed: break;
    }
    ShowStatus(nullptr);
    MidiCancel1->setEnabled(false);
    if (e.passedOn && !testNotesOn_) {
        // What arrives keeps coming: one line in the MIDI line, never a box
        // per message.
        wholeDue_ = true;
        ShowStatus(kThruFailed);
        return;
    }
    // The sender has ended the notes as far as the port let it; a sender
    // made since (after a port that hung) stops its phrase too.
    if (testNotesOn_) {
        testNotesOn_ = false;
        MidiTest1->setChecked(false);
        if (sender_) sender_->StopTestNotes();
    }
    wholeDue_ = true;
    const QString port = PortText(settings_.port);
    QString text;
    switch (e.failure) {
    case midi::Failure::OpenFailed: text = tr("MIDIポート「%1」を開けませんでした。").arg(port); break;
    case midi::Failure::PortVanished:
        text = tr("MIDIポート「%1」が見つからなくなりました。送信を中止しました。").arg(port);
        break;
    case midi::Failure::NotResponding:
        text = tr("MIDIポート「%1」が応答しません。送信を中止しました。").arg(port);
        break;
    case midi::Failure::SendFailed:
    case midi::Failure::None:
        text = tr("MIDIポート「%1」への送信に失敗しました。").arg(port);
        break;
    }
    // The back end's own words (English) stay out of the box; what the
    // user needs is what the module now holds and what happens next.
    text += tr("\n音源の設定はこのウィンドウの設定と異なっている可能性があります。"
                               "次の送信では設定全体を送ります。");
    // The notes that were sounding (and a frame cut short).
    switch (e.ends) {
    case midi::NoteEnds::Waiting:
        text += tr("\n鳴っていた音は、ポートが再び応答したときに止めます。");
        break;
    case midi::NoteEnds::Lost:
        text += tr("\n鳴っていた音を止められませんでした。音源側で止めてください。");
        break;
    case midi::NoteEnds::None:
    case midi::NoteEnds::Sent: break;
    }
    dialogs_.Tell(QStringLiteral("MidiErrorBox"), QMessageBox::Critical, text, Dialogs::Place::OverWindow);
}

bool MidiLink::WaitIdle(std::chrono::milliseconds timeout) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeout.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!Busy() && pendingEvents_ == 0 && !listing_ && !inputListing_ && !inputOpening_ && !inputChecking_ &&
            !burstTimer_->isActive()) {
            QCoreApplication::processEvents();
            return true;
        }
        QThread::msleep(1);
    }
    return false;
}

}  // namespace vantreo

namespace vantreo {

// ------------------------------------------------------------------ input

void MidiLink::SetInputCheckEvery(std::chrono::milliseconds t) { inputCheck_->setInterval(static_cast<int>(t.count())); }

void MidiLink::RefreshInputMenu() {
    const std::uint64_t job = ++inputListJob_;
    inputListing_ = true;
    ShowInputItems(nullptr);
    Lister lister = inputLister_ ? inputLister_ : Lister([] { return midi::ListInputPorts(); });
    ++pendingEvents_;
    QPointer<MidiLink> self(this);
    midi::RunInBackground([lister = std::move(lister), self, job] {
        midi::PortListing listing = lister();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, job, listing = std::move(listing)] {
                if (self) {
                    --self->pendingEvents_;
                    self->InputsListed(job, listing);
                }
            },
            Qt::QueuedConnection);
    });
}

void MidiLink::InputsListed(std::uint64_t job, const midi::PortListing& listing) {
    if (job != inputListJob_) return;
    inputListing_ = false;
    ShowInputItems(&listing);
}

void MidiLink::ShowInputItems(const midi::PortListing* listing) {
    FillPortMenu(MidiInPort1, inputGroup_, "MidiInPort", listing, settings_.inputPort, &MidiLink::ChooseInputPort);
}

void MidiLink::ChooseInputPort(const midi::PortChoice& choice) {
    if (choice.kind == midi::PortChoice::Virtual) return;  // there is no virtual input
    // Chosen again (after it went away): listened to anew.
    settings_.inputPort = choice;
    settings_.Save();
    for (QAction* a : inputGroup_->actions()) a->setChecked(false);
    CloseInput();
    if (choice.kind == midi::PortChoice::Named) OpenInput();
}

void MidiLink::SetThru(bool on) {
    settings_.thru = on;
    if (MidiThru1->isChecked() != on) MidiThru1->setChecked(on);
    settings_.Save();
    {
        std::lock_guard lk(relay_->m);
        relay_->thru = on;
    }
    if (sender_) sender_->SetKeepOpen(KeepOutputOpen());
}

void MidiLink::SetFollow(bool on) {
    settings_.follow = on;
    if (MidiFollow1->isChecked() != on) MidiFollow1->setChecked(on);
    settings_.Save();
    if (!on) {
        burst_.reset();
        burstChanged_ = {};
        burstTimer_->stop();
    }
}

void MidiLink::OpenInput() {
    if (settings_.inputPort.kind != midi::PortChoice::Named || input_ || inputOpening_) return;
    const std::uint64_t job = ++inputJob_;
    inputOpening_ = true;
    const midi::PortId port = settings_.inputPort.port;
    InputOpener opener = inputOpener_ ? inputOpener_ : InputOpener([](const midi::PortId& p, midi::InputFn fn) {
        return midi::OpenInputPort(p, std::move(fn));
    });
    QPointer<MidiLink> self(this);
    std::shared_ptr<Relay> relay = relay_;
    // What arrives: to the sender at once for thru (on the input's thread),
    // and the rest to the window's thread.
    midi::InputFn onMessage = [self, relay, job](const midi::MidiMessage& m) {
        bool passed = false;
        bool thru = false;
        {
            std::lock_guard lk(relay->m);
            thru = relay->thru;
            if (thru && relay->sender) passed = relay->sender->PassOn(m);
        }
        const bool exclusive = !m.empty() && m.front() == 0xF0;
        if (!exclusive && (passed || !thru)) return;  // music: nothing more for the window
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, job, m, passThru = thru && !passed] {
                if (!self) return;
                if (passThru && job == self->inputJob_ && self->settings_.port.kind != midi::PortChoice::None)
                    self->Sender().PassOn(m);  // the first message makes the sender
                self->Arrived(job, m);
            },
            Qt::QueuedConnection);
    };
    ++pendingEvents_;
    midi::RunInBackground([opener = std::move(opener), port, onMessage = std::move(onMessage), self, job] {
        std::shared_ptr<midi::MidiInput> input;
        QString failure;
        try {
            input = opener(port, onMessage);
        } catch (const midi::SendError&) {
            failure = QStringLiteral("open");
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, job, input = std::move(input), failure]() mutable {
                if (self) {
                    --self->pendingEvents_;
                    self->InputOpened(job, std::move(input), failure);
                } else if (input) {
                    midi::RunInBackground([input = std::move(input)]() mutable { input.reset(); });
                }
            },
            Qt::QueuedConnection);
    });
}

void MidiLink::InputOpened(std::uint64_t job, std::shared_ptr<midi::MidiInput> input, const QString& failure) {
    if (job != inputJob_) {
        // Another port was chosen meanwhile: this one is closed off the window's thread.
        if (input) midi::RunInBackground([input = std::move(input)]() mutable { input.reset(); });
        return;
    }
    inputOpening_ = false;
    if (!input) {
        ShowStatus(kInputNotOpened);
        return;
    }
    (void)failure;
    input_ = std::move(input);
    inputCheck_->start();
    if (sender_) sender_->SetKeepOpen(KeepOutputOpen());
}

void MidiLink::CloseInput() {
    ++inputJob_;
    inputOpening_ = false;
    inputCheck_->stop();
    burst_.reset();
    burstChanged_ = {};
    burstTimer_->stop();
    // Closing waits for the back end's thread: not on this one.
    if (input_) midi::RunInBackground([input = std::move(input_)]() mutable { input.reset(); });
    input_.reset();
    if (sender_) sender_->SetKeepOpen(KeepOutputOpen());
}

void MidiLink::CheckInput() {
    if (!input_ || inputChecking_) return;
    inputChecking_ = true;
    const std::uint64_t job = inputJob_;
    std::shared_ptr<midi::MidiInput> input = input_;
    QPointer<MidiLink> self(this);
    ++pendingEvents_;
    midi::RunInBackground([input = std::move(input), self, job]() mutable {
        QString why;
        try {
            if (!input->StillThere()) why = QStringLiteral("port");
        } catch (const midi::SendError&) {
            why = QStringLiteral("server");
        }
        input.reset();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, job, why] {
                if (!self) return;
                --self->pendingEvents_;
                self->inputChecking_ = false;
                if (!why.isEmpty()) self->InputLost(job, why);
            },
            Qt::QueuedConnection);
    });
}

void MidiLink::InputLost(std::uint64_t job, const QString& why) {
    if (job != inputJob_ || !input_) return;
    CloseInput();
    // Said once, in the MIDI line; the port stays chosen and is listened to
    // again when it is chosen again.
    ShowStatus(why == QStringLiteral("server") ? kJackStopped : kInputAway);
}

void MidiLink::Arrived(std::uint64_t job, const midi::MidiMessage& m) {
    if (job != inputJob_ || !settings_.follow || m.empty() || m.front() != 0xF0) return;
    if (!burst_) burst_.emplace();
    const midi::SetupDiff d = burst_->Take(m);
    if (!d.Empty() || burstTimer_->isActive() || DecodePara(m)) {
        for (const int w : d.words) {
            if (std::find(burstChanged_.words.begin(), burstChanged_.words.end(), w) == burstChanged_.words.end())
                burstChanged_.words.push_back(w);
        }
        burstChanged_.name = burstChanged_.name || d.name;
        burstTimer_->start();  // the burst goes on
    }
}

void MidiLink::EndBurst() {
    if (!burst_) return;
    const midi::SetupDiff last = burst_->Flush();
    burstChanged_.name = burstChanged_.name || last.name;
    FxSetup next = *setup_;
    for (const int w : burstChanged_.words)
        next.cfg[static_cast<std::size_t>(w)] = burst_->Setup().cfg[static_cast<std::size_t>(w)];
    if (burstChanged_.name) next.name = burst_->Setup().name;
    burst_.reset();
    burstChanged_ = {};
    if (next == *setup_ || !followTarget_) return;
    // What arrived has gone to the module already when it is passed on;
    // otherwise the window sends it as it sends an edit.
    const bool toModule = !(settings_.thru && settings_.port.kind != midi::PortChoice::None);
    followTarget_(next, toModule);
}

}  // namespace vantreo
