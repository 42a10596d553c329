// vantreo-export.exe as a Windows user runs it: started through
// CreateProcessW with a UTF-16 command line, Japanese names included, its
// output read from pipes (so it must be UTF-8 bytes, untouched).
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "cli/ExportTool.h"
#include "platform/Platform.h"

namespace vantreo {
namespace {

using test::TempDir;

struct ToolRun {
    DWORD status = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

std::wstring Wide(const std::string& utf8) { return platform::PathFromUtf8(utf8).wstring(); }

// The programs lie beside this test (all at the top of the build folder).
std::wstring ProgramExe(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(std::wstring(self, n)).parent_path() / name).wstring();
}

// Moves what is waiting in a pipe into s; false once the pipe is closed.
bool TakeWaiting(HANDLE pipe, std::string& s) {
    for (;;) {
        DWORD avail = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr)) return false;
        if (avail == 0) return true;
        char buf[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buf, avail < sizeof buf ? avail : sizeof buf, &got, nullptr)) return false;
        s.append(buf, got);
    }
}

// Runs a program in cwd with these (UTF-8) arguments; ends it after 30 s.
ToolRun RunProgram(const wchar_t* exe, const std::vector<std::string>& args, const std::string& cwd) {
    std::wstring cmd = L"\"" + ProgramExe(exe) + L"\"";
    for (const std::string& a : args) cmd += L" \"" + Wide(a) + L"\"";

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) return {};
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    const std::wstring wcwd = Wide(cwd);
    const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                        nullptr, wcwd.c_str(), &si, &pi);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    ToolRun run;
    if (started) {
        // Read until the program has ended, not until the pipes close: a
        // helper process that the program's first use of a system service
        // starts (under wine: explorer.exe, for the desktop) inherits the
        // pipes and keeps them open long after.
        const auto deadline = GetTickCount64() + 30000;
        bool outOpen = true, errOpen = true;
        for (;;) {
            const bool ended = WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0;
            if (outOpen) outOpen = TakeWaiting(outRead, run.out);
            if (errOpen) errOpen = TakeWaiting(errRead, run.err);
            if (ended) break;
            if (GetTickCount64() > deadline) {
                TerminateProcess(pi.hProcess, 0xDEAD);
                WaitForSingleObject(pi.hProcess, INFINITE);
            }
        }
        GetExitCodeProcess(pi.hProcess, &run.status);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        run.err = "CreateProcessW failed: " + std::to_string(GetLastError());
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return run;
}

ToolRun RunExport(const std::vector<std::string>& args, const std::string& cwd) {
    return RunProgram(L"vantreo-export.exe", args, cwd);
}

std::string Hex(const std::vector<std::uint8_t>& bytes) { return test::ToHex(bytes); }

// The arguments arrive as the UTF-8 they were typed in, not through the
// ANSI code page ("リバーブ" as "????"): the program says and writes exactly
// what the tool run in-process with the same arguments does.
TEST(WindowsProgram, JapaneseArgumentsComeThroughTheCommandLine) {
    TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--name", "リバーブ", "--print"},
                                                std::vector<std::string>{"--name", "ｱｲ〜－¥", "--smf", "-"},
                                                std::vector<std::string>{"--name", "é", "--print"}}) {
        const ToolRun program = RunExport(args, dir.path());
        std::ostringstream out, err;
        const int status = cli::RunExportTool(args, out, err);
        EXPECT_EQ(program.status, static_cast<DWORD>(status)) << args[1];
        EXPECT_EQ(program.out, out.str()) << args[1];
        EXPECT_EQ(program.err, err.str()) << args[1];
    }
}

TEST(WindowsProgram, JapaneseFileNamesComeThroughTheCommandLine) {
    TempDir dir;
    const ToolRun made = RunExport({"--name", "Hall", "--smf", "効果.mid"}, dir.path());
    ASSERT_EQ(made.status, 0u) << made.err;
    // The same bytes through standard output: no \r put before a 0Ah byte,
    // nothing lost after 1Ah.
    const ToolRun piped = RunExport({"--name", "Hall", "--smf", "-"}, dir.path());
    EXPECT_EQ(Hex(test::ReadFile(dir.file("効果.mid"))),
              Hex(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end())));

    std::filesystem::copy_file(Wide(dir.file("効果.mid")), Wide(dir.file("曲.mid")));
    const ToolRun shown = RunExport({"--from", "曲.mid", "--show", "--prt", "出力.prt"}, dir.path());
    ASSERT_EQ(shown.status, 0u) << shown.err;
    EXPECT_NE(shown.out.find("Name:           \"Hall\""), std::string::npos) << shown.out;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"出力.prt", "効果.mid", "曲.mid"}));
}

