// What the RtMidi back ends share: ALSA sequencer ports on Linux
// (Module.cpp) and WinMM devices on Windows (WinMM.cpp). Both hand each
// message to the system within sendMessage (the ALSA sequencer takes it
// into the kernel, WinMM hands the buffer back when sent), so Send delivers
// and the default WaitDelivered fits.
#pragma once

#include <RtMidi.h>

#include <memory>
#include <string>

#include "midi/MidiSender.h"

namespace vantreo::midi {

// RtMidi reports through a callback once one is set, instead of printing
// warnings and throwing errors. We keep the last report and decide.
struct RtReports {
    bool error = false;  // anything worse than a warning
    bool warning = false;
    std::string text;
};

inline void CollectRtReport(RtMidiError::Type type, const std::string& text, void* data) {
    auto* r = static_cast<RtReports*>(data);
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
        r->warning = true;
    } else {
        r->error = true;
    }
    r->text = text;
}

inline bool ListsPort(RtMidiOut& out, const std::string& portName) {
    const unsigned n = out.getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        if (out.getPortName(i) == portName) return true;
    }
    return false;
}

// An open RtMidi output. An empty port name is our own virtual port, there
// as long as we are; a named port whose program closed (or a device that
// was unplugged) leaves the list at once.
class RtMidiOutput : public MidiOutput {
public:
    RtMidiOutput(std::unique_ptr<RtReports> reports, std::unique_ptr<RtMidiOut> out, std::string portName)
        : reports_(std::move(reports)), out_(std::move(out)), portName_(std::move(portName)) {}
    ~RtMidiOutput() override {
        if (out_) out_->closePort();
    }
    void Send(const MidiMessage& message) override {
        reports_->error = false;
        out_->sendMessage(message.data(), message.size());
        if (reports_->error) throw SendError(Failure::SendFailed, reports_->text);
    }
    bool StillThere() override { return portName_.empty() || ListsPort(*out_, portName_); }

private:
    std::unique_ptr<RtReports> reports_;  // RtMidi keeps a pointer to it
    std::unique_ptr<RtMidiOut> out_;
    std::string portName_;
};

}  // namespace vantreo::midi
