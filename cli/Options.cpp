/*
 * Turns the export tool's command line into a job to run, a request for help or the version, or
 * one error sentence to show. One constant table describes the options, and name lookup, value
 * checks, ranges and the wording of errors are driven by its rows, so a new option is mostly a new
 * row. An argument passes from its spelling to its row, its value is checked and stored in the
 * job, and combinations are judged once the whole line has been read. Nothing is printed here;
 * errors travel back as text. The job also notes which settings were typed, so that they can later
 * be laid over a setup read from a file.
 */
#include "cli/Options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>

#include "cli/Messages.h"
#include "midi/Sequence.h"
#include "model/NameRule.h"
#include "platform/Platform.h"

namespace vantreo::cli {
namespace {

// Gives --place the same shape as the word functions of the --fxN rows, so one function pointer in
// the row serves both. The slot is ignored because the placement belongs to FX1 and FX2 together;
// FindOption passes slot 0 for it.
constexpr int PlaceWord(int /*slot*/) { return Place; }

// A row says where its value lands by the one target it fills in: a word of the setup, a flag, a
// path, a number, or, for the name, the language and the questions, by its kind alone. RowIsWhole
// spells out what a row must satisfy. A --fxN row stands for two options. Marks such as {lo} and
// {hi} in the texts are replaced by Filled, so limits are written once and cannot drift from the
// check. FindOption takes the first match, so names must be unique.
constexpr std::array kOptions = {
    // ------------------------------------------------------------ Input
    OptionRow{
        .name = "--from", .arg = "FILE", .value = Value::InFile, .section = Section::Input,
        .path = &ExportJob::fromPath,
        .accepts = "a file name",
        .help = "start from the setup in FILE: a Standard MIDI File, a\n"
                "PRT file or a .syx (told by its content), as the module\n"
                "would hold it after playing the file; the settings\n"
                "below then change it. A file that cannot be read or\n"
                "holds no usable setup stops the run (exit 1).",
    },
    OptionRow{
        .name = "--scan", .arg = "FOLDER", .value = Value::InFile, .section = Section::Input,
        .path = &ExportJob::scanPath,
        .accepts = "a folder name",
        .help = "list the setup of every .mid, .prt and .syx file in\n"
                "FOLDER and its subfolders, as --from reads it: one\n"
                "line each with the file, the name, the FX1 type, the\n"
                "FX2 type and the placement, separated by tabs. Files\n"
                "without a setup are named on standard error with the\n"
                "reason. Takes no other option but --lang; exit 1\n"
                "only when FOLDER itself cannot be read.",
    },
    // --------------------------------------------------------- Settings
    OptionRow{
        .name = "--fxN-type", .arg = "TYPE", .value = Value::ListItem, .section = Section::Settings,
        .word = TypeWord,
        .list = EffectTypes, .what = "effect type",
        .accepts = "a number from {lo} to {hi} or an effect type as listed under --help, e.g. 19, "
                   "\"19:Stereo Chorus 1\" or \"Stereo Chorus 1\"",
        .help = "effect type: {lo}..{hi}, its text \"19:Stereo Chorus 1\",\n"
                "or the part after the colon, \"Stereo Chorus 1\"",
    },
    OptionRow{
        .name = "--fxN-intensity", .arg = "N", .value = Value::Number, .section = Section::Settings,
        .word = AmountWord,
        .accepts = "a whole number from {lo} to {hi}",
        .help = "modulation intensity, {lo}..{hi}",
    },
    OptionRow{
        .name = "--fxN-source", .arg = "SOURCE", .value = Value::ListItem, .section = Section::Settings,
        .word = SourceWord,
        .list = Sources, .what = "modulation source",
        .accepts = "a number from {lo} to {hi} or one of: {list}",
        .help = "modulation source: {lo}..{hi} or its text, e.g. \"VDA EG\"",
    },
    OptionRow{
        .name = "--fxN-balance1", .arg = "N", .value = Value::Number, .section = Section::Settings,
        .word = Efct1Word,
        .accepts = "a whole number from {lo} to {hi}",
        .help = "balance 1 (dry:effect), {lo} = all dry .. {hi} = all effect",
    },
    OptionRow{
        .name = "--fxN-balance2", .arg = "N", .value = Value::Number, .section = Section::Settings,
        .word = Efct2Word,
        .accepts = "a whole number from {lo} to {hi}",
        .help = "balance 2 (dry:effect), {lo}..{hi}",
    },
    OptionRow{
        .name = "--place", .arg = "PLACE", .value = Value::ListItem, .section = Section::Settings,
        .word = PlaceWord,
        .list = Placements, .what = "placement",
        .accepts = "a number from {lo} to {hi} or one of: {list}",
        .help = "placement of FX1 and FX2: {lo}..{hi} or its text, e.g. Parallel3",
    },
    OptionRow{
        .name = "--name", .arg = "NAME", .value = Value::Name, .section = Section::Settings,
        .range = {0, static_cast<int>(kFxNameMax)},
        .accepts = "a name of at most {hi} CP932 bytes, typed in UTF-8 (a Japanese character takes 2 bytes)",
        .help = "the setup's name, typed in UTF-8; at most {hi} bytes in\n"
                "CP932, where a Japanese character takes 2. A shorter\n"
                "name is padded with spaces; \"\" gives an empty name.",
    },
    // ----------------------------------------------------------- Output
    OptionRow{
        .name = "--smf", .arg = "FILE", .value = Value::OutFile, .section = Section::Output,
        .path = &ExportJob::smfPath,
        .accepts = "a file name",
        .help = "write a Standard MIDI File (422 bytes)",
    },
    OptionRow{
        .name = "--prt", .arg = "FILE", .value = Value::OutFile, .section = Section::Output,
        .path = &ExportJob::prtPath,
        .accepts = "a file name",
        .help = "write a PRT file (760 bytes)",
    },
    OptionRow{
        .name = "--syx", .arg = "FILE", .value = Value::OutFile, .section = Section::Output,
        .path = &ExportJob::syxPath,
        .accepts = "a file name",
        .help = "write the messages of the SMF as a raw system-exclusive\n"
                "file (328 bytes)",
    },
    OptionRow{
        .name = "--into", .arg = "SONG", .value = Value::Song, .section = Section::Output,
        .path = &ExportJob::intoPath,
        .accepts = "the name of a Standard MIDI File (format 0 or 1)",
        .help = "write the setup into SONG, a Standard MIDI File\n"
                "(format 0 or 1) made by a sequencer: every effect\n"
                "message of the module in it (both families and the\n"
                "name, with their LeadIn2 and LeadOut) is taken out,\n"
                "wherever it is, and LeadIn2, the 30 messages and\n"
                "LeadOut go in at the start of the first track that\n"
                "plays on a channel, after the song's own resets and\n"
                "spaced as in --smf. Every other event keeps its time,\n"
                "order and bytes; every other chunk stays. A song the\n"
                "reader refuses is left as it was (exit 1). If the\n"
                "first note comes before the setup is through, a\n"
                "warning says so and the song is written as it is.",
    },
    OptionRow{
        .name = "--into-copy", .arg = "FILE", .value = Value::OutFile, .section = Section::Output,
        .path = &ExportJob::intoCopyPath,
        .accepts = "a file name",
        .help = "with --into: write the result to FILE, not over SONG",
    },
    OptionRow{
        .name = "--force", .section = Section::Output,
        .flag = &ExportJob::force,
        .help = "replace a song named by --smf, --prt, --syx or\n"
                "--into-copy; without it such a song (a MIDI file with\n"
                "channel messages) stops the run (exit 1)",
    },
    OptionRow{
        .name = "--print", .section = Section::Output,
        .flag = &ExportJob::print,
        .help = "print the 30 messages as sent, one per line, in\n"
                "uppercase hex: F0 42 30 42 08 00 00 52 00 F7",
    },
    OptionRow{
        .name = "--show", .section = Section::Output,
        .flag = &ExportJob::show,
        .help = "print the setup in readable form, e.g. to look into a\n"
                "file: --from song.mid --show",
    },
    // ------------------------------------------------------ MIDI output
    OptionRow{
        .name = "--list-ports", .section = Section::Midi,
        .flag = &ExportJob::listPorts,
        .help = "print the MIDI output ports, then the input ports\n"
                "(marked [input]), one a line, with numbers",
    },
    OptionRow{
        .name = "--send", .arg = "PORT", .value = Value::Port, .section = Section::Midi,
        .path = &ExportJob::sendPort,
        .accepts = "a port's number or name from --list-ports, or a part of exactly one name",
        .help = "send the setup to PORT: its number or name as listed,\n"
                "or a part of exactly one name",
    },
    OptionRow{
        .name = "--virtual-port", .section = Section::Midi,
        .flag = &ExportJob::virtualPort,
        .help = "open a virtual output port \"Vantreo:out\" instead, and\n"
                "send once Enter is pressed (connect to it first)",
    },
    OptionRow{
        .name = "--pause", .arg = "MS", .value = Value::Number, .section = Section::Midi,
        .number = &ExportJob::pauseMs,
        .range = {0, midi::kMaxPauseMs},
        .accepts = "the milliseconds between two messages, {lo} to {hi} (the default {default} is the files' "
                   "spacing at 120 BPM)",
        .help = "milliseconds between two messages, {lo}..{hi}; default\n"
                "{default}, the files' spacing at 120 BPM",
    },
    OptionRow{
        .name = "--test-notes", .arg = "SECONDS", .value = Value::Number, .section = Section::Midi,
        .number = &ExportJob::testNotesSeconds,
        .range = {1, kMaxTestNotesSeconds},
        .accepts = "the seconds to play the test notes after the setup, a whole number from {lo} to {hi}",
        .help = "after the setup, play the test phrase (a C major\n"
                "chord on channel 1, velocity 100, every 2 seconds)\n"
                "for SECONDS, {lo}..{hi}, then end every note",
    },
    // ------------------------------------------------------- MIDI input
    OptionRow{
        .name = "--listen", .arg = "PORT", .value = Value::Port, .section = Section::MidiInput,
        .path = &ExportJob::listenPort,
        .accepts = "an input port's number or name from --list-ports, or a part of exactly one name",
        .help = "listen to the input PORT (its number or name as\n"
                "listed under [input], or a part of exactly one name)\n"
                "and print each setting that an arriving effect\n"
                "message changes, one line each as --show writes it,\n"
                "until Ctrl+C (exit 0)",
    },
    OptionRow{
        .name = "--seconds", .arg = "N", .value = Value::Number, .section = Section::MidiInput,
        .number = &ExportJob::listenSeconds,
        .range = {1, kMaxListenSeconds},
        .accepts = "the seconds to listen, a whole number from {lo} to {hi}",
        .help = "with --listen: stop after N seconds, {lo}..{hi}",
    },
    // ------------------------------------------------------- Messages
    OptionRow{
        .name = "--lang", .arg = "LANG", .value = Value::Language, .section = Section::Info,
        .accepts = "ja (Japanese) or en (English)",
        .help = "the language of what is said of a file: why it cannot\n"
                "be read, written or used, and the warning of --into;\n"
                "ja for Japanese (the default) or en for English.\n"
                "Without it, the environment variable VANTREO_LANG\n"
                "(ja or en) chooses. The tool's other lines are English.",
    },
    // ------------------------------------------------------- Questions
    OptionRow{
        .name = "--help", .alias = "-h",  // as most tools take it
        .answer = Answer::Help,
        .help = "show this text and exit",
    },
    OptionRow{
        .name = "--version",
        .answer = Answer::Version,
        .help = "show the version and exit",
    },
};


// The "N" in "--fxN-...", and what it stands for: FX1 and FX2.
constexpr std::string_view kSlotMark = "fxN";
// Slots count from 0 while the typed digit counts from 1. The digit is a single character, so the
// lookup as written could not go past 9 slots.
constexpr int kSlotCount = 2;

// The row of a typed name ("--fx2-type" is the row "--fxN-type" for slot 1).
struct Found {
    // Points into the constant table, so it stays valid for the whole run; null means that no row
    // has the typed name.
    const OptionRow* row = nullptr;
    // Stays 0 for rows without a digit in their name, whose word function, if they have one, must
    // not depend on it.
    int slot = 0;
};

// Plain names must match exactly, case included. A name with the slot mark is compared in two
// pieces around the digit, so that one row answers to both --fx1-... and --fx2-....
Found FindOption(std::string_view name) {
    for (const OptionRow& row : kOptions) {
        const std::size_t mark = row.name.find(kSlotMark);
        if (mark == std::string_view::npos) {
            if (row.name == name) return {&row, 0};
            continue;
        }
        // For "--fxN-type" the mark is found at 2, so n is 2 + 3 - 1 = 4, the place of the N. In a
        // typed "--fx2-type" the character there is '2', which gives slot 1.
        const std::size_t n = mark + kSlotMark.size() - 1;  // where the digit goes
        // The lengths are compared first; that makes name[n] below a valid index and rules out
        // two-digit numbers such as "--fx12-type".
        if (name.size() != row.name.size() || name.substr(0, n) != row.name.substr(0, n) ||
            name.substr(n + 1) != row.name.substr(n + 1))
            continue;
        // "--fx0-type" gives -1, "--fx3-type" gives 2 and a literally typed "--fxN-type" gives 29.
        // All fall outside 0..1, so the search goes on, finds nothing and the name is reported as
        // unknown.
        const int slot = name[n] - '1';
        if (slot >= 0 && slot < kSlotCount) return {&row, slot};
    }
    return {};
}

// The option another spelling stands for ("-h" is "--help"), or the argument.
std::string Spelled(const std::string& arg) {
    for (const OptionRow& row : kOptions) {
        // The test for an empty alias matters: rows without one hold an empty text, and an empty
        // argument would otherwise match the first of them and turn into "--from". The whole
        // argument must equal the alias, so "-h=1" is not translated.
        if (!row.alias.empty() && row.alias == arg) return std::string(row.name);
    }
    return arg;
}

// Puts ", " between the entries and none at the ends, so an empty list gives an empty text. It is
// what replaces {list} in a row's texts.
template <typename List>
std::string JoinList(const List& list) {
    std::string s;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) s += ", ";
        s += list[i];
    }
    return s;
}

