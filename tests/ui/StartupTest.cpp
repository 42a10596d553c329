// The editor started as a user starts it: nothing MIDI is loaded or sent
// until the user asks, even with a file named and "send on every edit"
// remembered with a port, and nothing is loaded that the first window does
// not need. Checked from outside, in the process's memory map.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestBytes.h"
#include "fileio/SetupFile.h"
#include "formats/Syx.h"
#include "model/ParaList.h"

namespace vantreo {
namespace {

using namespace std::chrono_literals;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the editor has mapped once it has started as a user starts it (in
// folder root, with args after the program's name) and then gone idle: Qt's
// widgets mapped, the window up and any file named opened, then no CPU used
// for a while (the event loop waits). Empty when it did not settle.
std::string MapsOnceIdle(const std::string& root, std::vector<std::string> args) {
    const char* given = std::getenv("VANTREO_EXE");
    std::string exe = given && *given ? given : test::ProgramPath(VANTREO_EXE);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + root + "/config",
                                    "XDG_RUNTIME_DIR=" + root, "HOME=" + root,
                                    "JACK_DEFAULT_SERVER=vantreo_startup_test_no_server"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{exe.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stderr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) return {};

    const std::string mapsPath = "/proc/" + std::to_string(pid) + "/maps";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    long last = -1;
    int still = 0;
    bool idle = false;
    while (!idle && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return {};
        const long ticks = test::CpuTicks(pid);
        still = ticks == last ? still + 1 : 0;
        last = ticks;
        idle = still >= 6 && ReadAll(mapsPath).find("libQt6Widgets") != std::string::npos;
    }
    const std::string maps = ReadAll(mapsPath);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return idle ? maps : std::string();
}

TEST(StartUp, AFileNamedWithSendOnEditRememberedLoadsAndSendsNothingMidi) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/config/Vantreo'").c_str()), 0);
    {
        std::ofstream conf(root + "/config/Vantreo/Vantreo.conf");
        conf << "[midi]\nportKind=port\nportApi=JACK\nportName=NS5R:in\nsendOnEdit=true\npauseMs=0\n";
    }
    const std::string song = root + "/song.syx";
    Export_Syx(song, ParaRec(FxSetup::Defaults()));

    const std::string maps = MapsOnceIdle(root, {song});
    ASSERT_FALSE(maps.empty()) << "the editor did not settle after its start";
    for (const char* lib : {"vantreo-midi-backend", "librtmidi", "libjack", "libasound"})
        EXPECT_EQ(maps.find(lib), std::string::npos) << lib << " is mapped at start-up";
}

// Nothing at start-up reads an image file: reading one makes Qt load every
// image-format plugin it has, a noticeable part of the start-up time.
TEST(StartUp, LoadsNoImageFormatPlugin) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string maps = MapsOnceIdle(dir.path().toStdString(), {});
    ASSERT_FALSE(maps.empty()) << "the editor did not settle after its start";
    EXPECT_EQ(maps.find("/imageformats/"), std::string::npos) << "an image-format plugin is mapped at start-up";
}

}  // namespace
}  // namespace vantreo
