// vantreo-export: writes an effect setup without the editor window.
// See ExportTool.h; everything but reading argv lives in the library.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/ExportTool.h"
#include "cli/Messages.h"
#include "midi/MidiSender.h"
#include "platform/Platform.h"
#include "fileio/SafeFile.h"

int main(int argc, char** argv) {
    // Ctrl+C or kill mid-export removes the temporary file; ulimit -f gives
    // the disk-full error instead of killing the tool.
    vantreo::InstallExportSignalHandling();
    vantreo::platform::PrepareConsole();
    try {
        // UTF-8 on every system (on Windows from the UTF-16 command line).
        const std::vector<std::string> args = vantreo::platform::CommandLineArguments(argc, argv);
        // A send's threads end before the program does (see
        // FinishBackgroundThreads); a plain export starts none.
        return vantreo::midi::FinishBackgroundThreads(vantreo::cli::RunExportTool(args, std::cout, std::cerr));
    } catch (const std::exception& e) {
        vantreo::cli::ErrorLine(std::cerr, e.what());
        return vantreo::cli::kExitFileError;
    }
}