// Texts are matched ignoring the case of A-Z; the lists are all ASCII.
bool SameText(std::string_view a, std::string_view b) {
    // Done by hand rather than with the C library's tolower, so the result does not depend on the
    // locale and bytes outside A-Z, such as those of UTF-8 text, compare unchanged. "vda eg" thus
    // matches "VDA EG".
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The size test must come first: this form of std::equal reads as many characters of b as a
    // has, and would run past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// The part of a list text after "NN:" (only the effect types have one).
std::string_view Title(std::string_view text) {
    // "19:Stereo Chorus 1" gives "Stereo Chorus 1". A text without a colon comes back whole, so
    // Apply can try both forms on any list without asking which kind it is.
    const auto colon = text.find(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// Puts a number into the word or the field the option sets.
void SetNumber(const OptionRow& row, int slot, long long n, ExportJob& job) {
    // A row with a word function writes into the setup, any other into the plain number field, so
    // a row that reaches this point must have one of the two. The caller has checked the range
    // already, which is what keeps the narrowing casts from changing the value.
    if (row.word != nullptr)
        job.setup.cfg[static_cast<std::size_t>(row.word(slot))] = static_cast<std::int16_t>(n);
    else
        job.*row.number = static_cast<int>(n);
}

// Applies one option's value to the job, or says what is wrong with it.
std::optional<std::string> Apply(const OptionRow& row, int slot, const std::string& opt, std::string_view value,
                                 ExportJob& job) {
    // Builds the sentence all value errors share: the option as typed, the fault, then what the
    // row accepts with its limits filled in. "--seconds 0" gives: --seconds: "0" is out of range;
    // it takes the seconds to listen, a whole number from 1 to the row's maximum.
    auto problem = [&](const std::string& what) -> std::string {
        return opt + ": " + what + "; it takes " + Accepts(row, slot) + ".";
    };
    long long n = 0;
    // Tried for every kind of value, but only numbers and list items look at the result. n stays 0
    // when the text is no number, so inRange has to include numeric; otherwise "abc" would pass as
    // 0 wherever 0 is allowed.
    const bool numeric = ParseWhole(value, n);
    const ValueRange range = RangeOf(row, slot);
    const bool inRange = numeric && n >= range.lo && n <= range.hi;

    switch (row.value) {
    case Value::Number:
        if (!numeric) return problem(Quoted(value) + " is not a whole number");
        if (!inRange) return problem(Quoted(value) + " is out of range");
        SetNumber(row, slot, n, job);
        return std::nullopt;
    case Value::ListItem:
        // A value out of the list, given as its position or its text.
        if (numeric) {
            // Text that reads as a number is settled here and is not compared with the list, so an
            // out-of-range number is reported as such and not as an unknown item.
            if (!inRange) return problem(Quoted(value) + " is out of range");
            SetNumber(row, slot, n, job);
            return std::nullopt;
        }
        // The position in the list, counted from 0, is the number that gets stored: a match on the
        // fourth entry stores 3, just as typing 3 would. The order of a list is therefore part of
        // its meaning; reordering it changes what the texts set.
        for (std::size_t i = 0; i < row.list.size(); ++i) {
            if (SameText(value, row.list[i]) || SameText(value, Title(row.list[i]))) {
                SetNumber(row, slot, static_cast<long long>(i), job);
                return std::nullopt;
            }
        }
        return problem("unknown " + std::string(row.what) + " " + Quoted(value));
    case Value::Name: {
        // The same rule as the editor's name field (model/NameRule.h).
        const NameCheck c = CheckName(value);
        // Each fault gets its own sentence and returns; only a name without fault leaves the
        // switch and is stored. The job is untouched when the name is refused.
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
            // Room enough for any 32-bit value: "U+", up to 8 hex digits and the closing zero take
            // 11 characters. The code is padded to 4 digits, so E9 shows as U+00E9, while a longer
            // one such as 1F600 keeps its 5.
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.badCode));
            return problem("the character " + Quoted(c.badChar) + " (" + code +
                           ") has no code in CP932, the module's character set");
        }
        case NameFault::TooLong:
            // The count shown is that of the converted bytes, which is what the limit applies to,
            // and not that of the UTF-8 bytes typed.
            return problem(Quoted(value) + " takes " + std::to_string(c.cp932.size()) + " bytes in CP932");
        }
        // What is kept is the CP932 form, not the text as typed.
        job.setup.name = c.cp932;
        return std::nullopt;
    }
    case Value::Song:
        if (value.empty()) return problem("the file name is empty");
        if (value == kStdoutName) return problem("the song is read from a file, not from standard input");
        break;
    case Value::OutFile:
        if (value.empty()) return problem("the file name is empty");
        // "-" is standard output, which only one output can have.
        if (value == kStdoutName) {
            // With "--smf - --prt -" the second option is refused and the message names --smf as
            // the holder. RefusedCombination later uses the same field to keep --print, --show,
            // --list-ports and --listen off a standard output that carries a file.
            if (!job.stdoutTakenBy.empty())
                return opt + ": standard output (-) is already taken by " + job.stdoutTakenBy +
                       "; only one output may go there.";
            job.stdoutTakenBy = opt;
        }
        break;
    case Value::InFile:
        if (value.empty()) return problem("the file name is empty");
        break;
    case Value::Port:
        if (value.empty()) return problem("the port is empty");
        break;
    case Value::Language:
        // Stored as a language and returned at once, because this row has no path for the shared
        // assignment after the switch.
        if (const std::optional<Language> language = LanguageFromCode(value)) {
            job.language = *language;
            return std::nullopt;
        }
        return problem("unknown language " + Quoted(value));
    // ParseExportArgs deals with options that take no value before calling this function. The
    // return keeps such a row away from the assignment below, where its path member would be null.
    case Value::None:
        return std::nullopt;
    }
    // Reached only by the kinds that break out of the switch: songs, output files, input files and
    // ports. Their rows must therefore have a path. The text is copied, so the job does not depend
    // on the argument list afterwards.
    job.*row.path = std::string(value);
    return std::nullopt;
}

