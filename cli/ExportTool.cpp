#include "cli/ExportTool.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "fileio/SetupFile.h"
#include "fileio/SongFile.h"
#include "model/IoError.h"
#include "formats/FileFormats.h"
#include "formats/Reader.h"
#include "fileio/SafeFile.h"
#include "formats/Song.h"
#include "midi/MidiSender.h"
#include "model/Cp932.h"
#include "model/NameRule.h"
#include "model/ValueLists.h"
#include "platform/Platform.h"

#ifndef VANTREO_VERSION
#error "VANTREO_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace vantreo::cli {
namespace {

// The file the job writes for a kind of file, if any (--smf, --prt, --syx).
const std::optional<std::string>& OutputPath(const ExportJob& job, FileKind kind) {
    switch (kind) {
    case FileKind::Prt: return job.prtPath;
    case FileKind::Syx: return job.syxPath;
    case FileKind::Smf: break;
    }
    return job.smfPath;
}

// The file outputs of the three formats, each with its option, in the order
// they are written.
std::vector<std::pair<std::string, const std::optional<std::string>*>> FileOutputs(const ExportJob& job) {
    std::vector<std::pair<std::string, const std::optional<std::string>*>> outputs;
    for (const FileFormat& format : kFileFormats)
        outputs.emplace_back(std::string("--") + format.name, &OutputPath(job, format.kind));
    return outputs;
}

// What an option does with its value.
enum class Kind { Type, Amount, Source, Balance, Place, Name, Smf, Prt, Print, Help, Version, From, Syx, Show,
                  ListPorts, Send, Pause, VirtualPort, Into, IntoCopy, Force, TestNotes };

struct Option {
    std::string_view name;
    Kind kind;
    int word = -1;  // the FxCfg word it sets, for the settings
};

constexpr std::array<Option, 28> kOptions = {{
    {"--fx1-type", Kind::Type, TypeWord(0)},
    {"--fx1-intensity", Kind::Amount, AmountWord(0)},
    {"--fx1-source", Kind::Source, SourceWord(0)},
    {"--fx1-balance1", Kind::Balance, Efct1Word(0)},
    {"--fx1-balance2", Kind::Balance, Efct2Word(0)},
    {"--fx2-type", Kind::Type, TypeWord(1)},
    {"--fx2-intensity", Kind::Amount, AmountWord(1)},
    {"--fx2-source", Kind::Source, SourceWord(1)},
    {"--fx2-balance1", Kind::Balance, Efct1Word(1)},
    {"--fx2-balance2", Kind::Balance, Efct2Word(1)},
    {"--place", Kind::Place, Place},
    {"--name", Kind::Name},
    {"--smf", Kind::Smf},
    {"--prt", Kind::Prt},
    {"--print", Kind::Print},
    {"--help", Kind::Help},
    {"--version", Kind::Version},
    {"--from", Kind::From},
    {"--syx", Kind::Syx},
    {"--show", Kind::Show},
    {"--list-ports", Kind::ListPorts},
    {"--send", Kind::Send},
    {"--pause", Kind::Pause},
    {"--virtual-port", Kind::VirtualPort},
    {"--test-notes", Kind::TestNotes},
    {"--into", Kind::Into},
    {"--into-copy", Kind::IntoCopy},
    {"--force", Kind::Force},
}};

const Option* FindOption(std::string_view name) {
    for (const Option& o : kOptions) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

bool TakesValue(Kind k) {
    return k != Kind::Print && k != Kind::Help && k != Kind::Version && k != Kind::Show && k != Kind::ListPorts &&
           k != Kind::VirtualPort && k != Kind::Force;
}

template <std::size_t N>
std::string JoinList(const std::array<std::string_view, N>& list) {
    std::string s;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) s += ", ";
        s += list[i];
    }
    return s;
}

// What an option accepts, for its error messages.
std::string Accepts(Kind k) {
    switch (k) {
    case Kind::Type:
        return "a number from 0 to " + std::to_string(WordRange(Fx1Type).hi) +
               " or an effect type as listed under --help, e.g. 19, \"19:Stereo Chorus 1\" or \"Stereo Chorus 1\"";
    case Kind::Amount:
        return "a whole number from " + std::to_string(WordRange(Fx1Amount).lo) + " to " +
               std::to_string(WordRange(Fx1Amount).hi);
    case Kind::Source:
        return "a number from 0 to " + std::to_string(WordRange(Fx1Source).hi) + " or one of: " + JoinList(Sources);
    case Kind::Balance:
        return "a whole number from " + std::to_string(WordRange(Fx1Efct1).lo) + " to " +
               std::to_string(WordRange(Fx1Efct1).hi);
    case Kind::Place:
        return "a number from 0 to " + std::to_string(WordRange(Place).hi) + " or one of: " + JoinList(Placements);
    case Kind::Name:
        return "a name of at most " + std::to_string(kFxNameMax) +
               " CP932 bytes, typed in UTF-8 (a Japanese character takes 2 bytes)";
    case Kind::Smf:
    case Kind::Prt:
    case Kind::Syx:
    case Kind::From:
    case Kind::IntoCopy:
        return "a file name";
    case Kind::Into:
        return "the name of a Standard MIDI File (format 0 or 1)";
    case Kind::Send:
        return "a port's number or name from --list-ports, or a part of exactly one name";
    case Kind::Pause:
        return "the milliseconds between two messages, 0 to " + std::to_string(midi::kMaxPauseMs) +
               " (the default " + std::to_string(midi::kDefaultPauseMs) + " is the files' spacing at 120 BPM)";
    case Kind::TestNotes:
        return "the seconds to play the test notes after the setup, a whole number from 1 to " +
               std::to_string(kMaxTestNotesSeconds);
    case Kind::Print:
    case Kind::Help:
    case Kind::Version:
    case Kind::Show:
    case Kind::ListPorts:
    case Kind::VirtualPort:
    case Kind::Force:
        break;
    }
    return {};
}

