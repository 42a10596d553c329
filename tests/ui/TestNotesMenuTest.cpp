// The test-note items of the MIDI menu: the toggle, its dialog and its
// remembered settings, and every way the notes end, through a port double.
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <mutex>

#include "FormFixture.h"
#include "PortDouble.h"
#include "midi/Ports.h"
#include "midi/TestNotes.h"
#include "ui/MidiLink.h"

namespace vantreo::uitest {
namespace {

using namespace std::chrono_literals;

int CountStarts(const std::vector<midi::MidiMessage>& got) {
    return static_cast<int>(std::count_if(got.begin(), got.end(), [](const auto& m) { return midi::StartsNote(m); }));
}

// Notes started and not ended since the last All Notes Off on their channel.
std::vector<int> LeftSounding(const std::vector<midi::MidiMessage>& got) {
    std::vector<int> sounding;  // channel * 128 + note
    for (const auto& m : got) {
        if (midi::StartsNote(m)) {
            sounding.push_back((m[0] & 0x0F) * 128 + m[1]);
        } else if (midi::EndsNote(m)) {
            auto it = std::find(sounding.begin(), sounding.end(), (m[0] & 0x0F) * 128 + m[1]);
            if (it != sounding.end()) sounding.erase(it);
        } else if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 123) {
            std::erase_if(sounding, [&](int n) { return n / 128 == (m[0] & 0x0F); });
        }
    }
    return sounding;
}

class TestNotesMenuTest : public FormFixture {
protected:
    void SetUp() override {
        ClearSettings();
        FormFixture::SetUp();
        UseDoubles();
    }
    void TearDown() override {
        if (form) form->Midi().WaitIdle(5s);
        FormFixture::TearDown();
        ClearSettings();
    }
    void UseDoubles() {
        form->Midi().SetPortLister(OnePortListing);
        // The log of the moment: a test may start a fresh one.
        form->Midi().SetOpener([this](const midi::PortChoice& choice) { return OpenerOf(log)(choice); });
    }
    void ChoosePort() {
        form->Midi().ChoosePort(midi::PortChoice::Of({"JACK", "NS5R:in"}));
        form->Midi().SetPauseMs(0);
    }
    // Runs the window's events until the port has seen `n` note-ons.
    bool WaitForStarts(int n) {
        return QTest::qWaitFor([&] { return CountStarts(log->Got()) >= n; }, 5000);
    }

    std::shared_ptr<test::RecordingPort> log = std::make_shared<test::RecordingPort>();
};

TEST_F(TestNotesMenuTest, WithoutAPortTheToggleAsksForOneAndStaysOff) {
    QAction* toggle = Action("MidiTest1");
    toggle->trigger();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(form->Midi().TestNotesOn());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "MidiNoPortBox");
    EXPECT_FALSE(form->Midi().Started()) << "no back end was touched";
}

// Ctrl+B from any control starts the phrase; every way of ending it ends
// every note it started, with All Notes Off on the channel.
TEST_F(TestNotesMenuTest, EveryWayOfEndingTheNotesEndsEveryNote) {
    struct Row {
        const char* name;
        std::function<void()> end;
        bool stillOn;  // the toggle afterwards
    };
    const Row rows[] = {
        {"Ctrl+B again", [&] { QTest::keyClick(Bar("EFCT_1"), Qt::Key_B, Qt::ControlModifier); }, false},
        {"the port changed to none", [&] { form->Midi().ChoosePort(midi::PortChoice{}); }, false},
        {"New", [&] { Action("New1")->trigger(); }, true},
        {"new settings", [&] { form->Midi().SetTestNoteSettings({7, midi::TestPhrase::Single, 64, 1000}); }, true},
        {"the window closed", [&] { form->close(); }, false},
        {"a port that refuses a note",
         [&] {
             {
                 std::lock_guard lk(log->m);
                 log->refuseAt = static_cast<int>(log->got.size());
             }
             // The next chord meets the refusal.
             ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Midi().TestNotesOn(); }, 5000));
         },
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        log = std::make_shared<test::RecordingPort>();
        boxes.clear();
        form = std::make_unique<TForm1>();
        UseDoubles();
        form->SetBoxRunner([this](QMessageBox& b) {
            BoxCall call;
            call.name = b.objectName();
            call.text = b.text();
            boxes.push_back(call);
        });
        form->Midi().SetTestNoteSettings({1, midi::TestPhrase::Chord, 100, 500});
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ChoosePort();
        NameEdit()->setFocus();
        QTest::keyClick(NameEdit(), Qt::Key_B, Qt::ControlModifier);
        ASSERT_TRUE(Action("MidiTest1")->isChecked());
        ASSERT_TRUE(WaitForStarts(3));

        r.end();
        EXPECT_EQ(form->Midi().TestNotesOn(), r.stillOn);
        EXPECT_EQ(Action("MidiTest1")->isChecked(), r.stillOn);
        if (r.stillOn) {
            // Ended, then begun again: stop to see that the new ones end too.
            const auto before = log->Got().size();
            ASSERT_TRUE(QTest::qWaitFor([&] { return CountStarts(log->Got()) > 3 && log->Got().size() > before; }, 5000));
            form->Midi().SetTestNotes(false);
        }
        form->Midi().WaitIdle(5s);
        form.reset();  // a sender still there ends its notes as it goes
        // A dropped sender (another port, the window closed) ends its notes
        // on a thread of its own, after the window has moved on.
        EXPECT_TRUE(midi::WaitBackgroundThreads(5s)) << "a dropped sender never ended";
        const auto got = log->Got();
        EXPECT_TRUE(LeftSounding(got).empty()) << LeftSounding(got).size() << " notes left sounding";
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const auto& m) {
            return m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 123;
        })) << "no All Notes Off";
    }
    // Only the refused note showed a box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "MidiErrorBox");
}

