#include "stored_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane::unrar {

namespace {

// Closes a volume when its part is read, whichever way.
class Volume {
  public:
    explicit Volume(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
    }
    ~Volume() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

StoredRead ReadStoredData(const std::vector<std::string>& volumes,
                          const std::vector<DataPart>& parts, WriteBehind& writer,
                          std::string& error) {
    int64_t offset = 0;  // where the next piece belongs in the member
    for (const DataPart& part : parts) {
        if (part.volume >= volumes.size()) {
            error = "a part of the data lies in a volume that is missing";
            return StoredRead::kReadFailed;
        }
        const std::string& path = volumes[part.volume];
        const Volume volume(path);
        if (volume.fd() < 0) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return StoredRead::kReadFailed;
        }
        uint64_t done = 0;
        while (done < part.size) {
            size_t capacity = 0;
            char* buffer = writer.Claim(capacity);
            if (!buffer) {
                return StoredRead::kWriteFailed;
            }
            const size_t wanted = size_t(std::min<uint64_t>(capacity, part.size - done));
            size_t got = 0;
            while (got < wanted) {
                const ssize_t n = ::pread(volume.fd(), buffer + got, wanted - got,
                                          off_t(part.offset + done + got));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    error = "cannot read " + path + ": " + std::strerror(errno);
                    return StoredRead::kReadFailed;
                }
                if (n == 0) {
                    // The headers were read before: the volume has been cut since.
                    error = path + " ends in the middle of data";
                    return StoredRead::kReadFailed;
                }
                got += size_t(n);
            }
            writer.Queue(got, offset);
            offset += int64_t(got);
            done += got;
        }
    }
    return StoredRead::kDone;
}

}  // namespace korvane::unrar