// A value as the messages show it: in quotes, with control characters
// escaped, so that whatever was typed cannot steer the terminal. Built by
// appending rather than with operator+: GCC 12 at -O3 inlines "\"" + string
// into a replace() that it wrongly reports as an overlapping memcpy
// (-Wrestrict, GCC bug 105329).
std::string Quoted(std::string_view s) {
    const std::string shown = ShownName(s);
    std::string q;
    q.reserve(shown.size() + 2);
    q += '"';
    q += shown;
    q += '"';
    return q;
}

// A whole decimal number with an optional sign. False for anything else
// ("1.5", " 3", "", "0x10"). Numbers too large for long long count as
// numbers and come back clamped, so that they are reported as out of range.
bool ParseWhole(std::string_view s, long long& v) {
    std::string_view digits = s;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    (void)end;
    if (ec == std::errc::result_out_of_range || magnitude > 1'000'000'000ULL) magnitude = 1'000'000'000ULL;
    v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

// Texts are matched ignoring the case of A-Z; the lists are all ASCII.
bool SameText(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// The part of an effect type's text after "NN:".
std::string_view TypeTitle(std::string_view text) {
    const auto colon = text.find(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// Applies one option's value to the job, or says what is wrong with it.
std::optional<std::string> Apply(const Option& o, std::string_view value, ExportJob& job) {
    const std::string opt(o.name);
    auto problem = [&](const std::string& what) -> std::string {
        return opt + ": " + what + "; it takes " + Accepts(o.kind) + ".";
    };
    long long n = 0;
    const bool numeric = ParseWhole(value, n);
    // The word's range, the same the window's control and the reader have.
    const auto inRange = [&](long long v) {
        const ValueRange r = WordRange(o.word);
        return v >= r.lo && v <= r.hi;
    };

    // A value out of one of the value lists, given as its position or its text.
    auto pick = [&](auto& list, auto matches, const char* what) -> std::optional<std::string> {
        if (numeric) {
            if (!inRange(n)) return problem(Quoted(value) + " is out of range");
            job.setup.cfg[static_cast<std::size_t>(o.word)] = static_cast<std::int16_t>(n);
            return std::nullopt;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (matches(list[i])) {
                job.setup.cfg[static_cast<std::size_t>(o.word)] = static_cast<std::int16_t>(i);
                return std::nullopt;
            }
        }
        return problem(std::string("unknown ") + what + " " + Quoted(value));
    };
    auto whole = [&]() -> std::optional<std::string> {
        if (!numeric) return problem(Quoted(value) + " is not a whole number");
        if (!inRange(n)) return problem(Quoted(value) + " is out of range");
        job.setup.cfg[static_cast<std::size_t>(o.word)] = static_cast<std::int16_t>(n);
        return std::nullopt;
    };

    switch (o.kind) {
    case Kind::Type:
        return pick(EffectTypes, [&](std::string_view t) { return SameText(value, t) || SameText(value, TypeTitle(t)); },
                    "effect type");
    case Kind::Source:
        return pick(Sources, [&](std::string_view t) { return SameText(value, t); }, "modulation source");
    case Kind::Place:
        return pick(Placements, [&](std::string_view t) { return SameText(value, t); }, "placement");
    case Kind::Amount:
        return whole();
    case Kind::Balance:
        return whole();
    case Kind::Name: {
        // The same rule as the editor's name field (model/NameRule.h).
        const NameCheck c = CheckName(value);
        switch (c.fault) {
        case NameFault::None:
            break;
        case NameFault::ControlCharacter:
            // A tab or a line break typed by mistake in a script would go out
            // as a raw byte that the module's display cannot show.
            return problem("the name holds a control character (a tab, a line break or the like)");
        case NameFault::NotUtf8:
            return problem("the name is not valid UTF-8 text");
        case NameFault::NoCp932Code: {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.badCode));
            return problem("the character " + Quoted(c.badChar) + " (" + code +
                           ") has no code in CP932, the module's character set");
        }
        case NameFault::TooLong:
            return problem(Quoted(value) + " takes " + std::to_string(c.cp932.size()) + " bytes in CP932");
        }
        job.setup.name = c.cp932;
        return std::nullopt;
    }
    case Kind::Into:
        if (value.empty()) return problem("the file name is empty");
        if (value == kStdoutName) return problem("the song is read from a file, not from standard input");
        job.intoPath = std::string(value);
        return std::nullopt;
    case Kind::IntoCopy:
    case Kind::Smf:
    case Kind::Prt:
    case Kind::Syx:
        if (value.empty()) return problem("the file name is empty");
        // "-" is standard output, which only one output can have.
        if (value == kStdoutName) {
            if (!job.stdoutTakenBy.empty())
                return opt + ": standard output (-) is already taken by " + job.stdoutTakenBy +
                       "; only one output may go there.";
            job.stdoutTakenBy = opt;
        }
        (o.kind == Kind::Smf       ? job.smfPath
         : o.kind == Kind::Prt     ? job.prtPath
         : o.kind == Kind::Syx     ? job.syxPath
                                   : job.intoCopyPath) = std::string(value);
        return std::nullopt;
    case Kind::From:
        if (value.empty()) return problem("the file name is empty");
        job.fromPath = std::string(value);
        return std::nullopt;
    case Kind::Send:
        if (value.empty()) return problem("the port is empty");
        job.sendPort = std::string(value);
        return std::nullopt;
    case Kind::Pause:
        if (!numeric) return problem(Quoted(value) + " is not a whole number");
        if (n < 0 || n > midi::kMaxPauseMs) return problem(Quoted(value) + " is out of range");
        job.pauseMs = static_cast<int>(n);
        return std::nullopt;
    case Kind::TestNotes:
        if (!numeric) return problem(Quoted(value) + " is not a whole number");
        if (n < 1 || n > kMaxTestNotesSeconds) return problem(Quoted(value) + " is out of range");
        job.testNotesSeconds = static_cast<int>(n);
        return std::nullopt;
    case Kind::Print:
    case Kind::Help:
    case Kind::Version:
    case Kind::Show:
    case Kind::ListPorts:
    case Kind::VirtualPort:
    case Kind::Force:
        break;
    }
    return std::nullopt;
}

// Whether the argument after an option is the next option rather than its
// value: "--smf" after "--name" is the user forgetting the name. Anything
// that looks like a number, however many minus signs it has ("-5", "--5"),
// is a value, and is then checked as one.
bool LooksLikeOption(std::string_view arg) {
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) return false;
    const std::size_t first = arg.find_first_not_of("-+");
    return first == std::string_view::npos || !((arg[first] >= '0' && arg[first] <= '9') || arg[first] == '.');
}

// Whether two names reach the same file: "o.mid", "./o.mid" and a link to
// it all do. The files need not exist yet.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(platform::PathFromUtf8(a), ea), ea);
    const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(platform::PathFromUtf8(b), eb), eb);
    if (ea || eb) return a == b;
    return ca == cb;
}

