// The export tool's MIDI options: what they parse to, and how a --send value
// finds its port in a list. Sending itself is in midi_jack_tests.
#include <gtest/gtest.h>

#include "cli/ExportTool.h"

namespace vantreo::cli {
namespace {

// Checks command lines and port names against what the parser and the port pickers make of them.
// ParsedArgs holds either a job or a UsageError, so a test asks std::get_if for the one it expects
// and asserts the pointer before reading through it. Refusals are matched by a fragment of their
// message. The port tests fill their own PortListing values, so an expected index is a place in
// the test's list and not a port of the machine.
ParsedArgs Parse(std::vector<std::string> args) { return ParseExportArgs(args); }

TEST(MidiOptions, SendPauseAndListPortsParse) {
    // The result needs a name of its own: get_if returns a pointer into it, and job is read until
    // the end of the test.
    const ParsedArgs p = Parse({"--fx1-type", "5", "--send", "2", "--pause", "0", "--list-ports"});
    const auto* job = std::get_if<ExportJob>(&p);
    ASSERT_NE(job, nullptr);
    // The parser keeps the port as text; telling the number 2 from a name is left to PickPort.
    EXPECT_EQ(job->sendPort, "2");
    EXPECT_EQ(job->pauseMs, 0);
    EXPECT_TRUE(job->listPorts);
    EXPECT_FALSE(job->smfPath);
    // Alone, each is something to do; the default pause is the files' 83 ms.
    const ParsedArgs alone = Parse({"--list-ports"});
    const auto* list = std::get_if<ExportJob>(&alone);
    ASSERT_NE(list, nullptr);
    // A literal on purpose of the check: the help test compares with midi::kDefaultPauseMs and
    // would follow a change of it, while this line would fail.
    EXPECT_EQ(list->pauseMs, 83);
    // 0 lies outside the accepted 1 to 3600, so it can stand for "not asked".
    EXPECT_EQ(list->testNotesSeconds, 0) << "no test notes unless asked";
    const ParsedArgs notes = Parse({"--send", "2", "--test-notes=3600"});
    const auto* withNotes = std::get_if<ExportJob>(&notes);
    ASSERT_NE(withNotes, nullptr);
    EXPECT_EQ(withNotes->testNotesSeconds, 3600);
#ifndef _WIN32  // (Windows has no virtual ports)
    // A virtual port counts as a send here, so --test-notes is accepted without --send.
    const ParsedArgs virtualNotes = Parse({"--virtual-port", "--test-notes=3600"});
    const auto* withVirtual = std::get_if<ExportJob>(&virtualNotes);
    ASSERT_NE(withVirtual, nullptr);
    EXPECT_EQ(withVirtual->testNotesSeconds, 3600);
#endif
}

struct BadCase {
    std::vector<std::string> args;
    const char* mentions;
};

TEST(MidiOptions, BadCombinationsAndValuesAreUsageErrors) {
    // The numbers sit just past the ends: -1 and 10001 for the pause, 0 and 3601 for the notes.
    // "-1" is read as the value of --pause, not as another option, and "--send" without a value
    // gets a different message from "--send=" with an empty one.
    const std::vector<BadCase> cases = {
        {{"--send", "x", "--virtual-port"}, "give one of them"},
        {{"--pause", "10", "--print"}, "--pause is the pause of a send"},
        {{"--send", "x", "--pause", "-1"}, "out of range"},
        {{"--send", "x", "--pause", "10001"}, "out of range"},
        {{"--send", "x", "--pause", "fast"}, "not a whole number"},
        {{"--send"}, "--send needs a value"},
        {{"--send="}, "the port is empty"},
        {{"--list-ports=1"}, "takes no value"},
        {{"--test-notes", "5", "--print"}, "--test-notes plays through the port of a send"},
        {{"--send", "x", "--test-notes", "0"}, "out of range"},
        {{"--send", "x", "--test-notes", "3601"}, "out of range"},
        {{"--send", "x", "--test-notes", "1.5"}, "not a whole number"},
    };
    for (const BadCase& c : cases) {
        const ParsedArgs p = Parse(c.args);
        const auto* e = std::get_if<UsageError>(&p);
        std::string row;
        for (const auto& a : c.args) row += a + " ";
        ASSERT_NE(e, nullptr) << row;
        EXPECT_NE(e->message.find(c.mentions), std::string::npos) << row << "-> " << e->message;
    }
}

TEST(MidiOptions, APortIsFoundByNumberNameOrAUniquePart) {
    midi::PortListing l;
    // The order matters, as a typed number is a position counted from 0: "3" gives NS5R:in, and
    // "4" is one past the end.
    l.ports = {{"ALSA", "Midi Through:Midi Through Port-0 14:0"},
               {"JACK", "system:midi_playback_1"},
               {"JACK", "system:midi_playback_2"},
               {"JACK", "NS5R:in"}};
    struct Row {
        const char* given;
        int index;  // -1: no port
        const char* error;
    };
    // "ns5r" finds NS5R:in whatever the case. "through" occurs twice in the first name but still
    // fits one port, while "playback" fits two and is refused.
    const std::vector<Row> rows = {
        {"0", 0, ""},
        {"3", 3, ""},
        {"4", -1, "no port number 4 (4 ports listed)"},
        {"system:midi_playback_2", 2, ""},
        {"ns5r", 3, ""},
        {"through", 0, ""},
        {"playback", -1, "fits 2 ports"},
        {"roland", -1, "no port's name holds \"roland\""},
    };
    for (const Row& r : rows) {
        const PortPick pick = PickPort(r.given, l);
        if (r.index >= 0) {
            ASSERT_TRUE(pick.port) << r.given << ": " << pick.error;
            EXPECT_EQ(*pick.port, l.ports[static_cast<std::size_t>(r.index)]) << r.given;
        } else {
            EXPECT_FALSE(pick.port) << r.given;
            EXPECT_NE(pick.error.find(r.error), std::string::npos) << r.given << ": " << pick.error;
        }
    }
    // The first 45 characters end three letters into "ALSA", which pins the number, the name and
    // the opening bracket.
    EXPECT_EQ(PortLines(l).substr(0, 45), "0: Midi Through:Midi Through Port-0 14:0 (ALS");
}

TEST(MidiOptions, ListenAndItsSecondsParseAndStandAlone) {
    const ParsedArgs p = Parse({"--listen", "keys", "--seconds", "30"});
    const auto* job = std::get_if<ExportJob>(&p);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->listenPort, "keys");
    EXPECT_EQ(job->listenSeconds, 30);
    const ParsedArgs alone = Parse({"--listen=3"});
    const auto* untilStopped = std::get_if<ExportJob>(&alone);
    ASSERT_NE(untilStopped, nullptr);
    // Since "--seconds 0" is refused below, 0 can only come from leaving the option out.
    EXPECT_EQ(untilStopped->listenSeconds, 0) << "until a stop unless asked";

