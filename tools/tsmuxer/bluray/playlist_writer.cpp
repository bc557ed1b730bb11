#include "bluray/playlist_writer.h"

#include "bluray/byte_writer.h"

namespace tsmuxer {

namespace {

uint32_t Time45k(int64_t pts90k) {
    return uint32_t((uint64_t(pts90k) & 0x1FFFFFFFFull) >> 1);
}

void WriteStreamEntry(ByteWriter& out, const TreeStream& stream) {
    // stream_entry(): length 9, stream_type 1 (in the play item's own clip), PID, reserved.
    out.u8(9);
    out.u8(1);
    out.u16(stream.pid);
    out.zeros(6);
    // stream_attributes(): length 5.
    out.u8(5);
    out.u8(stream.codingType);
    switch (stream.kind) {
        case TrackKind::Video:
            out.u8(uint32_t(stream.format) << 4 | stream.rate);
            out.zeros(3);
            break;
        case TrackKind::Audio:
            out.u8(uint32_t(stream.format) << 4 | stream.rate);
            out.text(stream.lang);
            break;
        case TrackKind::Subtitle:
            out.text(stream.lang);
            out.u8(0);
            break;
    }
}

void WriteStnTable(ByteWriter& out, const std::vector<TreeStream>& streams) {
    const size_t length = out.openLength16();
    out.u16(0);
    int counts[3] = {0, 0, 0};
    for (const auto& stream : streams) {
        ++counts[int(stream.kind)];
    }
    // Primary video, primary audio, PG, IG, secondary audio, secondary video, PiP PG, DV.
    out.u8(uint32_t(counts[int(TrackKind::Video)]));
    out.u8(uint32_t(counts[int(TrackKind::Audio)]));
    out.u8(uint32_t(counts[int(TrackKind::Subtitle)]));
    out.zeros(5);
    out.zeros(4);
    for (const TrackKind kind : {TrackKind::Video, TrackKind::Audio, TrackKind::Subtitle}) {
        for (const auto& stream : streams) {
            if (stream.kind == kind) {
                WriteStreamEntry(out, stream);
            }
        }
    }
    out.closeLength16(length);
}

}  // namespace

std::vector<uint8_t> BuildPlaylist(const std::vector<PlayItem>& items,
                                   const std::vector<TreeStream>& streams,
                                   const std::vector<PlayListMark>& marks,
                                   const TreeFlavour& flavour) {
    ByteWriter out;
    out.text("MPLS" + flavour.version());
    const size_t playlistStart = out.reserve32();
    const size_t markStart = out.reserve32();
    out.u32(0);  // ExtensionData_start_address: none
    out.zeros(20);

    // AppInfoPlayList(), 14 bytes after its length.
    const size_t appInfo = out.openLength32();
    out.u8(0);
    out.u8(1);     // PlayList_playback_type: sequential
    out.u16(0);    // playback_count (reserved for sequential playback)
    out.zeros(8);  // UO_mask_table: every user operation allowed
    out.u16(0);    // random_access, audio_mix_app, lossless_may_bypass_mixer flags, reserved
    out.closeLength32(appInfo);

    // PlayList() at byte 58.
    out.set32(playlistStart, uint32_t(out.size()));
    const size_t playlist = out.openLength32();
    out.u16(0);
    out.u16(uint32_t(items.size()));
    out.u16(0);  // number_of_SubPaths
    for (const auto& item : items) {
        const size_t length = out.openLength16();
        out.text(item.clip);
        out.text("M2TS");
        // reserved 11, is_multi_angle 0, connection_condition 4.
        out.u16(item.seamless ? 6 : 1);
        out.u8(0);  // ref_to_STC_id
        out.u32(Time45k(item.in));
        out.u32(Time45k(item.out));
        out.zeros(8);  // UO_mask_table
        out.u8(0);     // PlayItem_random_access_flag 0, reserved 7
        out.u8(0);     // still_mode: none
        out.u16(0);    // still_time
        WriteStnTable(out, streams);
        out.closeLength16(length);
    }
    out.closeLength32(playlist);

    // PlayListMark(): entry marks (type 1), each 14 bytes.
    out.set32(markStart, uint32_t(out.size()));
    const size_t markSection = out.openLength32();
    out.u16(uint32_t(marks.size()));
    for (const auto& mark : marks) {
        out.u8(0);
        out.u8(1);  // mark_type: entry mark
        out.u16(uint32_t(mark.item));
        out.u32(Time45k(mark.time));
        out.u16(0xFFFF);  // entry_ES_PID: none
        out.u32(0);       // duration
    }
    out.closeLength32(markSection);
    return out.take();
}

}  // namespace tsmuxer
