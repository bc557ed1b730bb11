#pragma once

// Reading of bit fields and Exp-Golomb codes from an RBSP (emulation prevention already removed),
// as ITU-T H.264, 7.2 and 9.1 define them. The multiplexer and the output check read H.264
// headers through it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

class BitReader {
  public:
    explicit BitReader(std::span<const uint8_t> data) : data_(data) {}

    uint32_t bits(int count);  // up to 32 bits, most significant first
    bool flag() { return bits(1) != 0; }
    uint32_t ue();  // ue(v), ITU-T H.264, 9.1
    int32_t se();   // se(v), ITU-T H.264, 9.1.1
    void skip(size_t count);

    size_t position() const { return pos_; }
    size_t size() const { return data_.size() * 8; }
    // True once a read went past the end; the values read then are zeros.
    bool overrun() const { return overrun_; }
    // True when RBSP data remains before the trailing stop bit (ITU-T H.264, 7.2 more_rbsp_data).
    bool moreRbspData() const;

  private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool overrun_ = false;
};

// The RBSP of a NAL unit payload: every 0x03 that follows two zero bytes removed (emulation
// prevention, ITU-T H.264, 7.4.1).
std::vector<uint8_t> UnescapeRbsp(std::span<const uint8_t> nal);

}  // namespace korvane
