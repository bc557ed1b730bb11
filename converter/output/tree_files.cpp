#include "converter/output/tree_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace korvane {

namespace {

// The name a new content is written under before it is renamed over path: hidden, so that
// listings of the tree never take it for one of its files.
std::string FreshName(const std::string& path) {
    const std::filesystem::path p(path);
    return (p.parent_path() / ("." + p.filename().string() + ".korvane-new")).string();
}

// Writes bytes as the whole of a new file at path (it must not exist), flushed to the disk.
bool WriteNew(const std::string& path, const std::string& bytes, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    const bool good = done == bytes.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && good;
}

}  // namespace

bool CopyOver(const std::string& from, const std::string& to) {
    const std::string fresh = FreshName(to);
    std::error_code ec;
    std::filesystem::remove(fresh, ec);
    if (!std::filesystem::copy_file(from, fresh, ec) ||
        std::rename(fresh.c_str(), to.c_str()) != 0) {
        std::filesystem::remove(fresh, ec);
        return false;
    }
    return true;
}

bool ReplaceWholeFile(const std::string& path, const std::string& bytes) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const std::string fresh = FreshName(path);
    ::unlink(fresh.c_str());
    if (!WriteNew(fresh, bytes, info.st_mode & 07777) ||
        std::rename(fresh.c_str(), path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

}  // namespace korvane
