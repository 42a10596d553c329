// The private JACK server the MIDI tests rely on: it must be found ready
// with nothing but jackd itself (Debian 13 moved JACK's small tools, such as
// jack_wait, to a package of their own, and the tests then waited 45 s and
// skipped), and a missing jackd must be said at once, with its true reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "JackServer.h"

namespace vantreo::test {
namespace {

using namespace std::chrono_literals;

// PATH set for the scope of the object, then put back.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& path) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~ScopedPath() {
        if (old_) ::setenv("PATH", old_->c_str(), 1);
        else ::unsetenv("PATH");
    }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    std::optional<std::string> old_;
};

// The folder of the PATH that holds the program, or "".
std::string Which(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return dir;
    }
    return "";
}

TEST(PrivateJackServer, IsFoundReadyWithJackdAloneOnThePath) {
    const std::string dir = Which("jackd");
    if (dir.empty()) {
        if (JackServer::Required()) FAIL() << "no jackd on the PATH, and VANTREO_REQUIRE_JACK=1";
        GTEST_SKIP() << "no jackd on the PATH (Debian package jackd2)";
    }
    // A folder with jackd and nothing else: no jack_wait, no jack_lsp.
    const std::filesystem::path only = std::filesystem::temp_directory_path() / JackServer::UniqueName("vtpath");
    std::filesystem::create_directory(only);
    std::filesystem::create_symlink(dir + "/jackd", only / "jackd");
    {
        const ScopedPath path(only.string());
        const auto start = std::chrono::steady_clock::now();
        JackServer server;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(server.Running()) << server.Problem();
        EXPECT_LT(took, 10s) << "a server that starts in about half a second";
        server.Stop();
    }
    std::filesystem::remove_all(only);
}

TEST(PrivateJackServer, AMissingJackdIsReportedAtOnceAsMissing) {
    const ScopedPath path("/nonexistent-vantreo-path");
    const auto start = std::chrono::steady_clock::now();
    JackServer server;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(server.Running());
    EXPECT_NE(server.Problem().find("jackd could not be started"), std::string::npos) << server.Problem();
    EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace vantreo::test
