// Live-send latency: from an edit in the window to the last byte of its
// messages at a capture port, against the floor of RtMidi sending the same
// four messages from a bare program. Both go through one private JACK
// server (dummy driver, 1024-frame periods, synchronous), whose period
// rounding (21.3 ms) is part of both figures; the difference is ours.
// Beside it, thru: a note that a player client sends into our input, from
// the moment our input hands it over to its arrival at the capture port,
// passed on through the window's sender, against the same note sent on at
// that moment by a bare RtMidiOut.
//
//   vantreo-midi-bench [EDITS]      (default 60)
//
// The window runs on Qt's offscreen platform, with its settings in a
// temporary folder: the benchmark never writes the user's settings.
#include <QApplication>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <RtMidi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <atomic>
#include <mutex>

#include "JackServer.h"
#include "midi/Input.h"
#include "midi/MidiSender.h"
#include "midi/Ports.h"
#include "midi/Sequence.h"
#include "ui/Application.h"
#include "ui/MidiLink.h"
#include "ui/Mainform.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vantreo::test::JackCapture;
using vantreo::test::JackServer;

struct Stats {
    double median = 0, p95 = 0, min = 0, max = 0;
};

Stats Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    Stats s;
    if (ms.empty()) return s;
    s.min = ms.front();
    s.max = ms.back();
    s.median = ms[ms.size() / 2];
    s.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    return s;
}

void Print(const char* what, const Stats& s, std::size_t n) {
    std::printf("%-34s n=%-3zu median %6.2f ms  p95 %6.2f ms  min %6.2f  max %6.2f\n", what, n, s.median, s.p95,
                s.min, s.max);
}

