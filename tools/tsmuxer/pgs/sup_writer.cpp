/*
 * Draws cues with a PgsEncoder and stores the resulting segments as a .sup file. WriteSupFile
 * pulls display sets until the encoder has no more, and SupSegmentBytes puts the header with the
 * times before each segment.
 */
#include "sup_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "mux_error.h"

namespace tsmuxer {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

}  // namespace

std::vector<uint8_t> SupSegmentBytes(const PgsSegment& segment) {
    std::vector<uint8_t> out = {'P', 'G'};
    // The header's times are unsigned, so a negative time is written as 0 instead of wrapping to a
    // huge value.
    Put32(out, uint32_t(std::max<int64_t>(segment.pts, 0)));
    Put32(out, uint32_t(std::max<int64_t>(segment.dts, 0)));
    const std::vector<uint8_t> bytes = SegmentBytes(segment);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

size_t WriteSupFile(std::vector<SubtitleCue> cues, const TextStyle& style, const std::string& path,
                    GlyphFallback fallback) {
    // Built before the file is opened, so a style it rejects leaves nothing on disk.
    PgsEncoder encoder(std::move(cues), style, fallback);
    const std::string part = path + ".part";
    size_t sets = 0;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw MuxError("cannot write \"" + part + "\": " + std::strerror(errno));
        }
        try {
            DisplaySet set;
            while (encoder.next(set)) {
                for (const PgsSegment& segment : set.segments) {
                    const std::vector<uint8_t> bytes = SupSegmentBytes(segment);
                    out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
                }
                ++sets;
            }
            // Closing flushes the buffer, so the check after it also sees errors that show up
            // late, such as a full disk.
            out.close();
            if (!out) {
                throw MuxError("cannot write \"" + part + "\": " + std::strerror(errno));
            }
        } catch (...) {
            // Close before removing, since some platforms refuse to delete an open file.
            out.close();
            std::remove(part.c_str());
            throw;
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        // Taken before std::remove, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        std::remove(part.c_str());
        throw MuxError("cannot rename \"" + part + "\" to \"" + path + "\": " + reason);
    }
    return sets;
}

}  // namespace tsmuxer
