// A private JACK server (dummy driver) for each test, with a capture port on
// it: what reaches the port is what a module on that port would get. A
// machine where no JACK server can start skips the tests that use it, unless
// the run requires them (VANTREO_REQUIRE_JACK=1): then they fail.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "JackServer.h"
#include "midi/MidiSender.h"
#include "midi/Ports.h"

namespace vantreo::midi {

class JackCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<test::JackServer>();
        VANTREO_NEEDS_JACK_SERVER(*server);
        capture = std::make_unique<test::JackCapture>();
        ASSERT_TRUE(capture->Open()) << "the capture port could not be opened on " << server->Name();
    }
    void TearDown() override {
        // A test that ended early may have left the server frozen; the
        // capture's close would wait on it.
        if (server) server->Thaw();
        // A sender closes its port on a thread of its own; that close ends
        // before the server goes: a JACK client left closing while its
        // server is killed brings down the next test in the same program
        // (libjack's threads are per process).
        EXPECT_TRUE(WaitBackgroundThreads(std::chrono::seconds(5))) << "a port was still closing";
        capture.reset();
        if (server) server->Stop();
    }

    PortChoice CapturePort() const { return PortChoice::Of({"JACK", capture->PortName()}); }

    // What the capture port has received so far, message by message.
    std::vector<MidiMessage> Received() const {
        std::vector<MidiMessage> out;
        for (const auto& r : capture->Messages()) out.push_back(r.bytes);
        return out;
    }

    std::unique_ptr<test::JackServer> server;
    std::unique_ptr<test::JackCapture> capture;
};

}  // namespace vantreo::midi
