/*
 * Appends big-endian fields to one byte vector and fills in lengths and addresses once they are
 * known. The reserve calls return an offset, not a pointer, so it stays valid when the vector
 * grows.
 */
#include "bluray/byte_writer.h"

#include <stdexcept>

namespace tsmuxer {

void ByteWriter::u16(uint32_t value) {
    data_.push_back(uint8_t(value >> 8));
    data_.push_back(uint8_t(value));
}

void ByteWriter::u32(uint32_t value) {
    data_.push_back(uint8_t(value >> 24));
    data_.push_back(uint8_t(value >> 16));
    data_.push_back(uint8_t(value >> 8));
    data_.push_back(uint8_t(value));
}

void ByteWriter::align(size_t unit) {
    // Counts from the start of the buffer: 5 bytes with unit 4 grow to 8.
    while (data_.size() % unit != 0) {
        data_.push_back(0);
    }
}

size_t ByteWriter::reserve16() {
    zeros(2);
    return data_.size() - 2;
}

size_t ByteWriter::reserve32() {
    zeros(4);
    return data_.size() - 4;
}

void ByteWriter::set16(size_t at, uint32_t value) {
    data_[at] = uint8_t(value >> 8);
    data_[at + 1] = uint8_t(value);
}

void ByteWriter::set32(size_t at, uint32_t value) {
    data_[at] = uint8_t(value >> 24);
    data_[at + 1] = uint8_t(value >> 16);
    data_[at + 2] = uint8_t(value >> 8);
    data_[at + 3] = uint8_t(value);
}

void ByteWriter::closeLength16(size_t at) {
    // The block ends at the current end of the data, so nested blocks must be closed innermost
    // first. With the field at 10 and 20 bytes in total, 8 is stored.
    const size_t length = data_.size() - at - 2;
    if (length > 0xFFFF) {
        throw std::length_error("a 16-bit length field cannot hold its block");
    }
    set16(at, uint32_t(length));
}

void ByteWriter::closeLength32(size_t at) {
    set32(at, uint32_t(data_.size() - at - 4));
}

}  // namespace tsmuxer
