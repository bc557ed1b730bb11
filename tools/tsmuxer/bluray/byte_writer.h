#pragma once

// Big-endian writer for the Blu-ray database files (index, movie object, playlist, clip info),
// whose fields are unsigned, most significant byte first, with lengths that count the bytes
// after themselves and start addresses counted from the start of the file.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tsmuxer {

class ByteWriter {
  public:
    void u8(uint32_t value) { data_.push_back(uint8_t(value)); }
    void u16(uint32_t value);
    void u32(uint32_t value);
    void text(std::string_view text) { data_.insert(data_.end(), text.begin(), text.end()); }
    void zeros(size_t count) { data_.insert(data_.end(), count, 0); }
    // Zeros up to the next multiple of `unit` bytes.
    void align(size_t unit);

    size_t size() const { return data_.size(); }
    // Leaves room for a field written later with set16/set32.
    size_t reserve16();
    size_t reserve32();
    void set8(size_t at, uint32_t value) { data_[at] = uint8_t(value); }
    void set16(size_t at, uint32_t value);
    void set32(size_t at, uint32_t value);
    // A length field before a block: reserve, write the block, then close it, which stores the
    // number of bytes written after the field.
    size_t openLength16() { return reserve16(); }
    size_t openLength32() { return reserve32(); }
    void closeLength16(size_t at);
    void closeLength32(size_t at);

    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t> take() { return std::move(data_); }

  private:
    std::vector<uint8_t> data_;
};

}  // namespace tsmuxer
