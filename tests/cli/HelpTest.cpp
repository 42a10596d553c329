// The ranges that --help writes for the options are the model's, and are
// what the parser takes: both ends accepted, one past either end refused
// with the same numbers in the message.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CliTestUtil.h"
#include "cli/ExportTool.h"
#include "cli/Options.h"
#include "midi/Sequence.h"
#include "model/FxCfg.h"
#include "model/ValueLists.h"

namespace vantreo::clitest {
namespace {

// Where an option's text starts in the help, after its name and value.
constexpr std::size_t kTextColumn = 24;

// Each option's entry in the help, by its first name ("--fxN-type", "--help"):
// its text, the lines under the first joined with spaces.
std::map<std::string, std::string> HelpEntries(const std::string& help) {
    std::map<std::string, std::string> entries;
    std::string current;
    for (const std::string& line : Lines(help)) {
        if (line.rfind("  --", 0) == 0 && line.size() > kTextColumn) {
            current = line.substr(2, line.find_first_of(" ,", 2) - 2);
            entries[current] = line.substr(kTextColumn);
        } else if (!current.empty() && line.rfind(std::string(kTextColumn, ' '), 0) == 0) {
            entries[current] += " " + line.substr(kTextColumn);
        } else {
            current.clear();
        }
    }
    return entries;
}

// "0..47", "-15..15", "0 = all dry .. 100 = all effect".
const std::regex kRange(R"((-?\d+)[^.\d]*\.\.\s*(-?\d+))");

struct RangeCase {
    std::string listed;             // the option as the help lists it
    std::string option;             // as it is typed
    ValueRange model;               // what the model lets it take
    std::vector<std::string> rest;  // what makes the command line a job
};

std::vector<std::string> Args(const RangeCase& c, int value) {
    std::vector<std::string> args = {c.option, std::to_string(value)};
    args.insert(args.end(), c.rest.begin(), c.rest.end());
    return args;
}

// Each row of the option table says what it sets, and its texts use only
// the placeholders it can fill; the rule itself turns away rows that do not.
TEST(ExportToolHelp, EveryOptionRowIsWhole) {
    using cli::OptionRow;
    using cli::OptionRows;
    using cli::RowIsWhole;
    for (const OptionRow& row : OptionRows()) EXPECT_TRUE(RowIsWhole(row)) << row.name;

    const OptionRow setsNothing{.name = "--nothing", .help = "does nothing"};
    EXPECT_FALSE(RowIsWhole(setsNothing));
    OptionRow noDefault = OptionRows().front();
    noDefault.help = "uses {default}, which the row has not";
    ASSERT_EQ(noDefault.number, nullptr) << noDefault.name;
    EXPECT_FALSE(RowIsWhole(noDefault));
}

TEST(ExportToolHelp, TheRangesAreTheModelsAndWhatTheOptionsTake) {
    const std::vector<RangeCase> cases = {
        {"--fxN-type", "--fx1-type", WordRange(Fx1Type), {"--print"}},
        {"--fxN-type", "--fx2-type", WordRange(Fx2Type), {"--print"}},
        {"--fxN-intensity", "--fx1-intensity", WordRange(Fx1Amount), {"--print"}},
        {"--fxN-intensity", "--fx2-intensity", WordRange(Fx2Amount), {"--print"}},
        {"--fxN-source", "--fx1-source", WordRange(Fx1Source), {"--print"}},
        {"--fxN-source", "--fx2-source", WordRange(Fx2Source), {"--print"}},
        {"--fxN-balance1", "--fx1-balance1", WordRange(Fx1Efct1), {"--print"}},
        {"--fxN-balance1", "--fx2-balance1", WordRange(Fx2Efct1), {"--print"}},
        {"--fxN-balance2", "--fx1-balance2", WordRange(Fx1Efct2), {"--print"}},
        {"--fxN-balance2", "--fx2-balance2", WordRange(Fx2Efct2), {"--print"}},
        {"--place", "--place", WordRange(Place), {"--print"}},
        {"--pause", "--pause", {0, midi::kMaxPauseMs}, {"--send", "x"}},
        {"--test-notes", "--test-notes", {1, cli::kMaxTestNotesSeconds}, {"--send", "x"}},
        {"--seconds", "--seconds", {1, cli::kMaxListenSeconds}, {"--listen", "x"}},
    };
    const std::map<std::string, std::string> entries = HelpEntries(cli::HelpText());
    ASSERT_GT(entries.size(), 20u) << cli::HelpText();

    std::set<std::string> checked;
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.option);
        checked.insert(c.listed);
        const auto entry = entries.find(c.listed);
        ASSERT_NE(entry, entries.end()) << c.listed << " is not listed under --help";
        std::smatch m;
        ASSERT_TRUE(std::regex_search(entry->second, m, kRange)) << entry->second;
        EXPECT_EQ(std::stoi(m[1]), c.model.lo) << entry->second;
        EXPECT_EQ(std::stoi(m[2]), c.model.hi) << entry->second;

        for (const int v : {c.model.lo, c.model.hi}) {
            const cli::ParsedArgs taken = cli::ParseExportArgs(Args(c, v));
            EXPECT_TRUE(std::holds_alternative<cli::ExportJob>(taken)) << v << " is refused";
        }
        for (const int v : {c.model.lo - 1, c.model.hi + 1}) {
            const cli::ParsedArgs refused = cli::ParseExportArgs(Args(c, v));
            const auto* e = std::get_if<cli::UsageError>(&refused);
            ASSERT_NE(e, nullptr) << v << " is taken";
            EXPECT_NE(e->message.find("out of range"), std::string::npos) << e->message;
            EXPECT_NE(e->message.find(std::to_string(c.model.lo) + " to " + std::to_string(c.model.hi)),
                      std::string::npos)
                << e->message;
        }
    }
    // Every range the help writes is among those checked above.
    for (const auto& [option, text] : entries) {
        if (std::regex_search(text, kRange)) {
            EXPECT_TRUE(checked.count(option)) << option << ": " << text;
        }
    }

    // The other numbers of the options: the name's bytes, the default pause.
    EXPECT_NE(entries.at("--name").find("at most " + std::to_string(kFxNameMax) + " bytes"), std::string::npos)
        << entries.at("--name");
    EXPECT_NE(entries.at("--pause").find("default " + std::to_string(midi::kDefaultPauseMs) + ","), std::string::npos)
        << entries.at("--pause");
    EXPECT_EQ(cli::ExportJob{}.pauseMs, midi::kDefaultPauseMs);
}

}  // namespace
}  // namespace vantreo::clitest
