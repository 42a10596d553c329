// JACK leaves files in /dev/shm that outlive every process: the registry of
// servers (jack-shm-registry, shared by all users) once a server has run,
// and the user's metadata folder (jack_db-<uid>) once any client has tried
// to connect, even with no server to connect to (a port list does that).
// A test program removes what was not there when it started, as it ends:
// the metadata folder when no jackd of the user runs, the registry when no
// jackd runs at all. A JACK session of the user's own keeps what it uses,
// and so does anything that was there before.
//
// This runs when the program ends, not after each test: libjack maps the
// registry once per process and keeps using that mapping, so a registry
// removed between two tests would cut the next test's clients off from the
// next server.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vantreo::test {
namespace {

// Whether a jackd runs on this machine: of the given user, or of anyone.
bool JackdRunning(std::optional<uid_t> of) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "jackd") continue;
        struct stat st {};
        if (!of || (::stat(entry.path().c_str(), &st) == 0 && st.st_uid == *of)) return true;
    }
    return false;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class JackTidy {
public:
    JackTidy()
        : metadata_("/dev/shm/jack_db-" + std::to_string(::getuid())),
          registry_("/dev/shm/jack-shm-registry"),
          hadMetadata_(Exists(metadata_)),
          hadRegistry_(Exists(registry_)) {}
    ~JackTidy() {
        if (!hadMetadata_ && Exists(metadata_) && !JackdRunning(::getuid())) {
            std::error_code ec;
            std::filesystem::remove_all(metadata_, ec);
        }
        // Another user's registry cannot be removed (/dev/shm is sticky): it stays.
        if (!hadRegistry_ && Exists(registry_) && !JackdRunning(std::nullopt)) ::unlink(registry_.c_str());
    }
    JackTidy(const JackTidy&) = delete;
    JackTidy& operator=(const JackTidy&) = delete;

private:
    std::string metadata_;
    std::string registry_;
    bool hadMetadata_;
    bool hadRegistry_;
};

// Made before main, so it sees /dev/shm as the program found it; ends after.
const JackTidy g_jackTidy;

}  // namespace
}  // namespace vantreo::test
