// The export tool's options, one row each: its name, the value that follows
// it, what it sets in the job, what it accepts and its lines under --help.
// The parser, the error messages and the help text all read this one table,
// and the numbers in their texts come from the model: a word's range from
// WordRange (the same the window's controls and the reader use), the others
// from the row itself.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/ExportTool.h"
#include "formats/FileFormats.h"
#include "model/FxCfg.h"
#include "model/ValueLists.h"

namespace vantreo::cli {

// What follows an option on the command line.
enum class Value {
    None,      // nothing: a switch (--print), or a question answered at once (--help)
    Number,    // a whole number in the option's range
    ListItem,  // a number in the range, or a text of the option's list
    Name,      // the setup's name, typed in UTF-8
    OutFile,   // a file to write, or "-" for standard output
    InFile,    // a file to read the setup from
    Song,      // the song to write the setup into (read, so never "-")
    Port,      // a port of --list-ports
    Language,  // a language code of model/Text.h: "ja" or "en"
};

// Where --help lists an option.
enum class Section { Input, Settings, Output, Midi, MidiInput, Info };

// What a question answers instead of a run.
enum class Answer { None, Help, Version };

struct OptionRow {
    // "--place". A name with "fxN" stands for two options, "fx1" for FX1
    // (slot 0) and "fx2" for FX2 (slot 1), listed once under --help.
    std::string_view name{};
    std::string_view alias{};  // another spelling: "-h"
    std::string_view arg{};    // what --help calls the value: "FILE"
    Value value = Value::None;
    Section section = Section::Info;

    // What it sets: one of these (the name has Value::Name, the language
    // Value::Language; a question, answer).
    int (*word)(int slot) = nullptr;                       // a word of the setup
    bool ExportJob::*flag = nullptr;                       // a switch of the job
    std::optional<std::string> ExportJob::*path = nullptr;  // a file or a port
    int ExportJob::*number = nullptr;                      // a number of the job
    Answer answer = Answer::None;

    // The values it takes, where no word of the setup says: a number's, or
    // the most bytes of the name.
    ValueRange range{};
    // A list value's texts, and what they are: "unknown effect type".
    std::span<const std::string_view> list{};
    std::string_view what{};

    // What it takes, for its error messages ("...; it takes " + accepts),
    // and its lines under --help, broken where they break there. In both,
    // {lo} and {hi} are the ends of its range, {list} the texts of its list
    // and {default} the job's value when the option is not given.
    std::string_view accepts{};
    std::string_view help{};
};

// Every option, in the order of --help.
std::span<const OptionRow> OptionRows();

// Whether the row says what it does (exactly one of: a word, a flag, a path,
// a number, the name, the language, an answer) and its texts use only the
// placeholders it can fill. Every row of the table is; tests/cli/HelpTest.cpp holds them to it
// (a static_assert cannot: with UBSan, GCC does not take a function's address
// for a constant).
bool RowIsWhole(const OptionRow& row);

// The range an option takes for a slot (0 for FX1, 1 for FX2).
ValueRange RangeOf(const OptionRow& row, int slot);

// A text of the row (accepts or help) with its numbers and list filled in.
std::string Filled(std::string_view text, const OptionRow& row, int slot);

// What an option accepts, filled in, for its error messages.
std::string Accepts(const OptionRow& row, int slot);

// A whole decimal number with an optional sign. False for anything else
// ("1.5", " 3", "", "0x10"). Numbers too large for long long count as
// numbers and come back clamped, so that they are reported as out of range.
bool ParseWhole(std::string_view s, long long& v);

// The file the job writes for a kind of file, if any (--smf, --prt, --syx).
const std::optional<std::string>& OutputPath(const ExportJob& job, FileKind kind);

// The file outputs of the three formats, each with its option, in the order
// they are written.
std::vector<std::pair<std::string, const std::optional<std::string>*>> FileOutputs(const ExportJob& job);

}  // namespace vantreo::cli
