/*
 * Reads the argument list in two independent passes. One answers an information option on the
 * given stream and hands back an exit status, the other picks out a file to open. They share no
 * state and both stop looking for options at "--".
 */
#include "ui/CommandLine.h"

#ifndef VANTREO_VERSION
#error "VANTREO_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace vantreo {

// The first match wins: "--help --version" prints the help alone. An unknown option is passed over
// without a word.
std::optional<int> AnswerInfoOptions(const std::vector<std::string_view>& args, std::ostream& out) {
    for (const std::string_view arg : args) {
        if (arg == "--") break;
        if (arg == "--version") {
            out << kProgramName << " " VANTREO_VERSION "\n";
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            out << "Usage: " << kProgramName << " [--help] [--version] [Qt options] [FILE]\n"
                << "\n"
                   "Opens the effect editor for the KORG NS5R: FX1 and FX2, their placement\n"
                   "and the setup's name, exported from the window's menu as a Standard MIDI\n"
                   "File or a PRT file of RCM98 ver2.0. It needs a graphical display.\n"
                   "\n"
                   "FILE, a Standard MIDI File, a PRT file or a .syx, is opened at start-up:\n"
                   "the window shows the setup it holds.\n"
                   "\n"
                   "  -h, --help     show this text and exit\n"
                   "  --version      show the version and exit\n"
                   "\n"
                   "Qt's own options are accepted as well, e.g. \"-platform xcb\" or\n"
                   "\"-style Fusion\". To export from a script, use vantreo-export.\n";
            return 0;
        }
    }
    return std::nullopt;
}

// The result is a view into the caller's argument, so that text must outlive it.
std::optional<std::string_view> FileToOpen(const std::vector<std::string_view>& args) {
    bool optionsEnded = false;
    for (const std::string_view arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The empty test comes before front(), which needs a character. An empty argument
        // therefore counts as a file, while a lone "-" is skipped; after "--", even "-a.mid" is
        // returned.
        if (optionsEnded || arg.empty() || arg.front() != '-') return arg;
    }
    return std::nullopt;
}

}  // namespace vantreo
