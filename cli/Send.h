// The export tool's live output: --list-ports, and the setup (with the test
// notes, if asked) sent to a port of the list or to a virtual port.
#pragma once

#include <ostream>

#include "cli/ExportTool.h"
#include "model/FxCfg.h"

namespace vantreo::cli {

// Lists the ports and sends, as the job asks; the exit status. Ports are
// looked at only when asked: a job without live output opens no back end
// and gives kExitOk.
int RunLiveOutput(const ExportJob& job, const FxSetup& setup, std::ostream& out, std::ostream& err);

}  // namespace vantreo::cli
