// What the RtMidi back ends share for input: ALSA sequencer ports on Linux
// (Module.cpp) and WinMM devices on Windows (WinMM.cpp). RtMidi calls back
// on a thread of its own with each message; it puts a system-exclusive
// message split by the system back together itself, and the assembler
// (midi/Input.h) still checks each one, so that every back end hands on
// the same whole messages and drops the same overlong ones.
#pragma once

#include <RtMidi.h>

#include <memory>
#include <string>
#include <vector>

#include "midi/Input.h"
#include "midi/backend/RtMidiOutput.h"

namespace vantreo::midi {

inline bool ListsPort(RtMidiIn& in, const std::string& portName) {
    const unsigned n = in.getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        if (in.getPortName(i) == portName) return true;
    }
    return false;
}

// Whether a port of the back end's list is one of ours ("<client>:..."
// as the ALSA sequencer names it), which the input does not offer.
inline bool IsOwnPort(const std::string& portName, const std::string& clientName) {
    return portName.rfind(clientName + ":", 0) == 0;
}

// An open RtMidi input on a named port.
class RtMidiInput : public MidiInput {
public:
    RtMidiInput(std::unique_ptr<RtReports> reports, std::unique_ptr<RtMidiIn> in, std::string portName,
                InputFn onMessage)
        : reports_(std::move(reports)),
          in_(std::move(in)),
          portName_(std::move(portName)),
          onMessage_(std::move(onMessage)) {}
    ~RtMidiInput() override {
        // closePort ends RtMidi's thread: no callback after it.
        if (in_) {
            in_->cancelCallback();
            in_->closePort();
        }
    }
    // Sets the callback and opens port `index`. Throws SendError.
    void Start(unsigned index, const std::string& ourPortName) {
        // Exclusive messages, clock and active sensing are music too.
        in_->ignoreTypes(false, false, false);
        in_->setCallback(&RtMidiInput::Arrived, this);
        reports_->error = false;
        in_->openPort(index, ourPortName);
        if (reports_->error || !in_->isPortOpen())
            throw SendError(Failure::OpenFailed,
                            reports_->text.empty() ? "the port could not be opened" : reports_->text);
    }
    bool StillThere() override { return ListsPort(*in_, portName_); }
    std::uint64_t Dropped() const override { return assembler_.Dropped(); }

private:
    // On RtMidi's thread, one at a time.
    static void Arrived(double, std::vector<unsigned char>* message, void* data) {
        auto* self = static_cast<RtMidiInput*>(data);
        if (!message || message->empty()) return;
        self->assembler_.Feed(*message, [self](const MidiMessage& m) { self->onMessage_(m); });
    }

    std::unique_ptr<RtReports> reports_;  // RtMidi keeps a pointer to it
    std::unique_ptr<RtMidiIn> in_;
    std::string portName_;
    InputFn onMessage_;
    MessageAssembler assembler_;
};

}  // namespace vantreo::midi
