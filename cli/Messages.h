// The export tool's lines on standard error, and how they show what was typed.
//
// Every line the tool writes there, an error or the prompt of a virtual
// port, starts with the tool's name, as other command-line tools do, so that
// a script's log says who spoke: "vantreo-export: out.mid: ...".
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vantreo::cli {

// "vantreo-export: " + text + a line break.
void ErrorLine(std::ostream& err, std::string_view text);

// The same for a file: "vantreo-export: NAME: text", the name as the
// editor's error box shows it (ShownName: control characters escaped).
void FileErrorLine(std::ostream& err, std::string_view fileName, std::string_view text);

// A value as the messages show it: in quotes, with control characters
// escaped, so that whatever was typed cannot steer the terminal.
std::string Quoted(std::string_view s);

}  // namespace vantreo::cli
