#pragma once

// Writing of bit fields and Exp-Golomb codes into an RBSP (ITU-T H.264, 7.2 and 9.1). The result
// still needs emulation prevention (nal_escape.h) before it goes into a NAL unit.

#include <cstdint>
#include <vector>

namespace tsmuxer {

class BitWriter {
  public:
    void bits(uint32_t value, int count);  // up to 32 bits, most significant first
    void flag(bool value) { bits(value ? 1u : 0u, 1); }
    void ue(uint32_t value);
    void se(int32_t value);
    bool byteAligned() const { return used_ == 0; }
    // rbsp_trailing_bits(): a one bit, then zeros up to the byte boundary (ITU-T H.264, 7.3.2.11).
    void trailingBits();

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

  private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;  // bits used in the last byte
};

}  // namespace tsmuxer
