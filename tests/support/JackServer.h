// A private JACK server for tests and benchmarks: jackd2 with the dummy
// driver (these machines have no sound hardware), synchronous (-S) with
// 1024-frame periods, under a name of its own so that several can run at
// once. The process that owns it points its clients at it through
// JACK_DEFAULT_SERVER; nothing ever starts a server by itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vantreo::test {

class JackServer {
public:
    // Starts jackd and waits until it runs. On failure, Running() is false
    // and Problem() says why (jackd missing, did not come up in time).
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool Running() const { return pid_ > 0; }
    // Whether this run must include the tests that need a server
    // (VANTREO_REQUIRE_JACK=1, as scripts/test.sh and CI set it): one that
    // cannot start fails them then, instead of skipping them.
    static bool Required();
    const std::string& Problem() const { return problem_; }
    const std::string& Name() const { return name_; }
    // The length of one period: the granularity of every MIDI time stamp.
    static std::chrono::microseconds Period() { return std::chrono::microseconds(1024 * 1'000'000 / 48'000); }

    // Ends the server at once (SIGKILL), as when it crashes.
    void Kill();
    // Stops the server where it is (SIGSTOP), as a debugger or a machine
    // deep in swap does: it runs no cycles and answers nothing until Thaw
    // (SIGCONT). The destructor thaws a frozen server before it ends it.
    void Freeze();
    void Thaw();
    // Ends it normally and waits for it. After Kill, briefly starts a server
    // of the same name and ends that, so that JACK's registry of servers
    // (eight at most per machine) does not keep the killed one.
    void Stop();

    // A client name unique on this machine, with the given stem: JACK names
    // a client's shared-memory files after the client, so names must differ
    // across servers running in parallel.
    static std::string UniqueName(const std::string& stem);

private:
    void Start(const std::string& name);
    // SIGTERM, and a few seconds to end in. False when it did not.
    bool EndGently();
    // After a SIGKILL: frees the server's entry in JACK's registry and
    // removes its clients' semaphores.
    void TidyAfterKill();

    pid_t pid_ = -1;
    bool killed_ = false;
    std::string name_;
    std::string problem_;
};

// Captures everything that arrives at a JACK MIDI input port, in-process.
// Its port is "<client>:in"; system-exclusive messages are let through.
// Thaws the server when it goes out of scope. Declared after the capture, so
// that a test that ends early (a failed ASSERT) while the server is frozen
// does not leave the capture's close waiting on it for ever.
class ThawAtEnd {
public:
    explicit ThawAtEnd(JackServer& server) : server_(server) {}
    ~ThawAtEnd() { server_.Thaw(); }
    ThawAtEnd(const ThawAtEnd&) = delete;
    ThawAtEnd& operator=(const ThawAtEnd&) = delete;

private:
    JackServer& server_;
};

class JackCapture {
public:
    struct Received {
        std::vector<unsigned char> bytes;
        std::chrono::steady_clock::time_point at;  // when the callback saw it
        double delta = 0;  // RtMidi's time since the previous message, seconds
    };

    // With no source, opens its own port "in" for others to connect to;
    // with one, connects its input to that output port (e.g. "Vantreo:out").
    explicit JackCapture(const std::string& source = {});
    ~JackCapture();
    bool Open() const { return open_; }
    std::string PortName() const { return client_ + ":in"; }

    // Waits until at least n messages arrived (or the timeout passed).
    bool WaitFor(std::size_t n, std::chrono::milliseconds timeout);
    std::vector<Received> Messages() const;
    std::size_t Count() const;

private:
    struct Impl;
    Impl* impl_;
    std::string client_;
    bool open_ = false;
};

// Plays events into the server as a program with a MIDI output does (a
// keyboard, a sequencer): its port is "<client>:out", and each event given
// goes out as one JACK event, one event per cycle, in order. An event need
// not be a whole message: a system-exclusive message may be given in pieces.
class JackPlayer {
public:
    JackPlayer();
    ~JackPlayer();
    JackPlayer(const JackPlayer&) = delete;
    JackPlayer& operator=(const JackPlayer&) = delete;
    bool Open() const { return open_; }
    std::string PortName() const { return client_ + ":out"; }

    // Queues the events; false when they do not fit the player's buffer.
    bool Play(const std::vector<std::vector<unsigned char>>& events);
    // Waits until every event queued has gone out (or the timeout passed).
    bool WaitPlayed(std::chrono::milliseconds timeout) const;
    // Whether some port listens to the player's.
    bool Connected() const;
    // Closes the player's client: its port leaves the server.
    void Close();

private:
    struct Impl;
    Impl* impl_;
    std::string client_;
    bool open_ = false;
};

}  // namespace vantreo::test

// For a GoogleTest test with a JackServer: when the server did not start,
// skips the test with the reason, or fails it when the run requires JACK.
#define VANTREO_NEEDS_JACK_SERVER(server)                                                             \
    do {                                                                                            \
        if ((server).Running()) break;                                                              \
        if (::vantreo::test::JackServer::Required())                                                \
            FAIL() << "no private JACK server, and VANTREO_REQUIRE_JACK=1: " << (server).Problem();  \
        GTEST_SKIP() << "no private JACK server (with VANTREO_REQUIRE_JACK=1 this fails): "         \
                     << (server).Problem();                                                         \
    } while (false)
