// --help and --version. The options' lines come from their rows
// (cli/Options.cpp), with the ranges the model gives; the rest is here.
#include <algorithm>
#include <sstream>
#include <vector>

#include "cli/ExportTool.h"
#include "cli/Options.h"
#include "model/ValueLists.h"

#ifndef VANTREO_VERSION
#error "VANTREO_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace vantreo::cli {
namespace {

// Where an option's text starts, after "  --name VALUE" and two spaces.
constexpr std::size_t kHelpColumn = 24;

constexpr const char* kIntro = R"(
Writes an effect setup of the KORG NS5R as a Standard MIDI File (--smf), as a
PRT file of RCM98 ver2.0 (--prt) or as a SysEx file (--syx), writes it into a
song (--into), sends it over MIDI (--send), and/or prints its 30 parameter
messages as hex lines (--print). The setup starts from the factory state (FX1
01:Hall, FX2 19:Stereo Chorus 1, Parallel3, all balances 0, name "Rev/Cho"),
or from the setup in a file (--from); each option changes one setting.
)";

// The options' sections in their order, each with the text before and after
// its options.
struct SectionText {
    Section section;
    const char* heading;
    const char* after;
};
constexpr SectionText kSections[] = {
    {Section::Input, "\nInput:\n", ""},
    {Section::Settings, "\nSettings (N is 1 for FX1, 2 for FX2):\n", ""},
    {Section::Output, "\nOutput (at least one is needed):\n",
     "  A FILE of \"-\" is standard output; only one output may go there.\n"},
    {Section::Midi,
     "\nMIDI output (sends LeadIn2, the 30 messages and LeadOut, as in the PRT file,\n"
     "after the files and --print):\n",
     ""},
    {Section::MidiInput, "\nMIDI input:\n", ""},
    {Section::Info, "\n", ""},
};

constexpr const char* kClosing = R"(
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

// "  --fxN-type TYPE       effect type: ...", the text's further lines
// under its first.
std::string OptionLines(const OptionRow& row) {
    // Appended piece by piece: GCC 12 at -O3 takes `"  " + std::string(...)`
    // here for an overlapping copy of a huge size (-Wrestrict).
    std::string label = "  ";
    label += row.name;
    if (!row.alias.empty()) {
        label += ", ";
        label += row.alias;
    }
    if (!row.arg.empty()) {
        label += ' ';
        label += row.arg;
    }
    label.resize(std::max(label.size() + 2, kHelpColumn), ' ');

    std::string s;
    // A "--fxN-" option is listed once, with FX1's numbers (FX2's are the
    // same; tests/cli/HelpTest.cpp holds both to the help).
    std::istringstream text(Filled(row.help, row, 0));
    for (std::string line; std::getline(text, line);)
        s += (s.empty() ? label : std::string(kHelpColumn, ' ')) + line + "\n";
    return s;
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

std::string VersionText() { return std::string(kToolName) + " " + VANTREO_VERSION + "\n"; }

std::string HelpText() {
    std::ostringstream s;
    s << "Usage: " << kToolName
      << " [--from FILE] [SETTING...] [--smf FILE] [--prt FILE] [--syx FILE] [--print] [--show]\n"
      << "       " << kToolName << " ... --into SONG [--into-copy FILE]\n"
      << "       " << kToolName << " ... [--send PORT | --virtual-port] [--pause MS] | --list-ports\n"
      << "       " << kToolName << " --listen PORT [--seconds N]\n"
      << "       " << kToolName << " --scan FOLDER\n"
      << kIntro;
    for (const SectionText& section : kSections) {
        s << section.heading;
        for (const OptionRow& row : OptionRows()) {
            if (row.section == section.section) s << OptionLines(row);
        }
        s << section.after;
    }
    s << kClosing;
    s << Columns(EffectTypes, 3, 26);
    s << "\nModulation sources:\n" << Columns(Numbered(Sources), 4, 18);
    s << "\nPlacements:\n" << Columns(Numbered(Placements), 4, 18);
    return s.str();
}

}  // namespace vantreo::cli
