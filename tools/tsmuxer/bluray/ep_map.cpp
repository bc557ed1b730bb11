#include "bluray/ep_map.h"

namespace tsmuxer {

uint32_t EndPositionClass(uint64_t packets) {
    const uint64_t bytes = packets * 192;
    static const uint64_t kLimits[] = {128, 256, 384, 576, 896, 1280};
    for (uint32_t i = 0; i < 6; ++i) {
        if (bytes < kLimits[i] * 1024) {
            return i + 1;
        }
    }
    return 7;
}

void WriteEpMap(ByteWriter& out, uint16_t pid, const std::vector<EntryPoint>& entries) {
    struct Coarse {
        uint32_t fineId;
        uint64_t pts;
        uint64_t spn;
    };
    // A coarse entry starts wherever the part of the time or packet number that the fine entry
    // cannot hold changes: PTS bits 19 and up, SPN bits 17 and up.
    std::vector<Coarse> coarse;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const uint64_t pts = uint64_t(entries[i].pts) & 0x1FFFFFFFFull;
        const uint64_t spn = entries[i].packet;
        if (coarse.empty() || (coarse.back().pts >> 19) != (pts >> 19) ||
            (coarse.back().spn >> 17) != (spn >> 17)) {
            coarse.push_back({i, pts, spn});
        }
    }
    const size_t mapStart = out.size();
    out.u8(0);  // reserved
    out.u8(1);  // number_of_stream_PID_entries
    out.u16(pid);
    // reserved 10, EP_stream_type 4 (1: video), number_of_EP_coarse_entries 16,
    // number_of_EP_fine_entries 18: 48 bits.
    const uint64_t packed = (uint64_t(1) << 34) | (uint64_t(coarse.size() & 0xFFFF) << 18) |
                            (uint64_t(entries.size()) & 0x3FFFF);
    out.u16(uint32_t(packed >> 32));
    out.u32(uint32_t(packed));
    const size_t startField = out.reserve32();  // EP_map_for_one_stream_PID_start_address
    out.align(2);
    const size_t blockStart = out.size();
    out.set32(startField, uint32_t(blockStart - mapStart));
    const size_t fineField = out.reserve32();  // EP_fine_table_start_address
    for (const auto& c : coarse) {
        // ref_to_EP_fine_id 18, PTS_EP_coarse 14, SPN_EP_coarse 32.
        out.u32((c.fineId & 0x3FFFF) << 14 | uint32_t((c.pts >> 19) & 0x3FFF));
        out.u32(uint32_t(c.spn));
    }
    out.set32(fineField, uint32_t(out.size() - blockStart));
    for (const auto& e : entries) {
        const uint64_t pts = uint64_t(e.pts) & 0x1FFFFFFFFull;
        // is_angle_change_point 1, I_end_position_offset 3, PTS_EP_fine 11, SPN_EP_fine 17.
        out.u32(EndPositionClass(e.endPacket - e.packet) << 28 |
                uint32_t((pts >> 9) & 0x7FF) << 17 | uint32_t(e.packet & 0x1FFFF));
    }
}

}  // namespace tsmuxer