// Whether the argument after an option is the next option rather than its
// value: "--smf" after "--name" is the user forgetting the name. Anything
// that looks like a number, however many minus signs it has ("-5", "--5"),
// is a value, and is then checked as one.
bool LooksLikeOption(std::string_view arg) {
    // Only a double minus counts, so "-" for standard output, "-5" and even "-h" are taken as
    // values when they follow an option that needs one.
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) return false;
    // Looks at the first character after all leading signs. "--5" finds '5' and "--.5" finds '.',
    // so both are values, which ParseWhole then refuses; "--smf" finds 's' and is an option. A run
    // of signs alone, such as "--", also counts as an option.
    const std::size_t first = arg.find_first_not_of("-+");
    return first == std::string_view::npos || !((arg[first] >= '0' && arg[first] <= '9') || arg[first] == '.');
}

// Whether two names reach the same file: "o.mid", "./o.mid" and a link to
// it all do. The files need not exist yet.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    // Made absolute first, because weakly_canonical resolves only the part of a path that exists:
    // a relative name whose file is not there yet could stay relative and differ from the full
    // path to the same place.
    const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(platform::PathFromUtf8(a), ea), ea);
    const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(platform::PathFromUtf8(b), eb), eb);
    // When a path cannot be resolved, the names as typed are compared, so identical texts are
    // still caught.
    if (ea || eb) return a == b;
    return ca == cb;
}

