// The program itself: --help and --version, answered before Qt starts, and
// the names it gives the desktop.
#include <gtest/gtest.h>

#include <QApplication>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/CommandLine.h"

namespace vantreo {
namespace {

// One command line and the answer expected; outStart is not looked at when answered is false.
struct InfoCase {
    const char* name;
    std::vector<std::string_view> args;
    bool answered;
    const char* outStart;  // what the answer begins with, when answered
};

TEST(CommandLine, AnswersHelpAndVersionAndLeavesTheRestToQt) {
    // The newline after the version is part of the match, so 1.2 would not pass for 1.20. A "--"
    // ends the options: what follows it is left alone even if it reads --version.
    const InfoCase cases[] = {
        {"no arguments", {}, false, ""},
        {"version", {"--version"}, true, "vantreo " VANTREO_VERSION "\n"},
        {"help", {"--help"}, true, "Usage: vantreo "},
        {"short help", {"-h"}, true, "Usage: vantreo "},
        {"after a Qt option", {"-platform", "offscreen", "--version"}, true, "vantreo " VANTREO_VERSION "\n"},
        {"first one wins", {"--version", "--help"}, true, "vantreo " VANTREO_VERSION "\n"},
        {"Qt options only", {"-platform", "offscreen", "-style", "Fusion"}, false, ""},
        {"after --", {"--", "--version"}, false, ""},
        {"not a prefix match", {"--vers", "--helpme", "-help"}, false, ""},
    };
    for (const InfoCase& c : cases) {
        std::ostringstream out;
        const auto status = AnswerInfoOptions(c.args, out);
        EXPECT_EQ(status.has_value(), c.answered) << c.name;
        if (c.answered) {
            // A missing status becomes -1 here, so it fails the comparison instead of being read
            // while empty.
            EXPECT_EQ(status.value_or(-1), 0) << c.name;
            // rfind from position 0 can match only at the very start, so the help text may change
            // after its first words.
            EXPECT_EQ(out.str().rfind(c.outStart, 0), 0u) << c.name << ": " << out.str();
        } else {
            // An unanswered command line must print nothing at all, since the program goes on to
            // start.
            EXPECT_EQ(out.str(), "") << c.name;
        }
    }
}

TEST(CommandLine, HelpNamesEveryOption) {
    std::ostringstream out;
    // The optional is tested for holding a status, so an exit status of 0 counts as true.
    ASSERT_TRUE(AnswerInfoOptions({"--help"}, out));
    // "-h, --help" is sought as one string: the help must list both spellings together, in this
    // order.
    for (const char* option : {"-h, --help", "--version", "vantreo-export", "FILE"}) {
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
    }
}

TEST(CommandLine, FindsTheFileToOpen) {
    struct Row {
        const char* name;
        std::vector<std::string_view> args;  // what Qt left
        std::optional<std::string_view> file;
    };
    // Arguments with a leading dash are passed over until "--"; after it even "-odd.mid" is a
    // file.
    const Row rows[] = {
        {"none", {}, std::nullopt},
        {"a file", {"song.mid"}, "song.mid"},
        {"the first of two", {"a.mid", "b.prt"}, "a.mid"},
        {"after an unknown option", {"-x", "a.syx"}, "a.syx"},
        {"a name with a dash after --", {"--", "-odd.mid"}, "-odd.mid"},
        {"options only", {"-x", "--y"}, std::nullopt},
        {"a Japanese name", {"曲.mid"}, "曲.mid"},
    };
    // An empty optional equals only nullopt, so returning an empty name for "no file" would fail.
    for (const Row& row : rows) EXPECT_EQ(FileToOpen(row.args), row.file) << row.name;
}

// The test program's main sets the application up as the editor's does.
TEST(Application, NamesItsDesktopEntryAndVersion) {
    // These are static properties of the application, so they hold only once main has set them.
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(VANTREO_APP_ID));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(VANTREO_VERSION));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Vantreo"));
}

}  // namespace
}  // namespace vantreo
