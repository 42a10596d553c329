// Test notes through the JACK back end into a private JACK server: the notes and the
// setup's messages arrive interleaved, each message whole, the pause after
// every system-exclusive message kept (within a period), and every note
// ended; the same from vantreo-export --test-notes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "JackFixture.h"
#include "JackServer.h"
#include "TestBytes.h"
#include "midi/MidiSender.h"
#include "midi/Ports.h"
#include "midi/TestNotes.h"

namespace vantreo::midi {
namespace {

using namespace std::chrono_literals;
using test::JackServer;

bool IsSysEx(const MidiMessage& m) { return !m.empty() && m.front() == 0xF0; }
bool IsAllNotesOff(const MidiMessage& m) { return m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 123; }

// Notes left sounding: started, and neither ended nor silenced by All Notes
// Off on their channel.
std::size_t LeftSounding(const std::vector<MidiMessage>& got) {
    std::vector<int> sounding;
    for (const MidiMessage& m : got) {
        if (StartsNote(m)) {
            sounding.push_back((m[0] & 0x0F) * 128 + m[1]);
        } else if (EndsNote(m)) {
            auto it = std::find(sounding.begin(), sounding.end(), (m[0] & 0x0F) * 128 + m[1]);
            if (it != sounding.end()) sounding.erase(it);
        } else if (IsAllNotesOff(m)) {
            std::erase_if(sounding, [&](int n) { return n / 128 == (m[0] & 0x0F); });
        }
    }
    return sounding.size();
}

using JackTestNotes = JackCaptureTest;

TEST_F(JackTestNotes, NotesAndTheSetupArriveInterleavedAndEveryNoteEnds) {
    constexpr auto kPause = 40ms;
    const FxSetup s = FxSetup::Defaults();
    {
        SenderTiming t;
        t.pause = kPause;
        MidiSender sender(PortOutputFactory(CapturePort(),
                                            JackServer::UniqueName("vtnotes")),
                          [](const SendEvent&) {}, t);
        // An arpeggio every half second against 32 messages 40 ms apart.
        sender.PlayTestNotes({3, TestPhrase::Arpeggio, 100, 500});
        ASSERT_TRUE(capture->WaitFor(1, 5s)) << "no note arrived";
        sender.Post(WholeSetupUnit(s));
        ASSERT_TRUE(sender.WaitIdle(10s));
        sender.StopTestNotes();
        ASSERT_TRUE(sender.WaitIdle(5s));
    }  // the port closes after its last message has had time to leave
    const auto all = capture->Messages();
    std::vector<MidiMessage> got = Received();

    std::vector<MidiMessage> sysex;
    std::copy_if(got.begin(), got.end(), std::back_inserter(sysex), IsSysEx);
    EXPECT_EQ(sysex, WholeSetupMessages(s)) << "the setup arrived whole and in order";
    const auto first = std::find_if(got.begin(), got.end(), IsSysEx);
    const auto last = std::find_if(got.rbegin(), got.rend(), IsSysEx).base();
    ASSERT_TRUE(first != got.end());
    EXPECT_GT(std::count_if(first, last, [](const MidiMessage& m) { return !IsSysEx(m); }), 0)
        << "no note came between the setup's messages";
    for (const MidiMessage& m : got) {
        if (!IsSysEx(m)) {
            EXPECT_EQ(m.size(), 3u) << test::ToHex(m);
        }
    }
    // The notes did not shorten the setup's pauses. JACK stamps a message
    // with its period, and a busy machine can deliver two periods' messages
    // in one, so single gaps prove little here (the port double checks each
    // one); over the whole setup the pauses add up.
    const double period = std::chrono::duration<double>(JackServer::Period()).count();
    const double pause = std::chrono::duration<double>(kPause).count();
    double span = 0;
    bool inSetup = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (inSetup) span += all[i].delta;
        if (IsSysEx(all[i].bytes)) {
            if (!inSetup) span = 0;
            inSetup = true;
            if (all[i].bytes == sysex.back()) break;
        }
    }
    EXPECT_GE(span, 31 * pause - period) << "from the setup's first message to its last";
    EXPECT_EQ(LeftSounding(got), 0u);
    EXPECT_TRUE(IsAllNotesOff(got.back())) << test::ToHex(got.back());
}

std::string ExportExe() {
    const char* exe = std::getenv("VANTREO_EXPORT_EXE");
    return exe && *exe ? exe : test::ProgramPath(VANTREO_EXPORT_EXE);
}

TEST_F(JackTestNotes, TheExportToolPlaysTheNotesForTheirTimeAfterTheSetup) {
    const std::string part = capture->PortName().substr(0, capture->PortName().find(':'));
    const std::string cmd = ExportExe() + " --name Notes --send " + part + " --pause 0 --test-notes 1 2>&1";
    const auto start = std::chrono::steady_clock::now();
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int st = ::pclose(p);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(st)) << out;
    EXPECT_EQ(WEXITSTATUS(st), 0) << out;
    EXPECT_GE(took, 1s);

    ASSERT_TRUE(capture->WaitFor(32 + 3 + 4, 2s)) << "got " << capture->Count();
    const auto got = Received();
    FxSetup s = FxSetup::Defaults();
    s.name = "Notes";
    const auto setup = WholeSetupMessages(s);
    ASSERT_GE(got.size(), setup.size());
    EXPECT_EQ(std::vector<MidiMessage>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(setup.size())), setup)
        << "the setup first";
    const std::vector<MidiMessage> notes(got.begin() + static_cast<std::ptrdiff_t>(setup.size()), got.end());
    std::vector<std::string> firstChord;
    for (std::size_t i = 0; i < 3 && i < notes.size(); ++i) firstChord.push_back(test::ToHex(notes[i]));
    EXPECT_EQ(firstChord, (std::vector<std::string>{"90 3C 64", "90 40 64", "90 43 64"})) << "the default chord";
    EXPECT_EQ(LeftSounding(got), 0u);
    EXPECT_TRUE(IsAllNotesOff(got.back()));
}

}  // namespace
}  // namespace vantreo::midi
