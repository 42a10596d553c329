/*
 * Hands out outputs that write into one shared port, so what they recorded outlives them. A
 * message's number is the count of messages taken before it, and the hang, refusal and vanishing
 * settings are all measured against that count.
 */
#include "RecordingPort.h"

#include <thread>
#include <utility>

namespace vantreo::test {
namespace {

using namespace std::chrono_literals;

class RecordingOutput : public midi::MidiOutput {
public:
    explicit RecordingOutput(std::shared_ptr<RecordingPort> port) : p_(std::move(port)) {}

    ~RecordingOutput() override {
        std::lock_guard lk(p_->m);
        ++p_->closes;
        p_->cv.notify_all();
    }

    void Send(const midi::MidiMessage& msg) override {
        // Counted before m is taken: under the lock, two sends would take turns and never be seen
        // to overlap.
        if (p_->inside.fetch_add(1) != 0) p_->overlapped = true;
        struct Leave {
            std::atomic<int>& inside;
            ~Leave() { --inside; }
        } leave{p_->inside};

        std::unique_lock lk(p_->m);
        const int index = static_cast<int>(p_->got.size());
        if (index == p_->hangAt) {
            // Like RtMidi spinning on a full JACK buffer: a port that stopped
            // taking messages, never says so and holds the call until freed.
            lk.unlock();
            // With m released, the test can still read the port during the hang. The message is
            // never recorded.
            p_->hanging = true;
            while (!p_->release) std::this_thread::sleep_for(5ms);
            return;
        }
        if (index == p_->refuseAt) {
            // A refused message does not raise the count, so with refuseAt 2 the next send is
            // number 2 again and would be refused too.
            p_->refuseAt = -1;
            throw midi::SendError(midi::Failure::SendFailed, RecordingPort::kBackEndWords);
        }
        p_->got.push_back(msg);
        p_->at.push_back(RecordingPort::Clock::now());
        p_->cv.notify_all();
    }

    bool StillThere() override {
        std::lock_guard lk(p_->m);
        return p_->vanishAfter < 0 || static_cast<int>(p_->got.size()) < p_->vanishAfter;
    }

private:
    std::shared_ptr<RecordingPort> p_;
};

}  // namespace

std::size_t RecordingPort::Count() {
    std::lock_guard lk(m);
    return got.size();
}

std::vector<midi::MidiMessage> RecordingPort::Got() {
    std::lock_guard lk(m);
    return got;
}

midi::OutputFactory OpenRecordingPort(std::shared_ptr<RecordingPort> port) {
    return [port = std::move(port)]() -> std::unique_ptr<midi::MidiOutput> {
        {
            std::lock_guard lk(port->m);
            // A failed opening counts here too, but makes no output and so adds no close.
            ++port->opens;
            if (port->failOpen != midi::Failure::None) throw midi::SendError(port->failOpen, RecordingPort::kBackEndWords);
        }
        return std::make_unique<RecordingOutput>(port);
    };
}

}  // namespace vantreo::test
