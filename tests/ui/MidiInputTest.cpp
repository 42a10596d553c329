// The MIDI menu's input: the input port, thru and follow, through a port
// double for the output and an input of the test's own (the real input is
// tested in midi_jack_tests).
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "FormFixture.h"
#include "PortDouble.h"
#include "TestBytes.h"
#include "midi/Input.h"
#include "midi/Sequence.h"
#include "ui/MidiLink.h"
#include "ui/MidiSettings.h"

namespace vantreo::uitest {
namespace {

using namespace std::chrono_literals;

// A back end of the platform's: a port of another is not remembered.
const char* Api() { return midi::IsPortApi("JACK") ? "JACK" : "WinMM"; }

// The test's input port: what the link gave it to call, and whether the
// port is still there.
struct FakeInputPort {
    std::mutex m;
    midi::InputFn fn;
    std::atomic<int> opens{0};
    std::atomic<bool> there{true};
    std::atomic<bool> serverGone{false};

    // Delivers messages as a back end does, from a thread of its own.
    void Play(const std::vector<midi::MidiMessage>& messages) {
        midi::InputFn f;
        {
            std::lock_guard lk(m);
            f = fn;
        }
        ASSERT_TRUE(f) << "the input is not open";
        std::thread([&] {
            for (const auto& msg : messages) f(msg);
        }).join();
    }
};

class FakeInput : public midi::MidiInput {
public:
    explicit FakeInput(std::shared_ptr<FakeInputPort> port) : port_(std::move(port)) {}
    ~FakeInput() override {
        std::lock_guard lk(port_->m);
        port_->fn = nullptr;
    }
    bool StillThere() override {
        if (port_->serverGone) throw midi::SendError(midi::Failure::PortVanished, "the JACK server has gone");
        return port_->there;
    }
    std::uint64_t Dropped() const override { return 0; }

private:
    std::shared_ptr<FakeInputPort> port_;
};

class MidiInputTest : public FormFixture {
protected:
    void SetUp() override {
        ClearSettings();
        FormFixture::SetUp();
        Use(*form);
    }
    void TearDown() override {
        form->Midi().WaitIdle(5s);
        FormFixture::TearDown();
        ClearSettings();
    }

    void Use(TForm1& f) {
        f.Midi().SetPortLister([] { return OnePortListing(); });
        f.Midi().SetOpener(OpenerOf(log));
        f.Midi().SetInputLister([] { return midi::PortListing{{{Api(), "keys:out"}}, {Api()}, {}}; });
        f.Midi().SetInputOpener([in = input](const midi::PortId&, midi::InputFn fn) {
            ++in->opens;
            std::lock_guard lk(in->m);
            in->fn = std::move(fn);
            return std::make_unique<FakeInput>(in);
        });
        f.Midi().SetInputCheckEvery(20ms);
    }

    void ListenToKeys() {
        form->Midi().ChooseInputPort(midi::PortChoice::Of({Api(), "keys:out"}));
        ASSERT_TRUE(form->Midi().WaitIdle(5s));
        ASSERT_TRUE(form->Midi().Listening());
    }

    // Waits for the burst to end and the window to take it.
    void Settle() { ASSERT_TRUE(form->Midi().WaitIdle(5s)); }

    std::shared_ptr<test::RecordingPort> log = std::make_shared<test::RecordingPort>();
    std::shared_ptr<FakeInputPort> input = std::make_shared<FakeInputPort>();
};

TEST_F(MidiInputTest, TheMenuEndsWithTheInputItemsAndRemembersThem) {
    const QList<QAction*> items = Find<QMenu>("Midi1")->actions();
    ASSERT_EQ(items.size(), 13);
    EXPECT_TRUE(items[9]->isSeparator());
    EXPECT_EQ(items[10]->text(), "入力ポート(&P)");
    ASSERT_NE(items[10]->menu(), nullptr);
    EXPECT_EQ(items[11]->text(), "入力をスルー(&H)");
    EXPECT_EQ(items[12]->text(), "入力に合わせる(&F)");
    for (QAction* a : {items[11], items[12]}) {
        EXPECT_TRUE(a->isCheckable());
        EXPECT_FALSE(a->isChecked());
    }
    // The input ports as the menu opens: なし and the ports, none chosen.
    QMenu* ports = items[10]->menu();
    emit ports->aboutToShow();
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    QStringList texts;
    for (QAction* a : ports->actions()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"なし", QStringLiteral("keys:out (%1)").arg(QString::fromLatin1(Api()))}));
    ports->actions()[1]->trigger();
    Action("MidiThru1")->trigger();
    Action("MidiFollow1")->trigger();
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    const MidiSettings s = MidiSettings::Load();
    EXPECT_EQ(s.inputPort, midi::PortChoice::Of({Api(), "keys:out"}));
    EXPECT_TRUE(s.thru);
    EXPECT_TRUE(s.follow);
    // Opening the input sent nothing and opened no output.
    EXPECT_EQ(input->opens, 1);
    EXPECT_EQ(log->opens, 0);