// Items in columns of the given width, perLine of them to a line.
template <typename Items>
std::string Columns(const Items& items, std::size_t perLine, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string cell(items[i]);
        if (i % perLine == 0) s += "  ";
        const bool last = i % perLine == perLine - 1 || i + 1 == items.size();
        if (!last && cell.size() < width) cell.resize(width, ' ');
        s += cell;
        if (last) s += '\n';
    }
    return s;
}

// "0 NONE", "1 JS(+Y) CC#01", ...: a list with the numbers that stand for it.
template <std::size_t N>
std::vector<std::string> Numbered(const std::array<std::string_view, N>& list) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < N; ++i) items.push_back(std::to_string(i) + " " + std::string(list[i]));
    return items;
}

}  // namespace

ParsedArgs ParseExportArgs(std::span<const std::string> args) {
    ExportJob job;
    std::set<std::string_view> seen;

    static const std::string help = "--help";  // also given as -h, as most tools take it
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i] == "-h" ? help : args[i];
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (!arg.empty() && arg[0] == '-' && arg != "-")
                return UsageError{"unknown option " + Quoted(arg) + "; the options are listed under --help."};
            return UsageError{"unexpected argument " + Quoted(arg) +
                              "; every setting is an option (e.g. --fx1-type 19) and the file names follow "
                              "--smf or --prt."};
        }
        const auto eq = arg.find('=');
        const std::string_view name = std::string_view(arg).substr(0, eq);
        const Option* o = FindOption(name);
        if (o == nullptr)
            return UsageError{"unknown option " + Quoted(name) + "; the options are listed under --help."};
        if (!seen.insert(o->name).second)
            return UsageError{std::string(o->name) + " is given more than once; give each option at most once."};

        if (!TakesValue(o->kind)) {
            if (eq != std::string::npos) return UsageError{std::string(o->name) + " takes no value (got " + Quoted(arg) + ")."};
            if (o->kind == Kind::Help) return ShowHelp{};
            if (o->kind == Kind::Version) return ShowVersion{};
            if (o->kind == Kind::ListPorts) {
                job.listPorts = true;
            } else if (o->kind == Kind::VirtualPort) {
                job.virtualPort = true;
            } else if (o->kind == Kind::Force) {
                job.force = true;
            } else {
                (o->kind == Kind::Show ? job.show : job.print) = true;
            }
            continue;
        }

        std::string_view value;
        if (eq != std::string::npos) {
            value = std::string_view(arg).substr(eq + 1);
        } else if (i + 1 < args.size() && !LooksLikeOption(args[i + 1])) {
            value = args[++i];
        } else {
            return UsageError{std::string(o->name) + " needs a value: " + Accepts(o->kind) + "."};
        }
        if (auto problem = Apply(*o, value, job)) return UsageError{*problem};
        if (o->word >= 0) job.given[static_cast<std::size_t>(o->word)] = true;
        if (o->kind == Kind::Name) job.nameGiven = true;
    }

    if (job.intoCopyPath && !job.intoPath)
        return UsageError{"--into-copy is where --into writes the song; give it with --into SONG."};
    if (!job.smfPath && !job.prtPath && !job.syxPath && !job.intoPath && !job.print && !job.show && !job.listPorts &&
        !job.sendPort && !job.virtualPort)
        return UsageError{"nothing to do: give --smf FILE, --prt FILE, --syx FILE, --into SONG, --print and/or --show "
                          "(or --list-ports, --send PORT)."};
    if (job.sendPort && job.virtualPort)
        return UsageError{"--send and --virtual-port both say where to send; give one of them."};
