// JACK output with delivery that can be checked.
//
// A JACK client does not write to the port itself: whatever it sends goes
// into a buffer that the server's process cycle drains, on a thread of the
// server's timing. A send that only filled the buffer proves nothing; a
// server that is stopped (SIGSTOP, a debugger, a machine under swap) runs
// no cycles, and everything sent meanwhile would leave in one burst when
// it wakes, without the pauses the module needs. So each message waits in
// a ring buffer of our own, our process callback moves it into the cycle's
// port buffer and counts it as delivered, and the sender waits for that
// count before it starts the next pause. A message not taken by a cycle in
// time fails the send, and the callback throws away what was waiting then,
// so that nothing goes out late. What is handed over after that (the ends
// of the notes that sounded, the LeadOut of a frame begun) waits for the
// server to run again and goes out with its first cycle.
#include "midi/backend/Jack.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <semaphore.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace vantreo::midi::jack {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

void Quiet(const char*) {}

// Room for many times what one unit holds; a message waits here at most
// until the next cycle.
constexpr std::size_t kRingBytes = 16 * 1024;
// Longest message the ring takes: the module's messages are far shorter.
constexpr std::uint32_t kMaxMessage = kLongestMessage;

jack_client_t* OpenClient(const std::string& clientName, std::string& why) {
    // A new client of a JACK server that crashed makes the JACK library
    // free every client it still has for that server, including a port we
    // may still hold open on another thread; so a dead server is not asked.
    if (!ServerAnswers()) {
        why = "JACK: the server does not answer";
        return nullptr;
    }
    jack_status_t status{};
    // JackNoStartServer: the programs never start a server (it takes
    // seconds and stays behind), whatever the environment says.
    jack_client_t* c = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!c) why = "JACK: the server does not answer";
    return c;
}

class JackOutput : public MidiOutput {
public:
    JackOutput(jack_client_t* client, std::string destination)
        : client_(client), destination_(std::move(destination)), ring_(jack_ringbuffer_create(kRingBytes)) {}

    ~JackOutput() override {
        // Closing deactivates: no callback runs after this returns.
        if (client_) jack_client_close(client_);
        if (ring_) jack_ringbuffer_free(ring_);
    }

    // Registers the port, starts the callback and connects. Throws SendError.
    void Start(const std::string& portName) {
        if (!ring_) throw SendError(Failure::OpenFailed, "JACK: no memory for the send buffer");
        jack_set_process_callback(client_, &JackOutput::Process, this);
        jack_on_info_shutdown(client_, &JackOutput::Shutdown, this);
        port_ = jack_port_register(client_, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!port_) throw SendError(Failure::OpenFailed, "JACK: the output port could not be made");
        if (jack_activate(client_) != 0) throw SendError(Failure::OpenFailed, "JACK: the client could not start");
        if (!destination_.empty()) {
            if (!jack_port_by_name(client_, destination_.c_str()))
                throw SendError(Failure::OpenFailed, "the port is not there");
            if (jack_connect(client_, jack_port_name(port_), destination_.c_str()) != 0)
                throw SendError(Failure::OpenFailed, "JACK: the port could not be connected");
        }
    }

