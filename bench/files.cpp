// The bench's own files: the private temporary name of the state save, and
// the way its files reach the disk. Standard file I/O unless the platform that
// hosts the bench hands it better (bench_use_file_hooks): the log and the VCD
// opened without following links and never on a FIFO, and saves synced to the
// disk.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "bench/model.h"

namespace {

// Standard I/O cannot open without following a link, so a name that stands
// for anything but a regular file (a link, a FIFO whose open would wait for
// its reader, a folder) is refused before the open.
std::FILE* standard_open_log(const char* path, char* reason, size_t reason_size) {
    std::error_code failure;
    std::filesystem::file_status standing = std::filesystem::symlink_status(path, failure);
    if (std::filesystem::exists(standing) && !std::filesystem::is_regular_file(standing)) {
        std::snprintf(reason, reason_size, "not a regular file");
        return nullptr;
    }
    std::FILE* log = std::fopen(path, "w");
    if (log == nullptr) {
        std::snprintf(reason, reason_size, "%s", std::strerror(errno));
    }
    return log;
}

bool standard_sync(std::FILE* file) {
    return std::fflush(file) == 0;
}

void no_folder_sync(const char*) {}

const BenchFileHooks standard_hooks = {standard_open_log, standard_sync, no_folder_sync};

// Chosen once by the hosting platform, before the bench is configured.
struct FileHookState {
    const BenchFileHooks* hooks;
};
FileHookState file_hooks = {&standard_hooks};

}  // namespace

void bench_use_file_hooks(const BenchFileHooks* hooks) {
    file_hooks.hooks = hooks != nullptr ? hooks : &standard_hooks;
}

const BenchFileHooks& bench_file_hooks() {
    return *file_hooks.hooks;
}

std::string bench_private_name(const std::string& final_name) {
    // Unguessable, so that runs sharing one state file never meet on it and
    // no one can plant anything under it beforehand; created exclusively all
    // the same.
    static std::random_device source;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".tmp%08X", static_cast<unsigned>(source()));
    return final_name + suffix;
}
