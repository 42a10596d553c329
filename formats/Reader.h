// Reading an effect setup back from a file: a Standard MIDI File, a PRT file
// of RCM98 ver2.0 or a raw system-exclusive file (.syx), whether Vantreo
// wrote it or another program re-saved it.
//
// A file means what the module would hold after the file had been played
// into it from the factory setup: every system-exclusive message is taken in
// playing order, and each parameter message of family A or B (see
// ParaList.h) sets its word or its byte of the name; everything else is
// passed over, as the module passes over messages that are not its own. So
// when two messages for one word disagree, the later one wins.
//
// The reading is a pure function of the bytes (fileio/SetupFile.h reads them
// from a file first). It never reads past the data, never takes a length
// field as a size to allocate, and refuses a damaged file with an error
// instead of guessing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "formats/FileFormats.h"
#include "model/FxCfg.h"
#include "model/Text.h"

namespace vantreo {

// A file larger than this is refused before it is read.
inline constexpr std::size_t kMaxReadSize = 16u * 1024u * 1024u;

enum class ReadFault {
    Io,                // the file could not be read (ioCode says why)
    NotRegularFile,    // a FIFO, a device or a socket: refused without reading
    TooLarge,          // larger than kMaxReadSize
    UnknownKind,       // neither an SMF, a PRT file nor a .syx
    Unsupported,       // a kind we know but cannot play (SMF format 2)
    Damaged,           // a length past the end, a cut-off event, a missing F7, ...
    NoEffectMessages,  // not one message of the effect section
    ValueOutOfRange,   // a setting the window cannot show (word, value)
};

struct ReadError {
    ReadFault fault = ReadFault::Damaged;
    std::string message;  // what is wrong, in the language chosen (UTF-8), as the user sees it
    int ioCode = 0;       // Io: the code of IoError (2 not found, 5 access denied, ...)
    int word = -1;        // ValueOutOfRange: the FxCfg word
    int value = 0;        // ValueOutOfRange: the value the file gives it

    // A damaged file: what is wrong and at which offset of the file.
    static ReadError Damaged(const std::string& what, std::size_t offset);
};

struct ReadSetup {
    FxSetup setup;
    FileKind kind = FileKind::Smf;
    // A name byte the name field would refuse (a control character; bytes
    // of a double-byte name lose bit 7 on the way out) was replaced by "?".
    bool nameChanged = false;
};

struct ReadResult {
    std::optional<ReadSetup> setup;  // set when the file was read
    ReadError error;                 // otherwise, why not

    ReadResult() = default;
    ReadResult(ReadError refused) : error(std::move(refused)) {}  // a file refused

    explicit operator bool() const { return setup.has_value(); }
};

// What the user is told when the name was changed on reading, as written
// (Japanese), and in the language chosen (model/Text.h).
inline constexpr const char* kNameChangedText =
    TrNoop("Reader", "名前に使えない文字があったので「?」に置き換えました");
inline std::string NameChangedText() { return Tr("Reader", kNameChangedText); }
// What the user is told of a file larger than kMaxReadSize, as written and
// in the language chosen.
inline constexpr const char* kTooLargeText = TrNoop("Reader", "ファイルが大きすぎます (16 MiB まで)");
inline std::string TooLargeText() { return Tr("Reader", kTooLargeText); }

// The setup a file's bytes give. Pure.
ReadResult ReadSetupBytes(std::span<const std::uint8_t> data);

// The header chunk of a Standard MIDI File ("MThd", its length, then format,
// track count and division), as the reader takes it.
struct SmfHeader {
    unsigned format = 0;
    unsigned tracks = 0;
    std::uint16_t division = 0;
    std::size_t end = 0;  // where the chunks after it start
};

// Reads the header chunk of bytes that start with "MThd", or says why the
// reader refuses the file for its header, in the reader's words. Pure.
std::optional<ReadError> ReadSmfHeader(std::span<const std::uint8_t> data, SmfHeader& header);

// Whether one complete system-exclusive message is a parameter or name
// message of the effect section, the kind a read plays. head holds its first
// bytes (ten of them when total is ten), total is its whole length.
bool IsEffectMessage(const std::uint8_t* head, std::size_t total);

}  // namespace vantreo
