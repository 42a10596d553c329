#include "midi/Input.h"

namespace vantreo::midi {
namespace {

// Data bytes after a status byte (F0 and the real-time bytes are handled
// apart).
std::size_t DataBytes(std::uint8_t status) {
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    case 0xF0: break;
    default: return 2;
    }
    switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;  // F6 tune request, F7 (a stray end), F4 and F5 undefined
    }
}

}  // namespace

void MessageAssembler::Drop() {
    dropped_.fetch_add(1);
    current_.clear();
    inSysEx_ = false;
    tooLong_ = false;
    need_ = 0;
}

void MessageAssembler::Lost() {
    if (inSysEx_ || need_ > 0) Drop();
    running_ = 0;
}

void MessageAssembler::Feed(std::span<const std::uint8_t> bytes, const Emit& emit) {
    for (const std::uint8_t b : bytes) {
        if (b >= 0xF8) {  // real time: on its own, even inside another message
            emit(MidiMessage{b});
            continue;
        }
        if (inSysEx_) {
            if (b == 0xF7) {
                if (tooLong_ || current_.size() + 1 > longest_) {
                    Drop();
                    continue;
                }
                current_.push_back(b);
                emit(current_);
                current_.clear();
                inSysEx_ = false;
                continue;
            }
            if (b < 0x80) {
                if (!tooLong_ && current_.size() + 1 < longest_) {
                    current_.push_back(b);
                } else {
                    tooLong_ = true;  // its bytes are not kept; it is dropped at its end
                    current_.clear();
                }
                continue;
            }
            // A status byte before the F7: the message was cut short by
            // its sender; what we have of it is not sent on.
            Drop();
        }
        if (b == 0xF0) {
            if (need_ > 0) Drop();
            current_.assign(1, b);
            inSysEx_ = true;
            running_ = 0;
            continue;
        }
        if (b >= 0x80) {
            if (need_ > 0) Drop();  // the message before lacked data bytes
            // System common messages end running status; channel ones set it.
            running_ = b < 0xF0 ? b : 0;
            need_ = DataBytes(b);
            current_.assign(1, b);
            if (need_ == 0) {
                if (b != 0xF7) emit(current_);  // a stray F7 ends nothing and is no message
                current_.clear();
            }
            continue;
        }
        // A data byte.
        if (need_ == 0) {
            if (running_ == 0) continue;  // belongs to nothing
            current_.assign(1, running_);
            need_ = DataBytes(running_);
        }
        current_.push_back(b);
        if (--need_ == 0) {
            emit(current_);
            current_.clear();
        }
    }
}

}  // namespace vantreo::midi
