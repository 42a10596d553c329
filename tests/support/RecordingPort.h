// A MIDI port of the test's own, for the sender's tests and the window's: it
// keeps every message that reached it, with the time it came, and fails as
// real ports do when the test asks it to (an open refused, a message
// refused, a port gone, a port that stops taking messages without a word).
// No Qt and no back end: the sender opens it through an OutputFactory.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "midi/MidiSender.h"
#include "midi/Sequence.h"

namespace vantreo::test {

// What the port saw and how it misbehaves; shared between the test and the
// outputs OpenRecordingPort makes, which live on the sender's thread. Read
// what they write under m.
struct RecordingPort {
    using Clock = std::chrono::steady_clock;

    // The words the port's back end gives with a failure, in English as
    // RtMidi's are: the sender passes them on, the window keeps them out of
    // its boxes.
    static constexpr const char* kBackEndWords = "refused";

    std::mutex m;
    std::condition_variable cv;           // told of every message taken and every close
    std::vector<midi::MidiMessage> got;   // what the port took, in order
    std::vector<Clock::time_point> at;    // when each of got came
    int opens = 0;                        // how often the port was opened
    int closes = 0;                       // how often an opened port was closed
    std::atomic<int> inside{0};           // sends under way
    std::atomic<bool> overlapped{false};  // two messages were in the port at once

    midi::Failure failOpen = midi::Failure::None;  // opening fails this way
    int refuseAt = -1;     // this message (0-based) is refused, once
    int vanishAfter = -1;  // the port is gone once it has taken this many
    int hangAt = -1;       // sending this message (0-based) does not return until release
    std::atomic<bool> hanging{false};  // a send is stuck at hangAt
    std::atomic<bool> release{false};  // lets the stuck send return

    std::size_t Count();
    std::vector<midi::MidiMessage> Got();

    // Waits until pred(got) holds or the timeout passes; whether it came to hold.
    template <typename Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lk(m);
        return cv.wait_for(lk, timeout, [&] { return pred(got); });
    }
};

// Opens port as the sender opens a real one: each call is one opening.
midi::OutputFactory OpenRecordingPort(std::shared_ptr<RecordingPort> port);

}  // namespace vantreo::test