// Time from t0 until the capture holds `want` messages, in ms; -1 on timeout.
double WaitArrival(JackCapture& cap, std::size_t want, Clock::time_point t0, QApplication* app = nullptr) {
    const auto deadline = Clock::now() + 2s;
    while (cap.Count() < want) {
        if (Clock::now() > deadline) return -1;
        if (app) QApplication::processEvents();
        std::this_thread::sleep_for(100us);
    }
    const auto got = cap.Messages();
    return std::chrono::duration<double, std::milli>(got[want - 1].at - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int edits = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

    JackServer server;
    if (!server.Running()) {
        std::fprintf(stderr, "vantreo-midi-bench: %s\n", server.Problem().c_str());
        return 1;
    }
    JackCapture cap;
    if (!cap.Open()) {
        std::fprintf(stderr, "vantreo-midi-bench: no capture port\n");
        return 1;
    }
    std::printf("JACK dummy server %s, 48 kHz, 1024-frame periods (%.1f ms), pause 0\n", server.Name().c_str(),
                std::chrono::duration<double, std::milli>(JackServer::Period()).count());

    // 1. The window: a balance edit with "send on every edit" on.
    std::vector<double> window;
    double firstEdit = 0;
    {
        QApplication app(argc, argv);
        vantreo::InitApplication(app);
        vantreo::TForm1 form;
        form.show();
        vantreo::MidiLink& midi = form.Midi();
        midi.ChoosePort(vantreo::midi::PortChoice::Of({"JACK", cap.PortName()}));
        midi.SetPauseMs(0);
        midi.SetSendOnEdit(true);
        auto* bar = form.findChild<QScrollBar*>(QStringLiteral("EFCT_1"));
        for (int i = 0; i <= edits; ++i) {
            const std::size_t before = cap.Count();
            const auto t0 = Clock::now();
            bar->setValue(i % 2 == 0 ? 60 : 40);  // the edit, as a user's drag step
            const double ms = WaitArrival(cap, before + 4, t0, &app);
            if (ms < 0) {
                std::fprintf(stderr, "vantreo-midi-bench: edit %d did not arrive\n", i);
                return 1;
            }
            if (i == 0) {
                firstEdit = ms;  // includes opening the port
            } else {
                window.push_back(ms);
            }
            midi.WaitIdle(1s);
            std::this_thread::sleep_for(30ms);  // apart, but within the port's linger
        }
        const auto state = vantreo::midi::ApplyMessages(vantreo::FxSetup::Defaults(), [&] {
            std::vector<vantreo::midi::MidiMessage> all;
            for (const auto& r : cap.Messages()) all.push_back(r.bytes);
            return all;
        }());
        if (!(state == form.Setup())) {
            std::fprintf(stderr, "vantreo-midi-bench: the capture does not hold the editor's setup\n");
            return 1;
        }
    }

    // 2. The floor: one RtMidiOut, opened once, the same four messages.
    std::vector<double> bare;
    {
        RtMidiOut out(RtMidi::UNIX_JACK, JackServer::UniqueName("vtbare"));
        unsigned port = 0;
        for (unsigned i = 0; i < out.getPortCount(); ++i) {
            if (out.getPortName(i) == cap.PortName()) port = i;
        }
        out.openPort(port);
        vantreo::FxSetup s = vantreo::FxSetup::Defaults();
        for (int i = 0; i <= edits; ++i) {
            s.cfg[vantreo::Fx1Efct1] = static_cast<std::int16_t>(i % 2 == 0 ? 60 : 40);
            const auto msgs = vantreo::midi::WordEditMessages(s, vantreo::Fx1Efct1);
            const std::size_t before = cap.Count();
            const auto t0 = Clock::now();
            for (const auto& m : msgs) out.sendMessage(m.data(), m.size());
            const double ms = WaitArrival(cap, before + 4, t0);
            if (ms < 0) return 1;
            if (i > 0) bare.push_back(ms);
            std::this_thread::sleep_for(30ms);
        }
        std::this_thread::sleep_for(100ms);
        out.closePort();
    }

    // 3. Thru: notes from a player into our input, passed on.
    std::vector<double> thru;
    std::vector<double> thruBare;
    {
        vantreo::test::JackPlayer player;
        if (!player.Open()) {
            std::fprintf(stderr, "vantreo-midi-bench: no player\n");
            return 1;
        }
        const std::string client = JackServer::UniqueName("vtthru");
        const auto choice = vantreo::midi::PortChoice::Of({"JACK", cap.PortName()});
        vantreo::midi::SenderTiming timing = vantreo::midi::TimingFor(choice, std::chrono::milliseconds(83));
        timing.keepOpen = true;
        vantreo::midi::MidiSender sender(vantreo::midi::PortOutputFactory(choice, client),
                                         [](const vantreo::midi::SendEvent&) {}, timing);
        sender.OpenNow();
        sender.WaitIdle(5s);
        RtMidiOut bareOut(RtMidi::UNIX_JACK, JackServer::UniqueName("vtbare"));
        for (unsigned i = 0; i < bareOut.getPortCount(); ++i) {
            if (bareOut.getPortName(i) == cap.PortName()) bareOut.openPort(i);
        }
        std::mutex m;
        Clock::time_point arrived;
        std::atomic<bool> viaSender{true};
        auto input = vantreo::midi::OpenInputPort(
            {"JACK", player.PortName()},
            [&](const vantreo::midi::MidiMessage& msg) {
                {
                    std::lock_guard lk(m);
                    arrived = Clock::now();
                }
                if (viaSender) {
                    sender.PassOn(msg);
                } else {
                    bareOut.sendMessage(msg.data(), msg.size());
                }
            },
            client);
        for (int round = 0; round < 2; ++round) {
            viaSender = round == 0;
            auto& into = round == 0 ? thru : thruBare;
            for (int i = 0; i <= edits; ++i) {
                const std::size_t before = cap.Count();
                player.Play({{0x90, static_cast<unsigned char>(0x30 + i % 24), 0x40}});
                const auto deadline = Clock::now() + 2s;
                while (cap.Count() < before + 1 && Clock::now() < deadline) std::this_thread::sleep_for(100us);
                if (cap.Count() < before + 1) {
                    std::fprintf(stderr, "vantreo-midi-bench: thru note %d did not arrive\n", i);
                    return 1;
                }
                std::lock_guard lk(m);
                into.push_back(std::chrono::duration<double, std::milli>(cap.Messages()[before].at - arrived).count());
                std::this_thread::sleep_for(7ms);  // off the period's beat
            }
        }
        input.reset();
        std::this_thread::sleep_for(100ms);
        bareOut.closePort();
    }

    std::printf("first window edit (opens the port)  %6.2f ms\n", firstEdit);
    Print("window edit -> last byte", Summarise(window), window.size());
    Print("bare RtMidi -> last byte", Summarise(bare), bare.size());
    Print("thru note, input -> capture", Summarise(thru), thru.size());
    Print("bare RtMidi note, input -> capture", Summarise(thruBare), thruBare.size());
    return 0;
}
