// vantreo-export: the effect setup exporter without a window.
//
// It starts from the factory setup, changes what the options say, and writes
// the same files as the editor's three export commands (and/or prints the 30
// parameter messages as hex, for a tool that sends hex lines to a MIDI port).
// Every option is checked before anything is written, so a typing mistake
// never leaves a half-done export behind.
//
// The logic lives apart from main(), so that tests can run the whole tool
// in-process with their own streams:
//   cli/Options.cpp    the options, one row each, and the command line read
//                      into an ExportJob
//   cli/Help.cpp       --help (the options' lines from their rows) and --version
//   cli/ExportTool.cpp the run: the steps of a job in their order
//   cli/Send.cpp       the live output: --list-ports, --send, --virtual-port
//   cli/Messages.cpp   the "vantreo-export: ..." lines on standard error
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "midi/Ports.h"
#include "midi/Sequence.h"
#include "model/FxCfg.h"
#include "model/ParaList.h"
#include "model/Text.h"

namespace vantreo::cli {

inline constexpr const char* kToolName = "vantreo-export";

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;  // a file could not be read or written, or a send failed
inline constexpr int kExitUsage = 2;      // bad options; nothing was written
// A send or the test notes stopped by SIGINT, SIGTERM or SIGHUP: 128 + the
// signal's number (130, 143, 129), after the send was ended between whole
// messages and every note sounding was ended (see platform::StopRequests).

// The longest --test-notes, in seconds.
inline constexpr int kMaxTestNotesSeconds = 3600;
// The longest --seconds of --listen: a day.
inline constexpr int kMaxListenSeconds = 86'400;

// The file name that stands for standard output, for every file output.
inline constexpr std::string_view kStdoutName = "-";

// What a valid command line asks for.
struct ExportJob {
    FxSetup setup = FxSetup::Defaults();
    std::optional<std::string> smfPath;
    std::optional<std::string> prtPath;
    std::optional<std::string> syxPath;
    bool print = false;
    std::string stdoutTakenBy;  // the output option given "-", if any
    // --into: the song to write the setup into; --into-copy: where the
    // result goes instead of over the song. --force: replace a song named as
    // an output (--smf, --prt, --syx, --into-copy) instead of refusing.
    std::optional<std::string> intoPath;
    std::optional<std::string> intoCopyPath;
    bool force = false;
    // --from: the file whose setup the options then change.
    std::optional<std::string> fromPath;
    // --show: print the setup in readable form.
    bool show = false;
    // --scan: list the setups of the files in this folder and its
    // subfolders, and do nothing else.
    std::optional<std::string> scanPath;
    // Which words and whether the name the options set; with --from, the
    // rest comes from the file (see StartFrom).
    std::array<bool, kFxWordCount> given{};
    bool nameGiven = false;
    // Live output: list the MIDI output ports, and/or send the setup to one
    // (by number, name or a unique part of the name) or to a virtual port.
    bool listPorts = false;
    std::optional<std::string> sendPort;
    bool virtualPort = false;
    int pauseMs = midi::kDefaultPauseMs;
    // --test-notes: after the setup, the test phrase for this many seconds.
    int testNotesSeconds = 0;
    // --listen: print the settings that the effect messages arriving at
    // this input port change; --seconds: for this long (0: until a stop).
    std::optional<std::string> listenPort;
    int listenSeconds = 0;
    // --lang: the language of the core's texts (why a file cannot be read
    // or written, the song's warning); without it VANTREO_LANG says, and
    // without that they are Japanese. The tool's own texts are English.
    std::optional<Language> language;

    bool operator==(const ExportJob&) const = default;
};

struct ShowHelp {};
struct ShowVersion {};

// A command line that cannot be run: the message names the option and what
// it accepts (without the tool's name in front).
struct UsageError {
    std::string message;
};

using ParsedArgs = std::variant<ExportJob, ShowHelp, ShowVersion, UsageError>;

// Reads the arguments (without the program name). Pure: touches no file.
ParsedArgs ParseExportArgs(std::span<const std::string> args);

// The setup to export: the file's setup under what the options set.
FxSetup StartFrom(const FxSetup& fromFile, const ExportJob& job);

// The setup in readable form, one setting a line with its list text.
std::string ShowText(const FxSetup& setup);
// One line of ShowText: that of a word, and that of the name (without the
// line break).
std::string ShowLine(const FxSetup& setup, int word);
std::string ShowNameLine(const FxSetup& setup);

// One message as a line of uppercase hex bytes: "F0 42 30 42 08 00 00 52 00 F7".
std::string SysExLine(const ParaMsg& m);

// The port a --send value names: its number in the list, its exact name, or
// a part of exactly one name (upper and lower case alike). Pure: works on a
// list already made. The error says what matched or what is there.
struct PortPick {
    std::optional<midi::PortId> port;
    std::string error;
};
PortPick PickPort(std::string_view given, const midi::PortListing& listing);

// The --list-ports lines: "0: system:midi_playback_1 (JACK)".
std::string PortLines(const midi::PortListing& listing);

// The input ports' lines of --list-ports, numbered on after the output
// ports (`first` is their count), so that a number names one port of the
// whole list: "2: [input] system:midi_capture_1 (JACK)".
inline constexpr std::string_view kInputMark = "[input] ";
std::string InputPortLines(const midi::PortListing& inputs, std::size_t first);

// The port a --listen value names: the number of an input line of
// --list-ports, or an input port's name or a part of exactly one, as
// PickPort. `outputs` are the output ports listed before the inputs.
PortPick PickInputPort(std::string_view given, const midi::PortListing& outputs, const midi::PortListing& inputs);

std::string HelpText();
std::string VersionText();

// The environment variable that chooses the language when --lang does not:
// "ja" or "en". Any other value is named in a warning and the texts stay
// Japanese; an empty one counts as not set.
inline constexpr const char* kLanguageVariable = "VANTREO_LANG";

// The value of an environment variable, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Parses, validates and exports. Returns the exit status. The environment
// is the process's (platform::EnvironmentValue), or the one given.
int RunExportTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunExportTool(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                  const EnvironmentLookup& environment);

}  // namespace vantreo::cli
