/*
 * Walks the start of a Matroska file element by element and collects the number and type of each
 * track. EbmlReader decodes element headers and keeps its own byte offset, which ReadMkvTracks
 * compares with the end offsets of Tracks and TrackEntry to know when to leave a level. Elements
 * of no interest are passed over by seeking. A file that fails the first checks gives an empty
 * list, not an error.
 */
#include "input/reader_mkv_tracks.h"

#include <cstdio>
#include <memory>

namespace tsmuxer {

namespace {

// IDs keep their length marker bits, the form header() returns, so they compare directly.
constexpr uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackNumber = 0xD7;
constexpr uint32_t kTrackType = 0x83;
// A coded size holds at most 56 bits, so this value cannot clash with a real one.
constexpr uint64_t kUnknownSize = UINT64_MAX;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

class EbmlReader {
  public:
    explicit EbmlReader(std::FILE* file) : file_(file) {}

    // Variable-length integer (RFC 8794, 4): the leading zeros give the length.
    bool vint(uint64_t& value, bool keepMarker, int& length) {
        const int first = std::fgetc(file_);
        // A zero first byte would mean a length above 8, which is refused.
        if (first == EOF || first == 0) {
            return false;
        }
        length = 1;
        while (!(first & (0x80 >> (length - 1)))) {
            ++length;
        }
        // A size loses its marker bit: for 0x40 0x7F the length is 2, 0x40 & 0x3F leaves 0, and
        // the second byte makes it 127.
        value = keepMarker ? uint64_t(first) : uint64_t(first) & (0xFFu >> length);
        bool allOnes = value == (0xFFu >> length);
        for (int i = 1; i < length; ++i) {
            const int byte = std::fgetc(file_);
            if (byte == EOF) {
                return false;
            }
            allOnes = allOnes && byte == 0xFF;
            value = value << 8 | uint64_t(byte);
        }
        if (!keepMarker && allOnes) {
            value = kUnknownSize;
        }
        // Counted only after a complete read; a failed call leaves pos_ as it was.
        pos_ += uint64_t(length);
        return true;
    }
    bool header(uint32_t& id, uint64_t& size) {
        uint64_t rawId = 0;
        int length = 0;
        if (!vint(rawId, true, length) || length > 4) {
            return false;
        }
        id = uint32_t(rawId);
        return vint(size, false, length);
    }
    bool skip(uint64_t size) {
        // The seek is absolute, so pos_ alone decides where reading goes on.
        pos_ += size;
        return std::fseek(file_, long(pos_), SEEK_SET) == 0;
    }
    bool unsignedValue(uint64_t size, uint64_t& value) {
        value = 0;
        for (uint64_t i = 0; i < size; ++i) {
            const int byte = std::fgetc(file_);
            if (byte == EOF) {
                return false;
            }
            value = value << 8 | uint64_t(byte);
        }
        pos_ += size;
        return true;
    }
    uint64_t pos() const { return pos_; }

  private:
    std::FILE* file_;
    uint64_t pos_ = 0;
};

}  // namespace

std::vector<MkvTrackEntry> ReadMkvTracks(const std::string& path) {
    std::vector<MkvTrackEntry> tracks;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return tracks;
    }
    EbmlReader r(file.get());
    uint32_t id = 0;
    uint64_t size = 0;
    if (!r.header(id, size) || id != kEbmlHeader || !r.skip(size)) {
        return tracks;
    }
    if (!r.header(id, size) || id != kSegment) {
        return tracks;
    }
    // Level-1 elements of the segment up to the first cluster.
    while (r.header(id, size)) {
        // An unknown size gives no offset to skip to, so the walk ends there too.
        if (id == kCluster || size == kUnknownSize) {
            break;
        }
        if (id != kTracks) {
            if (!r.skip(size)) {
                break;
            }
            continue;
        }
        // Taken now, because the nested header() calls overwrite size.
        const uint64_t tracksEnd = r.pos() + size;
        while (r.pos() < tracksEnd && r.header(id, size)) {
            if (id != kTrackEntry) {
                r.skip(size);
                continue;
            }
            MkvTrackEntry entry;
            const uint64_t entryEnd = r.pos() + size;
            while (r.pos() < entryEnd && r.header(id, size)) {
                if (id == kTrackNumber) {
                    r.unsignedValue(size, entry.number);
                } else if (id == kTrackType) {
                    r.unsignedValue(size, entry.type);
                } else {
                    r.skip(size);
                }
            }
            // Seeks back to pos_, since a failed read may have consumed bytes that pos_ does not
            // count.
            r.skip(0);
            tracks.push_back(entry);
        }
        break;
    }
    return tracks;
}

}  // namespace tsmuxer
