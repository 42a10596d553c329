// Finds and loads the MIDI module. It is looked for next to the program
// first (the build folder, where the tests run the programs, and a copy of
// the programs with the module beside them), then where `cmake --install`
// puts it, relative to the program: <prefix>/bin/../<libdir>/vantreo/. No
// absolute path of the build is compiled in.
#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "midi/Backend.h"

namespace vantreo::midi {
namespace {

struct Loaded {
    std::once_flag once;
    Backend* backend = nullptr;
    std::string problem;
};

Loaded& Module() {
    static Loaded* l = new Loaded;  // lives as long as the process, like the module
    return *l;
}

std::string ProgramFolder() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string path(buf.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void Load(Loaded& l) {
    const std::string folder = ProgramFolder();
    const std::vector<std::string> candidates = {
        folder + "/" VANTREO_MIDI_MODULE_FILE,
        folder + "/" VANTREO_MIDI_MODULE_FROM_BINDIR "/" VANTREO_MIDI_MODULE_FILE,
    };
    std::string lastError;
    for (const std::string& path : candidates) {
        if (::access(path.c_str(), F_OK) != 0) continue;
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = ::dlerror();
            lastError = e ? e : path;
            continue;
        }
        auto entry = reinterpret_cast<BackendEntry>(::dlsym(handle, kBackendEntryName));
        if (!entry) {
            lastError = path + ": no " + kBackendEntryName;
            continue;
        }
        l.backend = entry();
        if (l.backend) return;
        lastError = path + ": the module gave no back end";
    }
    l.problem = lastError.empty() ? VANTREO_MIDI_MODULE_FILE " was not found" : lastError;
}

}  // namespace

Backend* LoadBackend(std::string* problem) {
    Loaded& l = Module();
    std::call_once(l.once, [&] { Load(l); });
    if (!l.backend && problem) *problem = l.problem;
    return l.backend;
}

}  // namespace vantreo::midi
