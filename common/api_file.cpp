/*
 * Wraps one POSIX file descriptor behind open, measure and close calls that take Windows-style
 * access and creation values. OpenFile translates those values into open(2) flags and stores the
 * descriptor in fd_, where -1 means closed. FileSize splits the length into two signed halves, and
 * FileSizeDouble joins them again. The destructor closes whatever is still open.
 */
#include "api_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

clsAPIFile::~clsAPIFile() {
    CloseFile();
}

bool clsAPIFile::OpenFile(const std::string& sFileName, uint32_t Access, uint32_t /*ShareMode*/,
                          uint32_t CreationDisposition, uint32_t Attributes) {
    const std::string name = sFileName.empty() ? name_ : sFileName;
    // The old file is closed before the new open is tried, so a failed open leaves the object
    // closed. name_ changes only on success and keeps the earlier name.
    if (fd_ >= 0) {
        CloseFile();
    }
    fd_ = -1;
    if (name.empty()) {
        return false;
    }

    const bool wantRead = Access & GENERIC_READ;
    const bool wantWrite = Access & GENERIC_WRITE;
    int flags = O_CLOEXEC;
    if (wantRead && wantWrite) {
        flags |= O_RDWR;
    } else if (wantWrite) {
        flags |= O_WRONLY;
    } else if (wantRead) {
        flags |= O_RDONLY;
    } else {
        flags |= O_PATH;  // measuring only: no read right needed
    }
    switch (CreationDisposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            flags |= O_TRUNC;
            break;
        default:
            break;
    }
    // open(2) ignores O_CREAT beside O_PATH, so a measuring open that may create the file asks for
    // read access instead.
    if ((flags & O_PATH) && (flags & O_CREAT)) {
        flags = (flags & ~O_PATH) | O_RDONLY;
    }

    const int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 ||
        (S_ISDIR(st.st_mode) && !(Attributes & FILE_FLAG_BACKUP_SEMANTICS))) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    name_ = name;
    return true;
}

bool clsAPIFile::CloseFile() {
    if (fd_ < 0) {
        return false;
    }
    ::close(fd_);  // the descriptor is gone whatever close reports
    fd_ = -1;
    return true;
}

int32_t clsAPIFile::FileSize(int32_t& SizeHigh) const {
    if (fd_ < 0) {
        return 0;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return 0;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    SizeHigh = static_cast<int32_t>(size >> 32);
    return static_cast<int32_t>(static_cast<uint32_t>(size & 0xFFFFFFFFu));
}

// Reads the bits of value as unsigned. For 3 GiB the low half arrives as -1073741824; flipping the
// top bit gives 1073741824, and adding 2147483648 gives 3221225472.
void clsAPIFile::UnsignedToDouble(int32_t value, double& result) {
    const auto flipped = static_cast<int32_t>(static_cast<uint32_t>(value) ^ 0x80000000u);
    result = static_cast<double>(flipped) + 2147483648.0;
}

double clsAPIFile::FileSizeDouble() const {
    // FileSize leaves high untouched when it fails, so this zero makes the failed result 0.
    int32_t high = 0;
    const int32_t low = FileSize(high);
    double unsignedLow = 0;
    UnsignedToDouble(low, unsignedLow);
    return static_cast<double>(high) * 4294967296.0 + unsignedLow;
}

}  // namespace korvane
