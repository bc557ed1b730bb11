/*
 * Walks a byte span bit by bit with one cursor, pos_, that the reading methods share. Reads past
 * the end give zeros and set overrun_, which stays set, so a caller can parse a whole header and
 * check once at the end.
 */
#include "common/bit_reader.h"

namespace korvane {

uint32_t BitReader::bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t bit = 0;
        if (pos_ < data_.size() * 8) {
            bit = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u;
        } else {
            overrun_ = true;
        }
        ++pos_;
        value = (value << 1) | bit;
    }
    return value;
}

// Counts the zeros before the first 1 bit, then reads as many bits again: 00101 has two zeros, so
// the result is 3 + 1 = 4. More than 31 zeros counts as an overrun, which keeps the shift below
// 32.
uint32_t BitReader::ue() {
    int zeros = 0;
    while (!flag()) {
        if (overrun_ || ++zeros > 31) {
            overrun_ = true;
            return 0;
        }
    }
    if (zeros == 0) {
        return 0;
    }
    return ((1u << zeros) - 1u) + bits(zeros);
}

// Odd codes are positive and even ones negative: 1, 2, 3, 4 give 1, -1, 2, -2.
int32_t BitReader::se() {
    const uint32_t code = ue();
    const int32_t magnitude = int32_t((code + 1) / 2);
    return (code & 1u) ? magnitude : -magnitude;
}

void BitReader::skip(size_t count) {
    pos_ += count;
    if (pos_ > data_.size() * 8) {
        overrun_ = true;
    }
}

bool BitReader::moreRbspData() const {
    // The last set bit of the payload is rbsp_stop_one_bit; anything before it is data.
    size_t end = data_.size();
    while (end > 0 && data_[end - 1] == 0) {
        --end;
    }
    if (end == 0) {
        return false;
    }
    const uint8_t last = data_[end - 1];
    int trailing = 0;
    while (!((last >> trailing) & 1u)) {
        ++trailing;
    }
    const size_t stopBit = (end - 1) * 8 + size_t(7 - trailing);
    return pos_ < stopBit;
}

std::vector<uint8_t> UnescapeRbsp(std::span<const uint8_t> nal) {
    std::vector<uint8_t> out;
    out.reserve(nal.size());
    int zeros = 0;
    for (const uint8_t byte : nal) {
        if (zeros >= 2 && byte == 0x03) {
            zeros = 0;
            continue;
        }
        out.push_back(byte);
        // A dropped 0x03 restarts the count, so 00 00 03 03 keeps its second 03.
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

}  // namespace korvane