TEST(WindowsProgram, ErrorsNameTheFileAndGiveTheCode) {
    TempDir dir;
    const ToolRun missing = RunExport({"--smf", "無い/効果.mid"}, dir.path());
    EXPECT_EQ(missing.status, 1u);
    EXPECT_EQ(missing.err, "vantreo-export: 無い/効果.mid: 不正なファイル名です.\n");

    test::WriteFile(dir.file("held.mid"), {1, 2, 3});
    const HANDLE holder = CreateFileW(Wide(dir.file("held.mid")).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const ToolRun held = RunExport({"--smf", "held.mid"}, dir.path());
    CloseHandle(holder);
    EXPECT_EQ(held.status, 1u);
    EXPECT_EQ(held.err, "vantreo-export: held.mid: I/O エラー (32)\n");
    EXPECT_EQ(test::ReadFile(dir.file("held.mid")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"held.mid"});
}

// The WinMM output devices as the program lists them ("0: NAME (WinMM)").
std::vector<std::string> ListedPorts(const std::string& cwd, DWORD& status, std::string& err) {
    const ToolRun list = RunExport({"--list-ports"}, cwd);
    status = list.status;
    err = list.err;
    std::vector<std::string> lines;
    std::istringstream in(list.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(WindowsProgram, MidiPortsAreWinMMAndThereAreNoVirtualOnes) {
    TempDir dir;
    const ToolRun virt = RunExport({"--virtual-port"}, dir.path());
    EXPECT_EQ(virt.status, 2u);
    EXPECT_NE(virt.err.find("Windows has no virtual MIDI ports"), std::string::npos) << virt.err;

    DWORD status = 0;
    std::string err;
    const std::vector<std::string> lines = ListedPorts(dir.path(), status, err);
    EXPECT_EQ(status, 0u) << err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(std::to_string(i) + ": .+ \\(WinMM\\)"))) << lines[i];
    }
    EXPECT_EQ(err.find("no MIDI back end"), std::string::npos) << err;
}

TEST(WindowsProgram, APortAnotherProgramHoldsIsSaidToBeInUse) {
    TempDir dir;
    DWORD status = 0;
    std::string err;
    if (ListedPorts(dir.path(), status, err).empty())
        GTEST_SKIP() << "this machine has no WinMM MIDI output device to hold";
    HMIDIOUT held = nullptr;
    ASSERT_EQ(midiOutOpen(&held, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    HMIDIOUT second = nullptr;
    const MMRESULT again = midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL);
    if (again == MMSYSERR_NOERROR) {
        midiOutClose(second);
        midiOutClose(held);
        GTEST_SKIP() << "this machine's MIDI device 0 lets several programs open it at once";
    }
    const ToolRun run = RunExport({"--send", "0"}, dir.path());
    midiOutClose(held);
    EXPECT_EQ(run.status, 1u);
    EXPECT_NE(run.err.find("another program is using the port"), std::string::npos) << run.err;
}

#ifdef VANTREO_HAS_EDITOR
// The editor is a windowed program: it has no console of its own, yet
// --version and --help are answered on its standard output (a pipe here),
// before any window, and nothing else is printed.
TEST(WindowsProgram, TheEditorAnswersVersionAndHelpOnItsOutput) {
    TempDir dir;
    const ToolRun version = RunProgram(L"vantreo.exe", {"--version"}, dir.path());
    EXPECT_EQ(version.status, 0u) << version.err;
    EXPECT_EQ(version.out, "vantreo " VANTREO_VERSION "\n");
    EXPECT_EQ(version.err, "");
    const ToolRun help = RunProgram(L"vantreo.exe", {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0u) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: vantreo ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("FILE"), std::string::npos) << help.out;
}
#endif

}  // namespace
}  // namespace vantreo