    void Send(const MidiMessage& message) override {
        if (gone_) throw Gone();
        const auto size = static_cast<std::uint32_t>(message.size());
        if (size == 0 || size > kMaxMessage) throw SendError(Failure::SendFailed, "the message is too long");
        if (jack_ringbuffer_write_space(ring_) < sizeof size + size)
            throw SendError(Failure::NotResponding, "the JACK server takes no messages");
        jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(&size), sizeof size);
        jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(message.data()), size);
        ++handed_;
    }

    void WaitDelivered(Clock::time_point deadline) override {
        // The callback runs once a period (a few to some tens of ms); a
        // short poll costs nothing next to that and keeps the callback
        // free of locks.
        while (taken_.load() < handed_) {
            if (gone_) throw Gone();
            if (Clock::now() >= deadline) {
                withdrawThrough_ = handed_;
                // A killed server refuses connections; a stopped one still
                // takes them (the kernel queues them) but runs no cycle.
                if (!ServerAnswers()) throw Gone();
                throw SendError(Failure::NotResponding, "the JACK server ran no cycle in time");
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    bool AllDelivered() override { return taken_.load() >= handed_; }

    bool StillThere() override {
        // A killed server is said to be gone in the same words wherever it
        // is found out.
        if (gone_) throw Gone();
        if (!destination_.empty()) {
            // A port whose program closed leaves the server's list at once.
            jack_port_t* dest = jack_port_by_name(client_, destination_.c_str());
            if (!dest || !jack_port_connected_to(port_, destination_.c_str())) return false;
        }
        // A client reads the port list from the server's shared memory,
        // which outlives a server that was killed, and a killed server
        // tells its clients nothing. So we knock at its socket now and then.
        const auto now = Clock::now();
        if (now - lastProbe_ < kProbeEvery) return true;
        lastProbe_ = now;
        if (!ServerAnswers()) throw Gone();
        return true;
    }

private:
    static constexpr std::chrono::milliseconds kProbeEvery{250};

    static SendError Gone() { return SendError(Failure::PortVanished, "the JACK server has gone"); }

    // On the server's process thread: no locks, no allocation.
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackOutput*>(arg);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        jack_midi_clear_buffer(buffer);
        for (;;) {
            std::uint32_t size = 0;
            if (jack_ringbuffer_read_space(self->ring_) < sizeof size) break;
            jack_ringbuffer_peek(self->ring_, reinterpret_cast<char*>(&size), sizeof size);
            if (jack_ringbuffer_read_space(self->ring_) < sizeof size + size) break;
            // Messages are numbered from 1 in the order handed over; those
            // up to withdrawThrough_ were given up by the sender.
            const std::uint64_t number = self->taken_.load() + 1;
            if (number > self->withdrawThrough_.load()) {
                jack_midi_data_t* slot = jack_midi_event_reserve(buffer, 0, size);
                if (!slot) break;  // the cycle's buffer is full: the next cycle takes it
                jack_ringbuffer_read_advance(self->ring_, sizeof size);
                jack_ringbuffer_read(self->ring_, reinterpret_cast<char*>(slot), size);
            } else {
                jack_ringbuffer_read_advance(self->ring_, sizeof size + size);
            }
            self->taken_.store(number);
        }
        return 0;
    }

    static void Shutdown(jack_status_t, const char*, void* arg) { static_cast<JackOutput*>(arg)->gone_ = true; }

    jack_client_t* client_;
    std::string destination_;
    jack_ringbuffer_t* ring_;
    jack_port_t* port_ = nullptr;
    std::uint64_t handed_ = 0;  // owner thread only
    // Messages the callback has taken from the ring, sent or withdrawn.
    std::atomic<std::uint64_t> taken_{0};
    // The last message given up on; later ones are sent when a cycle runs.
    std::atomic<std::uint64_t> withdrawThrough_{0};
    std::atomic<bool> gone_{false};
    Clock::time_point lastProbe_ = Clock::now();
};

// JACK input. The server's process thread must not wait nor allocate, so
// the callback copies each event as it came into a ring buffer and wakes a
// thread of ours (a POSIX semaphore: posting it takes no lock), which puts
// the pieces back together into whole messages and hands them on. The
// wake-up costs far less than a millisecond; the period is the latency.
class JackInput : public MidiInput {
public:
    JackInput(jack_client_t* client, std::string source, InputFn onMessage)
        : client_(client),
          source_(std::move(source)),
          onMessage_(std::move(onMessage)),
          ring_(jack_ringbuffer_create(kInputRingBytes)) {
        ::sem_init(&wake_, 0, 0);
    }

    ~JackInput() override {
        // Closing deactivates: no callback runs after this returns. Then
        // the reader hands on what is left and ends.
        if (client_) jack_client_close(client_);
        stop_ = true;
        ::sem_post(&wake_);
        if (reader_.joinable()) reader_.join();
        ::sem_destroy(&wake_);
        if (ring_) jack_ringbuffer_free(ring_);
    }

    // Registers the port, starts the callback and the reader, connects.
    // Throws SendError.
    void Start(const std::string& portName) {
        if (!ring_) throw SendError(Failure::OpenFailed, "JACK: no memory for the input buffer");
        jack_set_process_callback(client_, &JackInput::Process, this);
        jack_on_info_shutdown(client_, &JackInput::Shutdown, this);
        port_ = jack_port_register(client_, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!port_) throw SendError(Failure::OpenFailed, "JACK: the input port could not be made");
        reader_ = std::thread([this] { Read(); });
        if (jack_activate(client_) != 0) throw SendError(Failure::OpenFailed, "JACK: the client could not start");
        if (!jack_port_by_name(client_, source_.c_str())) throw SendError(Failure::OpenFailed, "the port is not there");
        if (jack_connect(client_, source_.c_str(), jack_port_name(port_)) != 0)
            throw SendError(Failure::OpenFailed, "JACK: the port could not be connected");
    }

    bool StillThere() override {
        if (gone_) throw Gone();
        jack_port_t* src = jack_port_by_name(client_, source_.c_str());
        if (!src || !jack_port_connected_to(port_, source_.c_str())) return false;
        // As for the output: a killed server says nothing, so we knock.
        const auto now = Clock::now();
        if (now - lastProbe_ < std::chrono::milliseconds(250)) return true;
        lastProbe_ = now;
        if (!ServerAnswers()) throw Gone();
        return true;
    }

    std::uint64_t Dropped() const override { return assembler_.Dropped(); }

private:
    // Many periods of a busy port; a message waits here only until our
    // thread wakes.
    static constexpr std::size_t kInputRingBytes = 256 * 1024;
    // A record of size 0 in the ring: events were lost here (no room).
    static constexpr std::uint32_t kLostMark = 0;

    static SendError Gone() { return SendError(Failure::PortVanished, "the JACK server has gone"); }

    // On the server's process thread: no locks, no allocation.
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackInput*>(arg);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        const jack_nframes_t n = jack_midi_get_event_count(buffer);
        bool wrote = false;
        for (jack_nframes_t i = 0; i < n; ++i) {
            jack_midi_event_t ev{};
            if (jack_midi_event_get(&ev, buffer, i) != 0 || ev.size == 0) continue;
            const auto size = static_cast<std::uint32_t>(ev.size);
            const std::size_t space = jack_ringbuffer_write_space(self->ring_);
            if (self->lost_) {
                if (space < sizeof kLostMark) continue;
                jack_ringbuffer_write(self->ring_, reinterpret_cast<const char*>(&kLostMark), sizeof kLostMark);
                self->lost_ = false;
                wrote = true;
            }
            if (jack_ringbuffer_write_space(self->ring_) < sizeof size + size) {
                self->lost_ = true;
                continue;
            }
            jack_ringbuffer_write(self->ring_, reinterpret_cast<const char*>(&size), sizeof size);
            jack_ringbuffer_write(self->ring_, reinterpret_cast<const char*>(ev.buffer), size);
            wrote = true;
        }
        if (wrote) ::sem_post(&self->wake_);
        return 0;
    }

    static void Shutdown(jack_status_t, const char*, void* arg) {
        auto* self = static_cast<JackInput*>(arg);
        self->gone_ = true;
    }

    // Our reader thread: whole messages out of the events in the ring.
    void Read() {
        std::vector<std::uint8_t> event;
        const MessageAssembler::Emit emit = [this](const MidiMessage& m) { onMessage_(m); };
        for (;;) {
            timespec until{};
            ::clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += 100'000'000;  // a tenth of a second: stop_ is looked at as often
            if (until.tv_nsec >= 1'000'000'000) {
                until.tv_nsec -= 1'000'000'000;
                ++until.tv_sec;
            }
            ::sem_timedwait(&wake_, &until);
            for (;;) {
                std::uint32_t size = 0;
                if (jack_ringbuffer_read_space(ring_) < sizeof size) break;
                jack_ringbuffer_read(ring_, reinterpret_cast<char*>(&size), sizeof size);
                if (size == kLostMark) {
                    assembler_.Lost();
                    continue;
                }
                event.resize(size);
                jack_ringbuffer_read(ring_, reinterpret_cast<char*>(event.data()), size);
                assembler_.Feed(event, emit);
            }
            if (stop_) return;
        }
    }

    jack_client_t* client_;
    std::string source_;
    InputFn onMessage_;
    jack_ringbuffer_t* ring_;
    jack_port_t* port_ = nullptr;
    sem_t wake_{};
    std::thread reader_;
    MessageAssembler assembler_;  // the reader thread's
    std::atomic<bool> stop_{false};
    std::atomic<bool> lost_{false};  // the process thread's
    std::atomic<bool> gone_{false};
    Clock::time_point lastProbe_ = Clock::now();
};

}  // namespace