// What a job cannot do, whatever each option said on its own; nothing if
// it can run.
std::optional<std::string> RefusedCombination(const ExportJob& job, const std::set<std::string>& seen) {
    // --lang says in which language the files' reasons are given.
    if (job.scanPath && seen.size() > 1 + seen.count("--lang"))
        return "--scan lists the setups of a folder and takes no other option.";
    // Leaves before the checks below, since a scan names no output and would otherwise be refused
    // as having nothing to do.
    if (job.scanPath) return std::nullopt;
    if (job.intoCopyPath && !job.intoPath)
        return "--into-copy is where --into writes the song; give it with --into SONG.";
    // Settings, --from and --force alone are not enough: they shape or permit a result but produce
    // none.
    if (!job.smfPath && !job.prtPath && !job.syxPath && !job.intoPath && !job.print && !job.show && !job.listPorts &&
        !job.sendPort && !job.virtualPort && !job.listenPort)
        return "nothing to do: give --smf FILE, --prt FILE, --syx FILE, --into SONG, --print and/or --show "
               "(or --list-ports, --send PORT, --virtual-port, --listen PORT).";
    if (job.sendPort && job.virtualPort) return "--send and --virtual-port both say where to send; give one of them.";
#ifdef _WIN32
    if (job.virtualPort)
        return "--virtual-port: Windows has no virtual MIDI ports; send to a port of the list instead "
               "(--list-ports, then --send PORT).";
#endif
    // Asks for the typed name rather than the job's field, because the field holds its default of
    // a pause even when the option was not given. The two checks that follow work in the same way.
    if (seen.count("--pause") && !job.sendPort && !job.virtualPort)
        return "--pause is the pause of a send; give it with --send PORT or --virtual-port.";
    if (seen.count("--test-notes") && !job.sendPort && !job.virtualPort)
        return "--test-notes plays through the port of a send; give it with --send PORT or --virtual-port.";
    if (seen.count("--seconds") && !job.listenPort)
        return "--seconds is how long --listen listens; give it with --listen PORT.";
    if (job.listenPort && (job.sendPort || job.virtualPort))
        return std::string("--listen and ") + (job.sendPort ? "--send" : "--virtual-port") +
               ": give one of them; --listen only listens.";
    // The conflicting option is named in a fixed order, so with both --print and --show given the
    // message speaks of --print only.
    if (job.listenPort && (job.listPorts || job.print || job.show || !job.stdoutTakenBy.empty()))
        return "--listen and " +
               (job.listPorts ? std::string("--list-ports")
                : job.print   ? std::string("--print")
                : job.show    ? std::string("--show")
                              : job.stdoutTakenBy) +
               " - both write to standard output; only one output may go there.";
    if (job.listPorts && !job.stdoutTakenBy.empty())
        return "--list-ports and " + job.stdoutTakenBy +
               " - both write to standard output; only one output may go there.";
    // --print and --show may go together, as both are text for a reader; what they may not join is
    // a file's bytes on the same stream.
    if ((job.print || job.show) && !job.stdoutTakenBy.empty())
        return std::string(job.print ? "--print" : "--show") + " and " + job.stdoutTakenBy +
               " - both write to standard output; only one output may go there.";
    // Two outputs into one file would leave only the last of them there.
    const std::optional<std::string>& songOut = job.intoCopyPath ? job.intoCopyPath : job.intoPath;
    // The entries point at the job's own optionals and are added whether or not the option was
    // given; empty ones are skipped in the comparison. With --into-copy the copy stands in for the
    // song, as it is then the file written to.
    auto outputs = FileOutputs(job);
    outputs.emplace_back(job.intoCopyPath ? "--into-copy" : "--into", &songOut);
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            const auto& pa = *outputs[a].second;
            const auto& pb = *outputs[b].second;
            // "-" is left out because Apply has already limited it to one output, and it is no
            // file name to resolve. Each pair is compared once, b starting after a, so an output
            // is not compared with itself.
            if (pa && pb && *pa != kStdoutName && SameFile(*pa, *pb))
                return outputs[a].first + " and " + outputs[b].first + " name the same file " + Quoted(*pa) +
                       "; give two different files.";
        }
    }
    return std::nullopt;
}

}  // namespace

