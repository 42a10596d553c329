#include "cli/Messages.h"

#include "cli/ExportTool.h"
#include "model/IoError.h"

namespace vantreo::cli {

void ErrorLine(std::ostream& err, std::string_view text) { err << kToolName << ": " << text << "\n"; }

void FileErrorLine(std::ostream& err, std::string_view fileName, std::string_view text) {
    ErrorLine(err, ShownName(fileName) + ": " + std::string(text));
}

// Built by appending rather than with operator+: GCC 12 at -O3 inlines
// "\"" + string into a replace() that it wrongly reports as an overlapping
// memcpy (-Wrestrict, GCC bug 105329).
std::string Quoted(std::string_view s) {
    const std::string shown = ShownName(s);
    std::string q;
    q.reserve(shown.size() + 2);
    q += '"';
    q += shown;
    q += '"';
    return q;
}

}  // namespace vantreo::cli
