/*
 * Moves a stored member's bytes from its volumes into the writer's ring. Each part's volume is
 * opened in turn, and a slot is claimed, filled by positioned reads and queued with its place in
 * the member. Reaching the end means that everything is queued, not that it is written, so the
 * caller still has to call Drain() before it relies on the file or the CRC-32.
 */
#include "stored_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "unique_fd.h"

namespace korvane::unrar {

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
        const UniqueFd volume(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (volume.get() < 0) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return StoredRead::kReadFailed;
        }
        ::posix_fadvise(volume.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        uint64_t done = 0;
        while (done < part.size) {
            size_t capacity = 0;
            char* buffer = writer.Claim(capacity);
            // `error` stays untouched here: the reason for a failed write is in the output file's
            // error().
            if (!buffer) {
                return StoredRead::kWriteFailed;
            }
            // With 256 KiB slots, a part of 600 KiB goes out as pieces of 256, 256 and 88 KiB.
            const size_t wanted = size_t(std::min<uint64_t>(capacity, part.size - done));
            size_t got = 0;
            // pread() may return less than asked, so the slot is filled in rounds; a failure
            // midway leaves it unqueued, and the writer never sees it.
            while (got < wanted) {
                const ssize_t n = ::pread(volume.get(), buffer + got, wanted - got,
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
            // Runs on across parts, while `done` starts again at zero for each.
            offset += int64_t(got);
            done += got;
        }
    }
    return StoredRead::kDone;
}

}  // namespace korvane::unrar
