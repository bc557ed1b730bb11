#include "converter/output/patch_file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

namespace korvane {

bool PatchFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A 192-byte file has its first sync byte at offset 4 and the next one 192 bytes on.
    unsigned char head[197] = {};
    const bool m2ts = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                      head[4] == 0x47 && head[196] == 0x47;
    const off_t shift = m2ts ? 4 : 0;
    static constexpr unsigned char kTable[4] = {0x00, 0x00, 0xB0, 0x11};
    static constexpr unsigned char kStuffing[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const bool written =
        ::pwrite(fd, kTable, 4, 4 + shift) == 4 && ::pwrite(fd, kStuffing, 4, 64 + shift) == 4;
    ::close(fd);
    return written;
}

}  // namespace korvane