// The span refers to the constant table itself, so it may be kept for as long as the program runs.
std::span<const OptionRow> OptionRows() { return kOptions; }

// Checks the consistency that the rest of the code takes for granted when it follows a row's
// member pointers and fills its texts. It looks at the row alone and needs no job.
bool RowIsWhole(const OptionRow& row) {
    const int sets = (row.word ? 1 : 0) + (row.flag ? 1 : 0) + (row.path ? 1 : 0) + (row.number ? 1 : 0) +
                     (row.value == Value::Name ? 1 : 0) + (row.value == Value::Language ? 1 : 0) +
                     (row.answer != Answer::None ? 1 : 0);
    // Exactly one target: with none the option would have no effect, and with two, one would be
    // ignored, as SetNumber prefers the word to the number.
    if (sets != 1 || row.help.empty()) return false;
    // An option has a value kind, an argument name for the help and an "accepts" text together, or
    // none of the three.
    if ((row.value == Value::None) != row.arg.empty() || (row.value == Value::None) != row.accepts.empty())
        return false;
    // A list and the word for its items ("effect type", "placement") belong to list options only,
    // and both must be there, since the error for an unknown item is built from them.
    if ((row.value == Value::ListItem) != !row.list.empty() || row.list.empty() != row.what.empty()) return false;
    for (const std::string_view text : {row.accepts, row.help}) {
        for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
            const std::size_t close = text.find('}', open);
            if (close == std::string_view::npos) return false;
            const std::string_view key = text.substr(open + 1, close - open - 1);
            const bool ranged = row.word || row.number || row.value == Value::Name;
            // Each mark must have something to stand for. {default} needs a number field because
            // Filled reads the default through that member pointer, and {lo} and {hi} need a
            // range. A misspelt mark fails here, whereas Filled would drop it from the text
            // without a word.
            if (!((key == "lo" || key == "hi") ? ranged
                  : key == "list"              ? !row.list.empty()
                  : key == "default"           ? row.number != nullptr
                                               : false))
                return false;
        }
    }
    return true;
}