#ifdef _WIN32
    if (job.virtualPort)
        return UsageError{"--virtual-port: Windows has no virtual MIDI ports; send to a port of the list instead "
                          "(--list-ports, then --send PORT)."};
#endif
    if (seen.count("--pause") && !job.sendPort && !job.virtualPort)
        return UsageError{"--pause is the pause of a send; give it with --send PORT or --virtual-port."};
    if (seen.count("--test-notes") && !job.sendPort && !job.virtualPort)
        return UsageError{"--test-notes plays through the port of a send; give it with --send PORT or --virtual-port."};
    if (job.listPorts && !job.stdoutTakenBy.empty())
        return UsageError{"--list-ports and " + job.stdoutTakenBy +
                          " - both write to standard output; only one output may go there."};
    if ((job.print || job.show) && !job.stdoutTakenBy.empty())
        return UsageError{std::string(job.print ? "--print" : "--show") + " and " + job.stdoutTakenBy +
                          " - both write to standard output; only one output may go there."};
    // Two outputs into one file would leave only the last of them there.
    const std::optional<std::string>& songOut = job.intoCopyPath ? job.intoCopyPath : job.intoPath;
    auto outputs = FileOutputs(job);
    outputs.emplace_back(job.intoCopyPath ? "--into-copy" : "--into", &songOut);
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            const auto& pa = *outputs[a].second;
            const auto& pb = *outputs[b].second;
            if (pa && pb && *pa != kStdoutName && SameFile(*pa, *pb))
                return UsageError{outputs[a].first + " and " + outputs[b].first + " name the same file " +
                                  Quoted(*pa) + "; give two different files."};
        }
    }
    return job;
}

FxSetup StartFrom(const FxSetup& fromFile, const ExportJob& job) {
    FxSetup s = fromFile;
    for (std::size_t k = 0; k < s.cfg.size(); ++k) {
        if (job.given[k]) s.cfg[k] = job.setup.cfg[k];
    }
    if (job.nameGiven) s.name = job.setup.name;
    return s;
}

std::string ShowText(const FxSetup& setup) {
    std::ostringstream s;
    auto text = [](const auto& list, int v) -> std::string {
        return v >= 0 && v < static_cast<int>(list.size()) ? std::string(list[static_cast<std::size_t>(v)])
                                                           : "(out of range: " + std::to_string(v) + ")";
    };
    for (int fx = 0; fx < 2; ++fx) {
        const std::string p = "FX" + std::to_string(fx + 1) + " ";
        s << p << "type:       " << text(EffectTypes, setup.cfg[static_cast<std::size_t>(TypeWord(fx))]) << "\n"
          << p << "intensity:  " << setup.cfg[static_cast<std::size_t>(AmountWord(fx))] << "\n"
          << p << "source:     " << text(Sources, setup.cfg[static_cast<std::size_t>(SourceWord(fx))]) << "\n";
        for (int b = 1; b <= 2; ++b) {
            const int v = setup.cfg[static_cast<std::size_t>(b == 1 ? Efct1Word(fx) : Efct2Word(fx))];
            s << p << "balance " << b << ":  " << v << " (" << BalanceText(v) << ")\n";
        }
    }
    s << "Place:          " << text(Placements, setup.cfg[Place]) << "\n"
      << "Name:           \"" << Cp932ToUtf8(setup.name) << "\"\n";
    return s.str();
}

std::string SysExLine(const ParaMsg& m) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    for (const std::uint8_t b : SysExOf(m)) {
        if (!line.empty()) line += ' ';
        line += kHex[b >> 4];
        line += kHex[b & 0x0F];
    }
    return line;
}

