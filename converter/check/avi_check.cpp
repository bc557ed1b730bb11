/*
 * Reads the first 256 KiB of an AVI into memory and judges the file from the stream headers found
 * there. CheckAvi looks for the four-character chunk names as plain bytes with Find instead of
 * walking the RIFF lists, pairs each "strh" with the next "strf" and reads the format fields
 * through Le32. Breaches are gathered in the caller's report, and only a file that fails the RIFF
 * test ends the check early.
 */
#include "converter/check/avi_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <vector>

namespace korvane {

namespace {

// Gives 0 when the four bytes would run past the buffer. The uint8_t casts stop bytes from 0x80 up
// from sign-extending: 80 07 00 00 gives 0x780, which is 1920.
uint32_t Le32(const std::vector<char>& b, size_t at) {
    return at + 4 <= b.size()
               ? uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                     uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24
               : 0;
}

std::string Printable(std::string_view fourcc) {
    std::string text;
    for (const char c : fourcc) {
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// The next chunk named id at or after from; npos when none.
size_t Find(const std::vector<char>& b, std::string_view id, size_t from) {
    const auto at =
        std::search(b.begin() + long(std::min(from, b.size())), b.end(), id.begin(), id.end());
    return at == b.end() ? std::string_view::npos : size_t(at - b.begin());
}

}  // namespace

void CheckAvi(const std::string& path, bool part, CheckReport& report) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> b(256 * 1024);
    file.read(b.data(), long(b.size()));
    // A short file keeps just the bytes it has, and one that could not be opened keeps none, so it
    // fails the size test below.
    b.resize(size_t(file.gcount()));
    if (b.size() < 12 || std::string_view(b.data(), 4) != "RIFF" ||
        std::string_view(b.data() + 8, 4) != "AVI ") {
        report.refuse("not an AVI file");
        return;
    }
    struct stat st {};
    // FAT32 holds at most 4 GiB - 1 bytes per file.
    if (part && ::stat(path.c_str(), &st) == 0 && uint64_t(st.st_size) > 4294967295ull) {
        report.refuse("part of " + std::to_string(st.st_size) +
                      " bytes over FAT32's limit of 4 GiB - 1 bytes per file");
    }
    bool video = false;
    for (size_t at = Find(b, "strh", 0); at != std::string_view::npos;
         at = Find(b, "strh", at + 4)) {
        // The type read below ends at at + 12, so this bound keeps it inside the buffer.
        if (at + 16 > b.size()) {
            break;
        }
        const std::string_view type(b.data() + at + 8, 4);
        const size_t strf = Find(b, "strf", at + 8);
        // 28 is the 8-byte chunk header plus the 20 bytes up to the end of biCompression, the last
        // field read below.
        if (strf == std::string_view::npos || strf + 28 > b.size()) {
            continue;
        }
        // Only the first video stream is judged; later ones match neither branch.
        if (type == "vids" && !video) {
            video = true;
            // BITMAPINFOHEADER: biWidth at 4, biHeight at 8, biCompression at 16.
            const std::string_view fourcc(b.data() + strf + 8 + 16, 4);
            const int width = int(Le32(b, strf + 8 + 4));
            // The height is negative in a header for top-down rows, so the limit applies to its
            // magnitude.
            const int height = std::abs(int(int32_t(Le32(b, strf + 8 + 8))));
            // The console's player (DivX certified since system software 2.10) takes MPEG-4
            // Part 2 video under the XviD and DivX fourccs.
            std::string upper(fourcc);
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            if (upper != "XVID" && upper != "DIVX" && upper != "DX50") {
                report.refuse("video fourcc \"" + Printable(fourcc) +
                              "\": the console's AVI player takes XVID, DIVX or DX50");
            }
            if (width > 1920 || height > 1080) {
                report.refuse("picture " + std::to_string(width) + "x" + std::to_string(height) +
                              " larger than 1920x1080");
            }
        } else if (type == "auds") {
            // WAVEFORMATEX wFormatTag: MP3 0x55, MPEG audio 0x50, AC3 0x2000, PCM 1.
            const uint32_t tag = Le32(b, strf + 8) & 0xFFFF;
            // The tag is 16 bits wide and the mask drops the channel count read with it: 55 00 02
            // 00 gives 0x20055, then 0x55.
            if (tag != 0x55 && tag != 0x50 && tag != 0x2000 && tag != 1) {
                report.warn("audio format tag " + std::to_string(tag) +
                            " the console's AVI player may not play");
            }
        }
    }
    if (!video) {
        report.refuse("no video stream header");
    }
}

}  // namespace korvane