// Setup words take their limits from the model, per slot, and other rows from the table. Apply and
// Filled both ask here, so the range that is checked is also the range that is shown.
ValueRange RangeOf(const OptionRow& row, int slot) {
    return row.word != nullptr ? WordRange(row.word(slot)) : row.range;
}

std::string Filled(std::string_view text, const OptionRow& row, int slot) {
    const ValueRange range = RangeOf(row, slot);
    std::string s;
    std::size_t at = 0;
    // Copies the text up to each mark, then the replacement, and goes on behind the closing brace.
    // The search runs over the row's text and not over the result, so a brace inside a replacement
    // is not taken for a mark. For --seconds, "{lo}..{hi}" becomes "1..", followed by the maximum.
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', at)) {
        const std::size_t close = text.find('}', open);  // there is one (RowIsWhole)
        s += text.substr(at, open - at);
        const std::string_view key = text.substr(open + 1, close - open - 1);
        if (key == "lo") s += std::to_string(range.lo);
        if (key == "hi") s += std::to_string(range.hi);
        if (key == "list") s += JoinList(row.list);
        // Read from a fresh job, so the text shows the built-in default and not a value typed in
        // this run.
        if (key == "default") s += std::to_string(ExportJob{}.*row.number);
        at = close + 1;
    }
    s += text.substr(at);
    return s;
}