// The dialog shows the settings, takes new ones, and they are remembered
// with the other MIDI settings for the next run.
TEST_F(TestNotesMenuTest, TheDialogSetsTheNotesAndTheyAreRemembered) {
    std::vector<std::string> shown;
    form->Midi().SetDialogRunner([&](QDialog& d) {
        auto* channel = d.findChild<QSpinBox*>(QStringLiteral("TestChannel"));
        auto* phrase = d.findChild<QComboBox*>(QStringLiteral("TestPhrase"));
        auto* velocity = d.findChild<QSpinBox*>(QStringLiteral("TestVelocity"));
        auto* interval = d.findChild<QDoubleSpinBox*>(QStringLiteral("TestInterval"));
        if (!channel || !phrase || !velocity || !interval) {
            ADD_FAILURE() << "a control of the dialog is missing";
            return false;
        }
        shown.push_back(d.windowTitle().toStdString() + " " + std::to_string(channel->value()) + " " +
                        phrase->currentText().toStdString() + " " + std::to_string(velocity->value()) + " " +
                        interval->text().toStdString());
        EXPECT_EQ(channel->minimum(), 1);
        EXPECT_EQ(channel->maximum(), 16);
        channel->setValue(12);
        phrase->setCurrentIndex(2);
        velocity->setValue(90);
        interval->setValue(1.5);
        return true;
    });
    Action("MidiTestSetup1")->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "テスト音の設定 1 和音 (C・E・G) 100 2.0 秒");
    const midi::TestNoteSettings want{12, midi::TestPhrase::Arpeggio, 90, 1500};
    EXPECT_EQ(form->Midi().TestNotes(), want);

    // A cancel changes nothing.
    form->Midi().SetDialogRunner([](QDialog& d) {
        d.findChild<QSpinBox*>(QStringLiteral("TestChannel"))->setValue(3);
        return false;
    });
    Action("MidiTestSetup1")->trigger();
    EXPECT_EQ(form->Midi().TestNotes(), want);

    form = std::make_unique<TForm1>();
    UseDoubles();
    EXPECT_EQ(form->Midi().TestNotes(), want);
    EXPECT_FALSE(form->Midi().TestNotesOn()) << "a new run starts silent";

    // Settings spoiled by hand come back within range.
    {
        QSettings s(QSettings::defaultFormat(), QSettings::UserScope, QStringLiteral("Vantreo"), QStringLiteral("Vantreo"));
        s.setValue(QStringLiteral("midi/testChannel"), 40);
        s.setValue(QStringLiteral("midi/testPhrase"), QStringLiteral("scale"));
        s.setValue(QStringLiteral("midi/testIntervalMs"), 5);
    }
    form = std::make_unique<TForm1>();
    UseDoubles();
    EXPECT_EQ(form->Midi().TestNotes(), (midi::TestNoteSettings{16, midi::TestPhrase::Chord, 90, 500}));
}

}  // namespace
}  // namespace vantreo::uitest
