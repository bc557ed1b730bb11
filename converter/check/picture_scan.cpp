#include "converter/check/picture_scan.h"

#include "common/bit_reader.h"

namespace korvane {

namespace {

constexpr size_t kPictureScan = 64 << 10;  // bytes of a video PES searched for its picture type

}  // namespace

size_t StartCode(const std::vector<uint8_t>& data, size_t from) {
    for (size_t i = from; i + 3 <= data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i;
        }
    }
    return data.size();
}

std::span<const uint8_t> PesPayload(const uint8_t* payload, size_t length) {
    if (length < 9 || payload[0] != 0 || payload[1] != 0 || payload[2] != 1) {
        return {};
    }
    const size_t skip = 9 + size_t(payload[8]);
    if (skip >= length) {
        return {};
    }
    return {payload + skip, length - skip};
}

namespace {

enum class Picture { Unknown, Key, Other };

// What the start of a video PES holds: a picture playback can start at (an H.264 IDR or I
// picture, an MPEG-2 I picture), another picture, or Unknown while its first picture header
// has not been seen yet.
Picture PictureAt(const std::vector<uint8_t>& head, int videotype) {
    for (size_t at = StartCode(head, 0); at + 3 < head.size(); at = StartCode(head, at + 3)) {
        const uint8_t code = head[at + 3];
        if (videotype == 0x1B) {
            // nal_unit_type (H.264 7.4.1): 5 is an IDR slice, 1 another slice, whose
            // slice_type (7.4.3, after first_mb_in_slice) says whether it is an I slice.
            if ((code & 0x1F) == 5) {
                return Picture::Key;
            }
            if ((code & 0x1F) == 1) {
                if (at + 4 + 8 > head.size()) {
                    return Picture::Unknown;
                }
                const std::vector<uint8_t> rbsp =
                    UnescapeRbsp(std::span<const uint8_t>(head.data() + at + 4, 8));
                BitReader header(rbsp);
                header.ue();
                const uint32_t type = header.ue() % 5;
                return type == 2 || type == 4 ? Picture::Key : Picture::Other;
            }
        } else if (code == 0x00) {
            // picture_header (ISO/IEC 13818-2 6.2.3): temporal_reference 10 bits, then
            // picture_coding_type 3 bits, 1 for an I picture.
            if (at + 6 > head.size()) {
                return Picture::Unknown;
            }
            return (head[at + 5] >> 3 & 7) == 1 ? Picture::Key : Picture::Other;
        }
    }
    return Picture::Unknown;
}

}  // namespace

void PictureScan::reset() {
    head_.clear();
    pending_ = false;
    packet_ = 0;
    started_ = false;
    lead_.clear();
    leadends_.clear();
    keys_.clear();
}

void PictureScan::feed(const uint8_t* payload, size_t length) {
    head_.insert(head_.end(), payload, payload + length);
    const Picture kind = PictureAt(head_, videotype);
    if (kind == Picture::Key) {
        keys_.push_back(packet_);
    }
    if (kind != Picture::Unknown || head_.size() > kPictureScan) {
        pending_ = false;
        head_.clear();
    }
}

void PictureScan::packet(const uint8_t* payload, size_t length, bool start, uint64_t index) {
    if (start) {
        started_ = true;
        head_.clear();
        pending_ = false;
        const std::span<const uint8_t> data = PesPayload(payload, length);
        if (data.empty()) {
            return;
        }
        pending_ = true;
        packet_ = index;
        feed(data.data(), data.size());
    } else if (pending_) {
        feed(payload, length);
    } else if (!started_ && lead_.size() <= kPictureScan) {
        // Enough for the scan before to finish a pending picture with.
        lead_.insert(lead_.end(), payload, payload + length);
        leadends_.push_back(lead_.size());
    }
}

// Only the scan of the file's start appends: its own lead is never needed.
void PictureScan::append(const PictureScan& later) {
    size_t from = 0;
    for (size_t i = 0; pending_ && i < later.leadends_.size(); ++i) {
        feed(later.lead_.data() + from, later.leadends_[i] - from);
        from = later.leadends_[i];
    }
    // From later's first PES start on, later saw what one scan would have seen.
    if (later.started_) {
        started_ = true;
        head_ = later.head_;
        pending_ = later.pending_;
        packet_ = later.packet_;
    }
    keys_.insert(keys_.end(), later.keys_.begin(), later.keys_.end());
}

}  // namespace korvane