std::string VersionText() { return std::string(kToolName) + " " + VANTREO_VERSION + "\n"; }

std::string HelpText() {
    std::ostringstream s;
    s << "Usage: " << kToolName
      << " [--from FILE] [SETTING...] [--smf FILE] [--prt FILE] [--syx FILE] [--print] [--show]\n"
      << "       " << kToolName << " ... --into SONG [--into-copy FILE]\n"
      << "       " << kToolName << " ... [--send PORT | --virtual-port] [--pause MS] | --list-ports\n"
      << R"(
Writes an effect setup of the KORG NS5R as a Standard MIDI File (--smf), as a
PRT file of RCM98 ver2.0 (--prt), and/or prints its 30 parameter messages as
hex lines (--print). The setup starts from the factory state (FX1 01:Hall,
FX2 19:Stereo Chorus 1, Parallel3, all balances 0, name "Rev/Cho"), or from
the setup in a file (--from); each option changes one setting.

Input:
  --from FILE           start from the setup in FILE: a Standard MIDI File, a
                        PRT file or a .syx (told by its content), as the module
                        would hold it after playing the file; the settings
                        below then change it. A file that cannot be read or
                        holds no usable setup stops the run (exit 1).

Settings (N is 1 for FX1, 2 for FX2):
  --fxN-type TYPE       effect type: 0..47, its text "19:Stereo Chorus 1",
                        or the part after the colon, "Stereo Chorus 1"
  --fxN-intensity N     modulation intensity, -15..15
  --fxN-source SOURCE   modulation source: 0..6 or its text, e.g. "VDA EG"
  --fxN-balance1 N      balance 1 (dry:effect), 0 = all dry .. 100 = all effect
  --fxN-balance2 N      balance 2 (dry:effect), 0..100
  --place PLACE         placement of FX1 and FX2: 0..3 or its text, e.g. Parallel3
  --name NAME           the setup's name, typed in UTF-8; at most 8 bytes in
                        CP932, where a Japanese character takes 2. A shorter
                        name is padded with spaces; "" gives an empty name.

Output (at least one is needed):
  --smf FILE            write a Standard MIDI File (422 bytes)
  --prt FILE            write a PRT file (760 bytes)
  --syx FILE            write the messages of the SMF as a raw system-exclusive
                        file (328 bytes)
  --into SONG           write the setup into SONG, a Standard MIDI File
                        (format 0 or 1) made by a sequencer: every effect
                        message of the module in it (both families and the
                        name, with their LeadIn2 and LeadOut) is taken out,
                        wherever it is, and LeadIn2, the 30 messages and
                        LeadOut go in at the start of the first track that
                        plays on a channel, after the song's own resets and
                        spaced as in --smf. Every other event keeps its time,
                        order and bytes; every other chunk stays. A song the
                        reader refuses is left as it was (exit 1). If the
                        first note comes before the setup is through, a
                        warning says so and the song is written as it is.
  --into-copy FILE      with --into: write the result to FILE, not over SONG
  --force               replace a song named by --smf, --prt, --syx or
                        --into-copy; without it such a song (a MIDI file with
                        channel messages) stops the run (exit 1)
  --print               print the 30 messages as sent, one per line, in
                        uppercase hex: F0 42 30 42 08 00 00 52 00 F7
  --show                print the setup in readable form, e.g. to look into a
                        file: --from song.mid --show
  A FILE of "-" is standard output; only one output may go there.

MIDI output (sends LeadIn2, the 30 messages and LeadOut, as in the PRT file,
after the files and --print):
  --list-ports          print the MIDI output ports, one a line, with numbers
  --send PORT           send the setup to PORT: its number or name as listed,
                        or a part of exactly one name
  --virtual-port        open a virtual output port "Vantreo:out" instead, and
                        send once Enter is pressed (connect to it first)
  --pause MS            milliseconds between two messages, 0..10000; default
                        83, the files' spacing at 120 BPM
  --test-notes SECONDS  after the setup, play the test phrase (a C major
                        chord on channel 1, velocity 100, every 2 seconds)
                        for SECONDS, 1..3600, then end every note

  --help, -h            show this text and exit
  --version             show the version and exit

Each option may be given once, as "--opt VALUE" or "--opt=VALUE"; a value
that itself begins with "--" needs the second form. The texts of types,
sources and placements are matched exactly, except that upper and lower case
letters count as the same ("vda eg" = "VDA EG").

All options are checked before anything is written: with a bad option no
file is written and nothing is printed. A file is replaced only once its new
contents are on disk, so a failed export leaves the old file as it was. The
outputs are made in the order --smf, --prt, --syx, --into, --print, --show,
and the first failure stops the run: a failed --smf writes no PRT file and
prints nothing.

Exit status: 0 done, 1 a file could not be read or written, the send failed
(the port could not be opened, went away or stopped taking messages) or no
MIDI back end answered (--list-ports), 2 bad options. Ctrl+C, SIGTERM or
SIGHUP during a send or the test notes stops the send between two whole
messages (an edit begun still gets its LeadOut) and ends every note that
sounds, then exits with 128 + the signal: 130, 143 or 129, with one line.

Effect types:
)";
    s << Columns(EffectTypes, 3, 26);
    s << "\nModulation sources:\n" << Columns(Numbered(Sources), 4, 18);
    s << "\nPlacements:\n" << Columns(Numbered(Placements), 4, 18);
    return s.str();
}

