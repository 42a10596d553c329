#include "JackServer.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <glob.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

namespace vantreo::test {
namespace {

void Quiet(const char*) {}

// Whether the server of that name answers: a client opens on it through
// libjack itself (never starting a server), as every client of the tests
// will. No tool of JACK's is needed, and none of their packages (Debian 13
// moved jack_wait to jack-example-tools).
bool Answers(const std::string& server) {
    // libjack reports the refused connections of a server still starting on
    // stderr; they are expected here.
    const auto previous = jack_error_callback;
    jack_set_error_function(Quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(JackServer::UniqueName("vtw").c_str(),
                                             static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, server.c_str());
    if (client) jack_client_close(client);
    jack_set_error_function(previous);
    return client != nullptr;
}

// The last line a program wrote into a file, or "".
std::string LastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return last;
}

}  // namespace

std::string JackServer::UniqueName(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

bool JackServer::Required() {
    const char* v = std::getenv("VANTREO_REQUIRE_JACK");
    return v && std::string(v) == "1";
}

JackServer::JackServer() {
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    // A server now and then exits at once when several start together
    // (they share one registry in /dev/shm); a fresh name and a second try
    // get past that.
    for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
        Start(UniqueName("vantreo_test_"));
        if (problem_.rfind("jackd could not be started", 0) == 0) break;  // no jackd: trying again will not help
    }
}

void JackServer::Start(const std::string& name) {
    name_ = name;
    std::vector<std::string> args = {"jackd", "--no-realtime", "-S", "-n", name_, "-d", "dummy",
                                     "-r", "48000", "-p", "1024", "-C", "0", "-P", "0"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // What jackd says goes to a file, so that a server that does not start
    // is reported with its own reason.
    const std::string log = "/tmp/" + name_ + ".log";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, "jackd", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        ::unlink(log.c_str());
        problem_ = "jackd could not be started (is jackd2 installed? scripts/deps.sh installs it)";
        return;
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            const std::string said = LastLine(log);
            problem_ = "jackd exited at start-up" + (said.empty() ? std::string(" saying nothing") : ": " + said);
            ::unlink(log.c_str());
            return;
        }
        if (Answers(name_)) {
            ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
            problem_.clear();
            ::unlink(log.c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Ended normally if it can be, so that it leaves no entry in JACK's
    // registry behind.
    if (!EndGently()) {
        Kill();
        killed_ = false;
    }
    const std::string said = LastLine(log);
    ::unlink(log.c_str());
    problem_ = "jackd did not answer within 15 s" + (said.empty() ? std::string() : " (it said: " + said + ")");
}

JackServer::~JackServer() { Stop(); }

void JackServer::Freeze() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void JackServer::Thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void JackServer::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    killed_ = true;
}

// The semaphores of a server's clients are small files in /dev/shm. A client
// that ended without closing (a program that was killed, or that left with
// _Exit while its port was open) leaves its own behind, even when the server
// then ends normally: once the server is gone, nothing can use them.
namespace {
void RemoveClientSemaphores(const std::string& serverName) {
    glob_t g{};
    const std::string pattern = "/dev/shm/jack_sem." + std::to_string(::getuid()) + "_" + serverName + "_*";
    if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
        for (std::size_t i = 0; i < g.gl_pathc; ++i) ::unlink(g.gl_pathv[i]);
    }
    ::globfree(&g);
}
}  // namespace

void JackServer::Stop() {
    if (killed_ && pid_ <= 0) {
        TidyAfterKill();
        return;
    }
    if (pid_ <= 0) return;
    // It normally ends within 100 ms, but on a loaded machine it can take
    // seconds; one that does not end is killed, and what it leaves behind
    // is tidied as after Kill. Without that, every server killed here kept
    // an entry in JACK's registry, and after eight of them no test server
    // could start: the JACK tests were skipped.
    if (EndGently()) {
        RemoveClientSemaphores(name_);
        return;
    }
    Kill();
    TidyAfterKill();
}

bool JackServer::EndGently() {
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);  // a frozen server takes the SIGTERM only now
    for (int i = 0; i < 250; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void JackServer::TidyAfterKill() {
    // A killed server keeps its entry in JACK's registry in /dev/shm, which
    // holds only eight; a server of the same name takes the entry over, and
    // ending that one normally frees it.
    killed_ = false;
    Start(name_);
    if (pid_ > 0 && !EndGently()) {
        Kill();  // this one does not end either: its entry stays
        killed_ = false;
    }
    RemoveClientSemaphores(name_);
}

struct JackCapture::Impl {
    std::unique_ptr<RtMidiIn> in;
    mutable std::mutex m;
    std::condition_variable cv;
    std::vector<Received> got;
};

JackCapture::JackCapture(const std::string& source) : impl_(new Impl), client_(JackServer::UniqueName("vtcap")) {
    try {
        impl_->in = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, client_, 4096);
        // System exclusive is filtered unless asked for.
        impl_->in->ignoreTypes(false, true, true);
        impl_->in->setCallback(
            [](double delta, std::vector<unsigned char>* msg, void* data) {
                auto* impl = static_cast<Impl*>(data);
                std::lock_guard lk(impl->m);
                impl->got.push_back({*msg, std::chrono::steady_clock::now(), delta});
                impl->cv.notify_all();
            },
            impl_);
        // Errors come to this callback instead of being thrown once it is set.
        static thread_local bool failed;
        failed = false;
        impl_->in->setErrorCallback(
            [](RtMidiError::Type type, const std::string&, void*) {
                if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) failed = true;
            },
            nullptr);
        if (source.empty()) {
            // (isPortOpen stays false for a virtual port.)
            impl_->in->openVirtualPort("in");
        } else {
            failed = true;
            const unsigned n = impl_->in->getPortCount();
            for (unsigned i = 0; i < n; ++i) {
                if (impl_->in->getPortName(i) != source) continue;
                failed = false;
                impl_->in->openPort(i, "in");
                break;
            }
        }
        open_ = !failed;
    } catch (const RtMidiError&) {
        open_ = false;
    }
}