void Silence() {
    jack_set_error_function(&Quiet);
    jack_set_info_function(&Quiet);
}

// JACK 2 serves its clients on a Unix socket in /dev/shm named after the
// server and the user: jack_<server>_<uid>_0. A server that crashed leaves
// the file behind, and connecting to it is refused. A missing socket means
// no server; where the folder is elsewhere (another JACK), we cannot tell
// and let the library try.
bool ServerAnswers() {
    const char* env = std::getenv("JACK_DEFAULT_SERVER");
    const std::string server = env && *env ? env : "default";
    const std::string path = "/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return true;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = errno;
    ::close(fd);
    if (rc == 0) return true;
    if (err == ENOENT) return ::access("/dev/shm", F_OK) != 0;
    return err != ECONNREFUSED;
}

// Whether a port is one of our own clients' (JACK names a second client of
// the same name "<name>-01" and so on). Our own ports are never offered:
// listening to our output, or sending to our input, would send everything
// that arrives round for ever when it is passed on.
bool IsOurs(const std::string& port, const std::string& clientName) {
    if (port.rfind(clientName, 0) != 0 || port.size() <= clientName.size()) return false;
    const char next = port[clientName.size()];
    return next == ':' || next == '-';
}

bool ListInputPorts(const std::string& clientName, std::vector<std::string>& names) {
    std::string why;
    jack_client_t* c = OpenClient(clientName, why);
    if (!c) return false;
    if (const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
        for (const char** p = ports; *p; ++p) {
            if (!IsOurs(*p, clientName)) names.emplace_back(*p);
        }
        jack_free(ports);
    }
    jack_client_close(c);
    return true;
}

