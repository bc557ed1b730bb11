/*
 * Answers questions about the machine and the running process, with a fallback wherever the system
 * gives no usable answer.
 */
#include "system_helpers.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "file_helpers.h"

namespace korvane {

std::string TempFolderPath() {
    std::string folder = "/tmp";
    if (const char* env = std::getenv("TMPDIR"); env && *env) {
        std::error_code ec;
        // The error_code overload returns false on failure instead of throwing.
        if (std::filesystem::is_directory(env, ec)) {
            folder = env;
        }
    }
    // Callers append "/" and a name. "/var/tmp//" becomes "/var/tmp", while the size test keeps a
    // lone "/" whole.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

int ProcessorCount() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when it cannot tell.
    if (count < 1) {
        return 1;
    }
    return count > 8 ? 8 : static_cast<int>(count);
}

std::string ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string{"."} : exe.parent_path().string();
}

}  // namespace korvane