    // Listening writes to standard output, so it clashes with whatever else does, including --smf
    // when its file is "-".
    const std::vector<BadCase> cases = {
        {{"--seconds", "5", "--print"}, "--seconds is how long --listen listens"},
        {{"--listen", "x", "--send", "y"}, "--listen and --send: give one of them"},
        {{"--listen", "x", "--show"}, "--listen and --show - both write to standard output"},
        {{"--listen", "x", "--list-ports"}, "--listen and --list-ports - both write"},
        {{"--listen", "x", "--smf", "-"}, "--listen and --smf - both write"},
        {{"--listen="}, "the port is empty"},
        {{"--listen", "x", "--seconds", "0"}, "out of range"},
    };
    for (const BadCase& c : cases) {
        const ParsedArgs bad = Parse(c.args);
        const auto* e = std::get_if<UsageError>(&bad);
        ASSERT_NE(e, nullptr) << c.args.front() << " " << c.mentions;
        EXPECT_NE(e->message.find(c.mentions), std::string::npos) << e->message;
    }
}

TEST(MidiOptions, InputPortsAreNumberedOnAfterTheOutputsAndMarked) {
    midi::PortListing outputs;
    outputs.ports = {{"JACK", "system:midi_playback_1"}, {"JACK", "synth:in"}};
    midi::PortListing inputs;
    inputs.ports = {{"JACK", "system:midi_capture_1"}, {"JACK", "keys:out"}};
    // The second argument is the first number to give out: two outputs take 0 and 1, so the inputs
    // start at 2.
    EXPECT_EQ(InputPortLines(inputs, outputs.ports.size()),
              "2: [input] system:midi_capture_1 (JACK)\n3: [input] keys:out (JACK)\n");
    struct Row {
        const char* given;
        int index;  // into inputs, or -1 for an error
        const char* error;
    };
    // "3" less the two outputs is input 1. "1" belongs to an output and "4" is past both lists.
    // "playback" occurs only in an output's name, so it finds nothing, and "t" is in both input
    // names.
    for (const Row& r : {Row{"2", 0, ""}, Row{"3", 1, ""}, Row{"keys", 1, ""}, Row{"system:midi_capture_1", 0, ""},
                         Row{"1", -1, "is an output port"}, Row{"4", -1, "there is no port number 4 (4 ports"},
                         Row{"playback", -1, "no port's name holds"}, Row{"t", -1, "fits 2 ports"}}) {
        SCOPED_TRACE(r.given);
        const PortPick pick = PickInputPort(r.given, outputs, inputs);
        if (r.index >= 0) {
            ASSERT_TRUE(pick.port) << pick.error;
            EXPECT_EQ(*pick.port, inputs.ports[static_cast<std::size_t>(r.index)]);
        } else {
            EXPECT_FALSE(pick.port);
            EXPECT_NE(pick.error.find(r.error), std::string::npos) << pick.error;
        }
    }
}

}  // namespace
}  // namespace vantreo::cli