PortPick PickPort(std::string_view given, const midi::PortListing& listing) {
    const auto& ports = listing.ports;
    long long n = 0;
    if (ParseWhole(given, n) && given.front() != '+' && given.front() != '-') {
        if (n < static_cast<long long>(ports.size())) return {ports[static_cast<std::size_t>(n)], {}};
        return {std::nullopt, "there is no port number " + std::string(given) + " (" + std::to_string(ports.size()) +
                                  " port" + (ports.size() == 1 ? "" : "s") + " listed)"};
    }
    for (const midi::PortId& p : ports) {
        if (p.name == given) return {p, {}};
    }
    auto lower = [](std::string t) {
        for (char& c : t) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return t;
    };
    const std::string want = lower(std::string(given));
    std::vector<const midi::PortId*> hits;
    for (const midi::PortId& p : ports) {
        if (lower(p.name).find(want) != std::string::npos) hits.push_back(&p);
    }
    if (hits.size() == 1) return {*hits.front(), {}};
    if (hits.empty()) return {std::nullopt, "no port's name holds " + Quoted(given)};
    std::string names;
    for (const midi::PortId* p : hits) names += (names.empty() ? "" : ", ") + Quoted(p->name);
    return {std::nullopt, Quoted(given) + " fits " + std::to_string(hits.size()) + " ports (" + names +
                              "); give more of the name or the number"};
}

std::string PortLines(const midi::PortListing& listing) {
    std::string s;
    for (std::size_t i = 0; i < listing.ports.size(); ++i)
        s += std::to_string(i) + ": " + listing.ports[i].name + " (" + listing.ports[i].api + ")\n";
    return s;
}

namespace {

std::string FailureText(midi::Failure f) {
    switch (f) {
    case midi::Failure::OpenFailed: return "the port could not be opened";
    case midi::Failure::PortVanished: return "the port went away while sending";
    case midi::Failure::SendFailed: return "the port refused a message";
    case midi::Failure::NotResponding: return "the port stopped taking messages";
    case midi::Failure::None: break;
    }
    return "the send failed";
}

// Why no port can be listed: the MIDI module missing, or no back end.
std::string NoBackEndText(const midi::PortListing& listing) {
    if (!listing.moduleProblem.empty()) return "the MIDI module could not be loaded: " + listing.moduleProblem;
    return "no MIDI back end could be reached (no ALSA sequencer, no JACK server)";
}

// Sends the whole setup and waits for the end, then plays the test notes
// for their time, if asked. The sender's watch ends a send that hangs, so
// this always returns.
//
// Once the send begins, Ctrl+C, kill or a closed terminal (SIGINT, SIGTERM,
// SIGHUP) no longer end the tool at once: the request is taken on a thread
// of its own (platform::StopRequests) and the tool ends the way it ends
// anyway: the send is cancelled between whole messages (an edit begun gets
// its LeadOut, so the module does not wait for it), the notes sounding get
// their note-offs and All Notes Off, and the tool exits with 128 + the
// signal's number and one line saying what was left undone.
int Send(const FxSetup& setup, int pauseMs, int testNotesSeconds, const midi::PortChoice& choice,
         const std::string& label, std::ostream& err) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<midi::SendEvent> end;
    int stopSignal = 0;
    midi::MidiSender sender(
        midi::PortOutputFactory(choice),
        [&](const midi::SendEvent& e) {
            std::lock_guard lk(m);
            if (e.kind != midi::SendEvent::Progress) end = e;
            cv.notify_all();
        },
        midi::TimingFor(choice, std::chrono::milliseconds(pauseMs)));
    auto ended = [&](midi::SendEvent::Kind kind) {
        std::lock_guard lk(m);
        return end && end->kind == kind;
    };
    auto fail = [&] {
        std::lock_guard lk(m);
        err << kToolName << ": " << label << ": " << FailureText(end->failure);
        if (!end->detail.empty()) err << " (" << end->detail << ")";
        err << "\n";
        return kExitFileError;
    };
    auto waitIdle = [&] {
        while (!sender.WaitIdle(std::chrono::seconds(1))) {
        }
    };
    if (choice.kind == midi::PortChoice::Virtual) {
        // Others connect to a virtual port themselves; give them the time.
        // It is said to be open only once it is.
        sender.OpenNow();
        if (!sender.WaitIdle(std::chrono::seconds(10))) {
            err << kToolName << ": " << label << ": " << FailureText(midi::Failure::NotResponding) << "\n";
            return kExitFileError;
        }
        if (ended(midi::SendEvent::Failed)) return fail();
        err << kToolName << ": the virtual port \"" << midi::kClientName << ":" << midi::kOutPortName
            << "\" is open; connect to it, then press Enter to send.\n";
        std::string line;
        std::getline(std::cin, line);
    }

