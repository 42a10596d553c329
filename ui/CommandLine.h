// The editor's own command-line options, --help and --version. They are
// answered before Qt starts, so they work without a display. Everything
// else on the command line is left to Qt (e.g. -platform, -style).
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

}  // namespace vantreo