    // A new window listens to the remembered port again, and sends nothing.
    TForm1 second;
    Use(second);
    ASSERT_TRUE(second.Midi().WaitIdle(5s));
    EXPECT_TRUE(second.Midi().Listening());
    EXPECT_TRUE(second.Midi().Thru());
    EXPECT_TRUE(second.Midi().Follow());
    EXPECT_EQ(log->opens, 0);
}

TEST_F(MidiInputTest, FollowTakesABurstAsOneStepOfTheHistory) {
    form->Midi().SetFollow(true);
    ListenToKeys();
    const int stepsBefore = form->History().count();
    FxSetup song = FxSetup::Defaults();
    song.cfg[Fx1Type] = 7;
    song.cfg[Place] = 1;
    song.cfg[Fx2Efct1] = 25;
    song.name = "Song";
    std::vector<midi::MidiMessage> burst = {test::Hex("90 3C 64"), test::Hex("F0 43 10 4C 00 00 7E 00 F7")};
    for (const auto& m : midi::WholeSetupMessages(song)) burst.push_back(m);
    input->Play(burst);
    Settle();
    EXPECT_EQ(form->Setup(), song);
    EXPECT_EQ(form->History().count(), stepsBefore + 1);
    // Undo takes the whole burst back.
    Action("Undo1")->trigger();
    EXPECT_EQ(form->Setup(), FxSetup::Defaults());
    // Nothing was sent: no output port is chosen.
    EXPECT_EQ(log->opens, 0);
    EXPECT_TRUE(boxes.empty());

    // Follow off: what arrives changes nothing.
    form->Midi().SetFollow(false);
    input->Play(midi::WholeSetupMessages(song));
    Settle();
    EXPECT_EQ(form->Setup(), FxSetup::Defaults());
}

TEST_F(MidiInputTest, ThruPassesEverythingOnAndTheWindowDoesNotSendItAgain) {
    form->Midi().ChoosePort(midi::PortChoice::Of({Api(), "NS5R:in"}));
    form->Midi().SetSendOnEdit(true);
    form->Midi().SetPauseMs(0);
    form->Midi().SetThru(true);
    form->Midi().SetFollow(true);
    ListenToKeys();
    FxSetup song = FxSetup::Defaults();
    song.cfg[Fx2Type] = 3;
    std::vector<midi::MidiMessage> played = {test::Hex("90 3C 64"), test::Hex("F0 43 10 4C 00 00 7E 00 F7")};
    for (const auto& m : midi::WholeSetupMessages(song)) played.push_back(m);
    played.push_back(test::Hex("80 3C 00"));
    input->Play(played);
    Settle();
    EXPECT_EQ(form->Setup(), song);
    // Everything went on once, whole, the exclusive messages in their order
    // and the music in its own (music does not wait behind an exclusive
    // message); the followed setup was not sent again.
    auto split = [](const std::vector<midi::MidiMessage>& all, bool exclusive) {
        std::vector<midi::MidiMessage> part;
        for (const auto& m : all) {
            if ((m.front() == 0xF0) == exclusive) part.push_back(m);
        }
        return part;
    };
    const std::vector<midi::MidiMessage> got = log->Got();
    EXPECT_EQ(got.size(), played.size());
    EXPECT_EQ(split(got, true), split(played, true));
    EXPECT_EQ(split(got, false), split(played, false));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MidiInputTest, AnInputPortThatGoesIsSaidOnceInTheMidiLineAndComesBackWhenChosenAgain) {
    struct Row {
        const char* name;
        bool serverGone;
        const char* says;
    };
    int opens = 0;
    for (const Row& row : {Row{"the port goes", false, "入力ポート切断"},
                           Row{"the server stops", true, "JACKが止まりました"}}) {
        SCOPED_TRACE(row.name);
        ListenToKeys();
        ++opens;
        if (row.serverGone) {
            input->serverGone = true;
        } else {
            input->there = false;
        }
        QElapsedTimer t;
        t.start();
        while (form->Midi().Listening() && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_FALSE(form->Midi().Listening());
        ASSERT_TRUE(form->Midi().WaitIdle(5s));
        EXPECT_EQ(form->Midi().StatusText(), row.says);
        EXPECT_TRUE(boxes.empty());
        // Still the chosen port; chosen again, it is listened to again.
        EXPECT_EQ(form->Midi().InputPort(), midi::PortChoice::Of({Api(), "keys:out"}));
        input->there = true;
        input->serverGone = false;
        ListenToKeys();
        ++opens;
        EXPECT_EQ(input->opens, opens);
    }
}

}  // namespace
}  // namespace vantreo::uitest
