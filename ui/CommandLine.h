// The editor's own command-line options, --help and --version. They are
// answered before Qt starts, so they work without a display. Everything
// else on the command line is left to Qt (e.g. -platform, -style), except a
// file to open, "vantreo FILE", as a file manager's "open with" runs it.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace vantreo {

inline constexpr const char* kProgramName = "vantreo";

// If the arguments (without the program name) ask for --help/-h or
// --version, writes the answer to `out` and returns the exit status; returns
// nothing if the editor should start. Arguments after "--" are not options.
std::optional<int> AnswerInfoOptions(const std::vector<std::string_view>& args, std::ostream& out);

// The file to open at start-up: the first argument that is no option (or
// any argument after "--"), from the arguments that Qt has left (without
// the program name). Nothing when there is none.
std::optional<std::string_view> FileToOpen(const std::vector<std::string_view>& args);

}  // namespace vantreo