JackCapture::~JackCapture() {
    if (impl_->in) {
        impl_->in->cancelCallback();
        impl_->in->closePort();
    }
    delete impl_;
}

bool JackCapture::WaitFor(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lk(impl_->m);
    return impl_->cv.wait_for(lk, timeout, [&] { return impl_->got.size() >= n; });
}

std::vector<JackCapture::Received> JackCapture::Messages() const {
    std::lock_guard lk(impl_->m);
    return impl_->got;
}

std::size_t JackCapture::Count() const {
    std::lock_guard lk(impl_->m);
    return impl_->got.size();
}

struct JackPlayer::Impl {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = jack_ringbuffer_create(1 << 20);
    std::atomic<std::size_t> queued{0};
    std::atomic<std::size_t> played{0};

    // One event a cycle, on the server's process thread.
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        void* buffer = jack_port_get_buffer(self->port, frames);
        jack_midi_clear_buffer(buffer);
        std::uint32_t size = 0;
        if (jack_ringbuffer_read_space(self->ring) < sizeof size) return 0;
        jack_ringbuffer_peek(self->ring, reinterpret_cast<char*>(&size), sizeof size);
        jack_midi_data_t* slot = jack_midi_event_reserve(buffer, 0, size);
        jack_ringbuffer_read_advance(self->ring, sizeof size);
        if (slot) {
            jack_ringbuffer_read(self->ring, reinterpret_cast<char*>(slot), size);
        } else {
            jack_ringbuffer_read_advance(self->ring, size);  // too big for a cycle: lost, as on a wire
        }
        self->played.fetch_add(1);
        return 0;
    }
};

JackPlayer::JackPlayer() : impl_(new Impl), client_(JackServer::UniqueName("vtplay")) {
    jack_status_t status{};
    impl_->client = jack_client_open(client_.c_str(), JackNoStartServer, &status);
    if (!impl_->client || !impl_->ring) return;
    client_ = jack_get_client_name(impl_->client);
    jack_set_process_callback(impl_->client, &Impl::Process, impl_);
    impl_->port = jack_port_register(impl_->client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    open_ = impl_->port && jack_activate(impl_->client) == 0;
}

JackPlayer::~JackPlayer() {
    Close();
    if (impl_->ring) jack_ringbuffer_free(impl_->ring);
    delete impl_;
}

void JackPlayer::Close() {
    if (impl_->client) jack_client_close(impl_->client);
    impl_->client = nullptr;
}

bool JackPlayer::Connected() const { return impl_->client && jack_port_connected(impl_->port) > 0; }

bool JackPlayer::Play(const std::vector<std::vector<unsigned char>>& events) {
    for (const auto& e : events) {
        const auto size = static_cast<std::uint32_t>(e.size());
        if (jack_ringbuffer_write_space(impl_->ring) < sizeof size + size) return false;
        jack_ringbuffer_write(impl_->ring, reinterpret_cast<const char*>(&size), sizeof size);
        jack_ringbuffer_write(impl_->ring, reinterpret_cast<const char*>(e.data()), size);
        impl_->queued.fetch_add(1);
    }
    return true;
}

bool JackPlayer::WaitPlayed(std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (impl_->played.load() < impl_->queued.load()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vantreo::test
