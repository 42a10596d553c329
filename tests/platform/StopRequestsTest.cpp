// Stop requests on Linux: the first SIGINT, SIGTERM or SIGHUP is handed to
// the program instead of ending it, a second ends it as before (through the
// handler that was there, such as the export's clean-up), an ignored signal
// stays ignored, and once the object is gone signals act as they did. Each
// row runs in a child process, since a row that fails ends its process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Platform.h"

namespace vantreo::platform {
namespace {

using namespace std::chrono_literals;

// What the child's StopRequests handed over.
struct Handed {
    std::mutex m;
    std::condition_variable cv;
    int signal = 0;
    int calls = 0;
    StopRequests::Handler Handler() {
        return [this](int sig) {
            std::lock_guard lk(m);
            signal = sig;
            ++calls;
            cv.notify_all();
        };
    }
    bool WaitFor(int calls_, std::chrono::milliseconds timeout) {
        std::unique_lock lk(m);
        return cv.wait_for(lk, timeout, [&] { return calls >= calls_; });
    }
};

// Child exit codes: 0 as the row expects, others say what went wrong.
constexpr int kNotHanded = 10;     // the request never reached the program
constexpr int kWrongSignal = 11;   // it came with another signal's number
constexpr int kHandedTwice = 12;   // a second request was handed over too
constexpr int kStillAlive = 13;    // a signal that should have ended it did not
constexpr int kHandedIgnored = 14; // an ignored signal was handed over

extern "C" void ExitFortyTwo(int) { ::_exit(42); }

struct Row {
    const char* name;
    std::function<int()> child;
    bool killed;   // ended by the signal rather than exiting
    int expected;  // the signal, or the exit status
};

std::string HowItEnded(int st) {
    if (WIFEXITED(st)) return "exit status " + std::to_string(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) return std::string("killed by ") + strsignal(WTERMSIG(st));
    return "?";
}

TEST(StopRequests, TheFirstSignalIsHandedOverASecondEndsTheProgramAsBefore) {
    auto firstHanded = [](int sig) {
        return [sig] {
            Handed h;
            StopRequests requests(h.Handler());
            ::raise(sig);
            if (!h.WaitFor(1, 5s)) return kNotHanded;
            if (h.signal != sig || requests.Signal() != sig) return kWrongSignal;
            return StoppedStatus(sig) == 128 + sig ? 0 : kWrongSignal;
        };
    };
    const Row rows[] = {
        {"SIGINT is handed over, the program goes on", firstHanded(SIGINT), false, 0},
        {"SIGTERM is handed over, the program goes on", firstHanded(SIGTERM), false, 0},
        {"SIGHUP is handed over, the program goes on", firstHanded(SIGHUP), false, 0},
        {"a second signal ends the program as the signal does",
         [] {
             Handed h;
             StopRequests requests(h.Handler());
             ::raise(SIGINT);
             if (!h.WaitFor(1, 5s)) return kNotHanded;
             ::raise(SIGTERM);
             return h.WaitFor(2, 1s) ? kHandedTwice : kStillAlive;
         },
         true, SIGTERM},
        {"a second signal goes to the handler there before (the export's clean-up)",
         [] {
             ::signal(SIGHUP, &ExitFortyTwo);
             Handed h;
             StopRequests requests(h.Handler());
             ::raise(SIGHUP);
             if (!h.WaitFor(1, 5s)) return kNotHanded;
             ::raise(SIGHUP);
             return h.WaitFor(2, 1s) ? kHandedTwice : kStillAlive;
         },
         false, 42},
        {"a signal ignored before (nohup) stays ignored",
         [] {
             ::signal(SIGHUP, SIG_IGN);
             Handed h;
             StopRequests requests(h.Handler());
             ::raise(SIGHUP);
             // Nothing should come: a short wait for what must not happen.
             if (h.WaitFor(1, 300ms)) return kHandedIgnored;
             ::raise(SIGINT);  // the others are still taken
             if (!h.WaitFor(1, 5s)) return kNotHanded;
             return h.signal == SIGINT ? 0 : kWrongSignal;
         },
         false, 0},
        {"once the object is gone a signal ends the program again",
         [] {
             Handed h;
             { StopRequests requests(h.Handler()); }
             ::raise(SIGTERM);
             return kStillAlive;
         },
         true, SIGTERM},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) ::_exit(r.child());
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, 0), pid);
        if (r.killed) {
            EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == r.expected) << HowItEnded(st);
        } else {
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == r.expected) << HowItEnded(st);
        }
    }
    EXPECT_EQ(SignalName(SIGINT), "SIGINT");
    EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
    EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
    EXPECT_EQ(SignalName(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

}  // namespace
}  // namespace vantreo::platform
