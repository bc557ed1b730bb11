/*
 * Escapes an RBSP in one pass by counting the zero bytes just written: 00 00 01 becomes 00 00 03
 * 01.
 */
#include "es/h264/nal_escape.h"

namespace tsmuxer {

std::vector<uint8_t> EscapeRbsp(std::span<const uint8_t> rbsp) {
    std::vector<uint8_t> out;
    out.reserve(rbsp.size() + rbsp.size() / 64 + 2);
    int zeros = 0;
    for (const uint8_t byte : rbsp) {
        if (zeros >= 2 && byte <= 0x03) {
            out.push_back(0x03);
            // The inserted byte breaks the run, so 00 00 00 00 becomes 00 00 03 00 00.
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

}  // namespace tsmuxer