std::string Accepts(const OptionRow& row, int slot) { return Filled(row.accepts, row, slot); }

// Accepts one optional sign and then digits only: "+5" is 5 and "007" is 7, while "", "-", "--5",
// "5 " and "1.5" are refused. v is written only on success, so the caller's value survives a
// refusal.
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
    // A number too large for the type is still a number, so that the user reads "out of range" and
    // not "not a whole number". from_chars leaves magnitude at 0 in that case, so without this
    // line twenty-five nines would count as 0. The cap of a billion also keeps the negation and
    // later casts to int within bounds.
    if (ec == std::errc::result_out_of_range || magnitude > 1'000'000'000ULL) magnitude = 1'000'000'000ULL;
    v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

// Returns a reference into the job, so the job must outlive it. The optional is empty when that
// output was not asked for.
const std::optional<std::string>& OutputPath(const ExportJob& job, FileKind kind) {
    switch (kind) {
    case FileKind::Prt: return job.prtPath;
    case FileKind::Syx: return job.syxPath;
    case FileKind::Smf: break;
    }
    return job.smfPath;
}

// Pairs each file format's option name with a pointer to its path in the job, in the order of the
// format table. Pointers are used so that nothing is copied; the list must not outlive the job or
// be built from a temporary one.
std::vector<std::pair<std::string, const std::optional<std::string>*>> FileOutputs(const ExportJob& job) {
    std::vector<std::pair<std::string, const std::optional<std::string>*>> outputs;
    for (const FileFormat& format : kFileFormats)
        outputs.emplace_back(std::string("--") + format.name, &OutputPath(job, format.kind));
    return outputs;
}

// Stops at the first fault, and help or version likewise ends the reading at once: "--help
// --bogus" shows the help, while "--bogus --help" is an error. A job is returned only if every
// option and then the combination was accepted.
ParsedArgs ParseExportArgs(std::span<const std::string> args) {
    ExportJob job;
    std::set<std::string> seen;  // the options given, by the name typed

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = Spelled(args[i]);
        // "-h" has become "--help" by now, so whatever lacks two minus signs and a letter is no
        // option of the table. "-x" and "--" are called unknown options; "song.mid", "-" and an
        // empty argument are called unexpected.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (!arg.empty() && arg[0] == '-' && arg != "-")
                return UsageError{"unknown option " + Quoted(arg) + "; the options are listed under --help."};
            return UsageError{"unexpected argument " + Quoted(arg) +
                              "; every setting is an option (e.g. --fx1-type 19) and the file names follow "
                              "--from, --smf, --prt, --syx, --into or --into-copy."};
        }
        // Only the first '=' divides, so "--name=a=b" sets the name "a=b". Without one, find gives
        // npos and substr returns the whole argument.
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const auto [row, slot] = FindOption(name);
        if (row == nullptr)
            return UsageError{"unknown option " + Quoted(name) + "; the options are listed under --help."};
        // Noted by the name with its digit, so --fx1-type and --fx2-type do not clash.
        // RefusedCombination reads the same set afterwards.
        if (!seen.insert(name).second)
            return UsageError{name + " is given more than once; give each option at most once."};

        if (row->value == Value::None) {
            if (eq != std::string::npos) return UsageError{name + " takes no value (got " + Quoted(arg) + ")."};
            if (row->answer == Answer::Help) return ShowHelp{};
            if (row->answer == Answer::Version) return ShowVersion{};
            job.*row->flag = true;
            continue;
        }

        std::string_view value;
        if (eq != std::string::npos) {
            // A value joined by '=' is taken as it is, without the test for a forgotten value;
            // "--name=--smf" is the way to give a name that looks like an option.
            value = std::string_view(arg).substr(eq + 1);
        } else if (i + 1 < args.size() && !LooksLikeOption(args[i + 1])) {
            // Steps over the value, so that the loop does not read it again as an option. An empty
            // argument counts as a value, which lets --name "" clear the name.
            value = args[++i];
        } else {
            return UsageError{name + " needs a value: " + Accepts(*row, slot) + "."};
        }
        if (auto problem = Apply(*row, slot, name, value, job)) return UsageError{*problem};
        // Marked only after the value was accepted, with the same index that SetNumber used, so
        // given[k] always speaks of cfg[k].
        if (row->word != nullptr) job.given[static_cast<std::size_t>(row->word(slot))] = true;
        if (row->value == Value::Name) job.nameGiven = true;
    }

    // Has to wait for the end of the line because options may come in any order: --into-copy may
    // stand before the --into it depends on.
    if (auto refused = RefusedCombination(job, seen)) return UsageError{*refused};
    return job;
}

// Lays the typed settings over the setup read from a file and leaves both inputs unchanged. The
// marks in the job decide, not the values: a word the user set to 0 replaces a 19 from the file,
// while an untouched word keeps the 19.
FxSetup StartFrom(const FxSetup& fromFile, const ExportJob& job) {
    FxSetup s = fromFile;
    for (std::size_t k = 0; k < s.cfg.size(); ++k) {
        if (job.given[k]) s.cfg[k] = job.setup.cfg[k];
    }
    // Needs its own mark because an empty name is a valid choice: --name "" must replace the
    // file's name, which an emptiness test would miss.
    if (job.nameGiven) s.name = job.setup.name;
    return s;
}

}  // namespace vantreo::cli
