// The window against a real back end: the port list read through RtMidi
// from a private JACK server, a port chosen from it, and edits arriving at a
// capture port. The window runs offscreen, its settings in a scratch folder.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "JackServer.h"
#include "midi/Sequence.h"
#include "ui/Application.h"
#include "ui/Mainform.h"
#include "ui/MidiLink.h"

namespace vantreo {
namespace {

using namespace std::chrono_literals;
using test::JackCapture;
using test::JackServer;

TEST(WindowOverJack, APortChosenFromTheRealListGetsEveryEdit) {
    JackServer server;
    if (!server.Running()) GTEST_SKIP() << "no private JACK server: " << server.Problem();
    JackCapture capture;
    ASSERT_TRUE(capture.Open());
    {
        TForm1 form;
        form.show();
        auto* ports = form.findChild<QMenu*>(QStringLiteral("MidiPort1"));
        ASSERT_NE(ports, nullptr);
        emit ports->aboutToShow();
        ASSERT_TRUE(form.Midi().WaitIdle(5s)) << "the port list never came";
        QAction* item = nullptr;
        for (QAction* a : ports->actions()) {
            if (a->text() == QString::fromStdString(capture.PortName()) + " (JACK)") item = a;
        }
        ASSERT_NE(item, nullptr) << "the capture port is not in the list";
        item->trigger();
        form.Midi().SetPauseMs(0);
        form.Midi().SetSendOnEdit(true);

        auto* bar = form.findChild<QScrollBar*>(QStringLiteral("EFCT_1"));
        for (int v = 1; v <= 30; ++v) {
            bar->setValue(v);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(form.Midi().WaitIdle(5s));
        std::this_thread::sleep_for(100ms);  // the last period reaches the capture
        std::vector<midi::MidiMessage> got;
        for (const auto& r : capture.Messages()) got.push_back(r.bytes);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(midi::ApplyMessages(FxSetup::Defaults(), got), form.Setup());
        EXPECT_EQ(got.size() % 4, 0u);
    }
}

}  // namespace
}  // namespace vantreo
