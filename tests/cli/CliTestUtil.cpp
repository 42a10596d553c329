/*
 * Runs the export tool inside the test process, with string streams catching its output and a map
 * answering its environment lookups, and splits captured text into lines for the tests to compare.
 */
#include "CliTestUtil.h"

#include <optional>
#include <sstream>

#include "cli/ExportTool.h"

namespace vantreo::clitest {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A newline at the end adds no empty line: "a\nb\n" gives two lines, and an empty text gives
    // none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ToolRun RunTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment) {
    std::ostringstream out;
    std::ostringstream err;
    ToolRun run;
    run.status = cli::RunExportTool(args, out, err, [&](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    });
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace vantreo::clitest
