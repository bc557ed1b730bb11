#include "ts/psi_tables.h"

#include <array>

namespace tsmuxer {

namespace {

// The CRC-32 of ISO/IEC 13818-1, Annex A: polynomial 0x04C11DB7, initial value 0xFFFFFFFF,
// no reflection, no final inversion.
std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        table[i] = crc;
    }
    return table;
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// Fills in section_length (12 bits after table_id) and appends the CRC.
std::vector<uint8_t> Finish(std::vector<uint8_t> section) {
    const size_t length = section.size() - 3 + 4;
    section[1] = uint8_t((section[1] & 0xF0) | ((length >> 8) & 0x0F));
    section[2] = uint8_t(length);
    const uint32_t crc = MpegCrc32(section);
    for (int shift = 24; shift >= 0; shift -= 8) {
        section.push_back(uint8_t(crc >> shift));
    }
    return section;
}

// The long section header: table_id, section_syntax_indicator 1, table_id_extension, version 0,
// current_next_indicator 1, section_number 0, last_section_number 0.
std::vector<uint8_t> LongHeader(uint8_t tableId, uint16_t extension, uint8_t reservedBits) {
    std::vector<uint8_t> s = {tableId, uint8_t(0x80 | reservedBits), 0};
    Put16(s, extension);
    s.push_back(0xC1);
    s.push_back(0);
    s.push_back(0);
    return s;
}

}  // namespace

uint32_t MpegCrc32(std::span<const uint8_t> data) {
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t byte : data) {
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

std::vector<uint8_t> BuildPat(uint16_t networkPid) {
    std::vector<uint8_t> s = LongHeader(0x00, 0x0000, 0x30);  // transport_stream_id 0
    Put16(s, 0);                                              // program_number 0: network_PID
    Put16(s, 0xE000 | networkPid);
    Put16(s, kProgramNumber);
    Put16(s, 0xE000 | kPmtPid);
    return Finish(std::move(s));
}

std::vector<uint8_t> BuildPmt(uint16_t pcrPid, const std::vector<PmtStream>& streams) {
    std::vector<uint8_t> s = LongHeader(0x02, kProgramNumber, 0x30);
    Put16(s, 0xE000 | pcrPid);
    // Program descriptors of Blu-ray/AVCHD streams: registration_descriptor "HDMV" (2.6.8),
    // which also tells demuxers to read stream types 0x80-0x86 as the Blu-ray audio formats, and
    // the copy-control descriptor 0x88 with no restriction.
    static const uint8_t kDescriptors[] = {0x05, 0x04, 'H',  'D',  'M',  'V',
                                           0x88, 0x04, 0x0F, 0xFF, 0xFC, 0xFC};
    Put16(s, 0xF000 | sizeof kDescriptors);
    s.insert(s.end(), std::begin(kDescriptors), std::end(kDescriptors));
    for (const auto& stream : streams) {
        s.push_back(stream.streamType);
        Put16(s, 0xE000 | stream.pid);
        Put16(s, 0xF000);  // ES_info_length 0
    }
    return Finish(std::move(s));
}

std::vector<uint8_t> BuildSit(uint32_t peakRate) {
    // selection_information_section: table_id 0x7F, reserved_future_use extension 0xFFFF.
    std::vector<uint8_t> s = LongHeader(0x7F, 0xFFFF, 0x70);
    // partial_transport_stream_descriptor (EN 300 468, 6.2.30): peak_rate in 400 bit/s units,
    // smoothing rate and buffer left undefined (all ones).
    const uint32_t peak = peakRate * 8 / 400;
    const uint8_t descriptor[10] = {0x63,
                                    0x08,
                                    uint8_t(0xC0 | ((peak >> 16) & 0x3F)),
                                    uint8_t(peak >> 8),
                                    uint8_t(peak),
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF};
    Put16(s, 0xF000 | sizeof descriptor);  // transmission_info_loop_length
    s.insert(s.end(), std::begin(descriptor), std::end(descriptor));
    Put16(s, kProgramNumber);            // service_id
    Put16(s, 0x8000 | 0x1000 | 0x0000);  // reserved_future_use, running_status 1, loop length 0
    return Finish(std::move(s));
}

}  // namespace tsmuxer
