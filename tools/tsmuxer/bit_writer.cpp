/*
 * Packs bit fields and Exp-Golomb codes into a growing byte vector; every write goes through one
 * bit loop that keeps used_ between 0 and 7.
 */
#include "bit_writer.h"

namespace tsmuxer {

void BitWriter::bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (used_ == 0) {
            bytes_.push_back(0);
        }
        if ((value >> i) & 1u) {
            bytes_.back() |= uint8_t(0x80u >> used_);
        }
        used_ = (used_ + 1) & 7;
    }
}

void BitWriter::ue(uint32_t value) {
    const uint64_t code = uint64_t(value) + 1;
    int length = 0;
    // Finds the index of the highest set bit: value 4 gives code 5 and length 2, written as 00
    // then 101.
    while ((code >> length) > 1) {
        ++length;
    }
    bits(0, length);
    // length + 1 bits of code; split so that no single call exceeds 32 bits.
    if (length + 1 > 32) {
        bits(uint32_t(code >> 32), length + 1 - 32);
        bits(uint32_t(code), 32);
    } else {
        bits(uint32_t(code), length + 1);
    }
}

void BitWriter::se(int32_t value) {
    ue(value > 0 ? uint32_t(value) * 2 - 1 : uint32_t(-int64_t(value)) * 2);
}

void BitWriter::trailingBits() {
    bits(1, 1);
    while (used_ != 0) {
        bits(0, 1);
    }
}

}  // namespace tsmuxer