bool ListSources(const std::string& clientName, std::vector<std::string>& names) {
    std::string why;
    jack_client_t* c = OpenClient(clientName, why);
    if (!c) return false;
    auto ours = [&](const std::string& port) { return IsOurs(port, clientName); };
    if (const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
        for (const char** p = ports; *p; ++p) {
            if (!ours(*p)) names.emplace_back(*p);
        }
        jack_free(ports);
    }
    jack_client_close(c);
    return true;
}

std::unique_ptr<MidiInput> OpenInput(const std::string& clientName, const std::string& portName,
                                     const std::string& source, InputFn onMessage) {
    std::string why;
    jack_client_t* c = OpenClient(clientName, why);
    if (!c) throw SendError(Failure::OpenFailed, why);
    auto in = std::make_unique<JackInput>(c, source, std::move(onMessage));
    in->Start(portName);
    return in;
}

std::unique_ptr<MidiOutput> Open(const std::string& clientName, const std::string& portName,
                                 const std::string& destination) {
    std::string why;
    jack_client_t* c = OpenClient(clientName, why);
    if (!c) throw SendError(Failure::OpenFailed, why);
    auto out = std::make_unique<JackOutput>(c, destination);
    out->Start(portName);
    return out;
}

}  // namespace vantreo::midi::jack