    // Nothing has gone out before this point (a signal until here ends the
    // tool at once, as it always did); from here on a signal is a request.
    platform::StopRequests stop([&](int sig) {
        std::lock_guard lk(m);
        stopSignal = sig;
        cv.notify_all();
    });
    auto stopped = [&](const std::string& undone) {
        std::lock_guard lk(m);
        err << kToolName << ": " << label << ": interrupted by " << platform::SignalName(stopSignal) << "; " << undone
            << "\n";
        return platform::StoppedStatus(stopSignal);
    };
    auto stopAsked = [&] {
        std::lock_guard lk(m);
        return stopSignal != 0;
    };

    const std::string kNothingUndone = "the send had ended; nothing was left undone";
    const std::size_t setupCount = midi::WholeSetupUnit(setup).messages.size();
    sender.Post(midi::WholeSetupUnit(setup));
    {
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return end.has_value() || stopSignal != 0; });
    }
    if (stopAsked()) {
        // Cancelled between two messages; the edit begun is closed. (A
        // unit the sender had not taken yet is dropped without a report:
        // hence the wait for idle, not for an event.)
        sender.Cancel();
        waitIdle();
        if (ended(midi::SendEvent::Failed)) return fail();
        if (!ended(midi::SendEvent::Done)) {
            int sent = 0;
            {
                std::lock_guard lk(m);
                sent = end ? end->sent : 0;
            }
            if (sent == 0) return stopped("nothing was sent");
            return stopped("the setup was sent only in part (" + std::to_string(sent) + " of " +
                           std::to_string(setupCount) + " messages, closed with LeadOut)");
        }
        return stopped(testNotesSeconds > 0 ? "the setup was sent; the test notes were not played" : kNothingUndone);
    }
    waitIdle();
    if (ended(midi::SendEvent::Failed)) return fail();
    if (testNotesSeconds > 0 && ended(midi::SendEvent::Done)) {
        sender.PlayTestNotes(midi::TestNoteSettings{});
        const auto begin = std::chrono::steady_clock::now();
        const auto until = begin + std::chrono::seconds(testNotesSeconds);
        {
            std::unique_lock lk(m);
            cv.wait_until(lk, until, [&] { return (end && end->kind == midi::SendEvent::Failed) || stopSignal != 0; });
        }
        const auto played =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin).count();
        // Every note started is ended before the port closes.
        sender.StopTestNotes();
        waitIdle();
        if (ended(midi::SendEvent::Failed)) return fail();
        if (stopAsked())
            return stopped("the setup was sent; the test notes were ended after " + std::to_string(played) + " of " +
                           std::to_string(testNotesSeconds) + " seconds");
    }
    if (ended(midi::SendEvent::Done)) {
        // A signal just as the work ended is still answered as one, so
        // that a script sees it.
        if (stopAsked()) return stopped(kNothingUndone);
        return kExitOk;
    }
    err << kToolName << ": " << label << ": the send failed\n";
    return kExitFileError;
}

// The song written to standard output as it is made. A stream that fails
// takes nothing more.
class StreamSink final : public ByteSink {
public:
    explicit StreamSink(std::ostream& out) : out_(out) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        if (!ok) return;
        out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ok = static_cast<bool>(out_);
    }
    bool ok = true;

private:
    std::ostream& out_;
};

}  // namespace

int RunExportTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = ParseExportArgs(args);
    if (const auto* e = std::get_if<UsageError>(&parsed)) {
        err << kToolName << ": " << e->message << "\n"
            << "Try \"" << kToolName << " --help\" for the options.\n";
        return kExitUsage;
    }
    if (std::holds_alternative<ShowHelp>(parsed)) {
        out << HelpText();
        return out.flush() ? kExitOk : kExitFileError;
    }
    if (std::holds_alternative<ShowVersion>(parsed)) {
        out << VersionText();
        return out.flush() ? kExitOk : kExitFileError;
    }

    const ExportJob& job = std::get<ExportJob>(parsed);
    FxSetup setup = job.setup;
    if (job.fromPath) {
        // Read before anything is written: a file we cannot use stops the
        // run with nothing written.
        const ReadResult read = ReadSetupFile(*job.fromPath);
        if (!read) {
            err << kToolName << ": " << ShownName(*job.fromPath) << ": " << ErrorBoxText(read.error.message) << "\n";
            return kExitFileError;
        }
        setup = StartFrom(read.setup->setup, job);
        if (read.setup->nameChanged && !job.nameGiven)
            err << kToolName << ": " << ShownName(*job.fromPath) << ": " << ErrorBoxText(kNameChangedText) << "\n";
    }
    const ParaList list = ParaRec(setup);

    // The song is read and checked before any file is touched, so that a
    // song that cannot be used stops the run with nothing written; the new
    // song is made only as it goes out.
    FileContents songBytes;
    std::optional<SongWriter> song;
    if (job.intoPath) {
        if (auto error = ReadSongBytes(*job.intoPath, songBytes)) {
            err << kToolName << ": " << ShownName(*job.intoPath) << ": " << ErrorBoxText(error->message) << "\n";
            return kExitFileError;
        }
        song.emplace(songBytes.bytes(), list);
        if (!*song) {
            err << kToolName << ": " << ShownName(*job.intoPath) << ": " << ErrorBoxText(song->error().message) << "\n";
            return kExitFileError;
        }
    }
    // A song named as an output would be lost under a setup file; that takes
    // --force. Files without channel messages (setup files, .prt, .syx, files
    // that are not MIDI) are replaced as always. The song given to --into is
    // looked for by the file itself, whatever the name or link: an output
    // there (--into-copy too) would replace the song, whatever it holds.
    if (!job.force) {
        auto targets = FileOutputs(job);
        targets.emplace_back("--into-copy", &job.intoCopyPath);
        for (const auto& [opt, path] : targets) {
            if (!*path || **path == kStdoutName) continue;
            if (job.intoPath && IsSameFile(*job.intoPath, **path)) {
                err << kToolName << ": " << opt << " " << ShownName(**path) << ": this is the song of --into "
                    << ShownName(*job.intoPath)
                    << " (the same file, by this name or through a link) and would be replaced; "
                    << (path == &job.intoCopyPath ? "leave out --into-copy to write into the song itself, "
                                                  : "name another file, ")
                    << "or give --force to replace it.\n";
                return kExitFileError;
            }
            if (!IsSongFile(**path)) continue;
            err << kToolName << ": " << opt << " " << ShownName(**path)
                << ": this file is a song (a MIDI file with notes or other channel messages) and would be lost; "
                   "write the setup into it with --into, or give --force to replace it.\n";
            return kExitFileError;
        }
    }

    // The outputs in a fixed order; the first failure ends the run. Each
    // goes to its file, or to standard output for "-".
    const std::string* current = nullptr;
    try {
        for (const FileFormat& format : kFileFormats) {
            const std::optional<std::string>& path = OutputPath(job, format.kind);
            if (!path) continue;
            current = &*path;
            if (*path == kStdoutName) {
                const Bytes bytes = FileBytes(format, list);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                if (!out.flush()) {
                    err << kToolName << ": the file could not be written to standard output\n";
                    return kExitFileError;
                }
            } else {
                ExportFile(format, *path, list);
            }
        }
        if (song) {
            const std::string& target = job.intoCopyPath ? *job.intoCopyPath : *job.intoPath;
            current = &target;
            if (target == kStdoutName) {
                StreamSink sink(out);
                song->WriteTo(sink);
                if (!sink.ok || !out.flush()) {
                    err << kToolName << ": the song could not be written to standard output\n";
                    return kExitFileError;
                }
            } else {
                WriteFileSafely(target, [&](ByteSink& sink) { song->WriteTo(sink); });
            }
            if (song->report().NoteTooEarly())
                err << kToolName << ": " << ShownName(*job.intoPath) << ": " << SongEarlyNoteText(song->report())
                    << "\n";
        }
    } catch (const IoError& e) {
        // The same text the editor's error box shows for this failure.
        err << kToolName << ": " << ShownName(*current) << ": " << ErrorBoxText(e.what()) << "\n";
        return kExitFileError;
    } catch (const std::exception& e) {
        err << kToolName << ": " << ShownName(*current) << ": " << e.what() << "\n";
        return kExitFileError;
    }

    if (job.print) {
        for (std::int32_t i = 0; i < list.count; ++i) out << SysExLine(list.msg[static_cast<std::size_t>(i)]) << '\n';
        if (!out.flush()) {
            err << kToolName << ": the messages could not be written to standard output\n";
            return kExitFileError;
        }
    }
    if (job.show) {
        out << ShowText(setup);
        if (!out.flush()) {
            err << kToolName << ": the setup could not be written to standard output\n";
            return kExitFileError;
        }
    }

    // Ports are looked at only when asked: a plain export opens no back end.
    if (job.listPorts || job.sendPort) {
        const midi::PortListing listing = midi::ListOutputPorts();
        if (job.listPorts) {
            out << PortLines(listing);
            if (!out.flush()) return kExitFileError;
            if (listing.reachable.empty()) {
                err << kToolName << ": " << NoBackEndText(listing) << "\n";
                return kExitFileError;
            }
        }
        if (job.sendPort) {
            PortPick pick = PickPort(*job.sendPort, listing);
            if (!pick.port && listing.reachable.empty())
                pick.error = NoBackEndText(listing);
            if (!pick.port) {
                err << kToolName << ": --send " << ShownName(*job.sendPort) << ": " << pick.error << "\n";
                return kExitFileError;
            }
            return Send(setup, job.pauseMs, job.testNotesSeconds, midi::PortChoice::Of(*pick.port),
                        ShownName(pick.port->name), err);
        }
    }
    if (job.virtualPort)
        return Send(setup, job.pauseMs, job.testNotesSeconds, midi::PortChoice::OwnVirtual(), "virtual port", err);
    return kExitOk;
}

}  // namespace vantreo::cli
