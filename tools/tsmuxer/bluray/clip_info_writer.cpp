#include "bluray/clip_info_writer.h"

#include "bluray/byte_writer.h"
#include "bluray/ep_map.h"
#include "ts/psi_tables.h"

namespace tsmuxer {

namespace {

uint32_t Time45k(int64_t pts90k) {
    return uint32_t((uint64_t(pts90k) & 0x1FFFFFFFFull) >> 1);
}

void WriteCodingInfo(ByteWriter& out, const TreeStream& stream) {
    // length 8, stream_coding_type 8, the kind's attributes, then ISRC and reserved bytes up to
    // the fixed length of 21 that keeps every entry the same size.
    const size_t length = out.size();
    out.u8(0);
    out.u8(stream.codingType);
    switch (stream.kind) {
        case TrackKind::Video:
            out.u8(uint32_t(stream.format) << 4 | stream.rate);
            out.u8(uint32_t(kAspect16x9) << 4);  // aspect_ratio 4, reserved 2, oc_flag 0, 1
            break;
        case TrackKind::Audio:
            out.u8(uint32_t(stream.format) << 4 | stream.rate);
            out.text(stream.lang);
            break;
        case TrackKind::Subtitle:
            out.text(stream.lang);
            break;
    }
    while (out.size() - length - 1 < 21) {
        out.u8(0);
    }
    out.set8(length, 21);
}

}  // namespace

std::vector<uint8_t> BuildClipInfo(const ClipIndex& clip, const std::vector<TreeStream>& streams,
                                   uint16_t pcrPid, const TreeFlavour& flavour) {
    ByteWriter out;
    out.text("HDMV" + flavour.version());
    const size_t sequenceStart = out.reserve32();
    const size_t programStart = out.reserve32();
    const size_t cpiStart = out.reserve32();
    const size_t markStart = out.reserve32();
    out.u32(0);  // ExtensionData_start_address: none
    out.zeros(12);

    // ClipInfo()
    const size_t clipInfo = out.openLength32();
    out.u16(0);
    out.u8(1);   // clip_stream_type: AV stream
    out.u8(1);   // application_type: main TS of a movie
    out.u32(0);  // reserved 31, is_ATC_delta 0
    out.u32(kRecordingRate);
    out.u32(uint32_t(clip.packets));  // number_of_source_packets, byte 56
    out.zeros(128);
    const size_t typeInfo = out.openLength16();  // TS_type_info_block
    out.u8(0x80);                                // validity_flags
    out.text("HDMV");
    out.zeros(9 + 16);  // network information, stream format name
    out.closeLength16(typeInfo);
    out.closeLength32(clipInfo);
    out.align(4);

    // SequenceInfo(): one ATC sequence holding one STC sequence that covers the whole clip.
    out.set32(sequenceStart, uint32_t(out.size()));
    const size_t sequence = out.openLength32();
    out.u8(0);
    out.u8(1);   // number_of_ATC_sequences
    out.u32(0);  // SPN_ATC_start
    out.u8(1);   // number_of_STC_sequences
    out.u8(0);   // offset_STC_id
    out.u16(pcrPid);
    out.u32(0);  // SPN_STC_start
    out.u32(Time45k(clip.span.start));
    out.u32(Time45k(clip.span.end));
    out.closeLength32(sequence);
    out.align(4);

    // ProgramInfo(): one program from the first packet.
    out.set32(programStart, uint32_t(out.size()));
    const size_t program = out.openLength32();
    out.u8(0);
    out.u8(1);   // number_of_program_sequences
    out.u32(0);  // SPN_program_sequence_start
    out.u16(kPmtPid);
    out.u8(uint32_t(streams.size()));
    out.u8(0);  // number_of_groups
    for (const auto& stream : streams) {
        out.u16(stream.pid);
        WriteCodingInfo(out, stream);
    }
    out.closeLength32(program);
    out.align(4);

    // CPI(): the EP_map of the video PID.
    out.set32(cpiStart, uint32_t(out.size()));
    const size_t cpi = out.openLength32();
    out.u16(1);  // reserved 12, CPI_type 1 (EP_map)
    WriteEpMap(out, streams.front().pid, clip.entries);
    out.closeLength32(cpi);
    out.align(4);

    // ClipMark(): empty.
    out.set32(markStart, uint32_t(out.size()));
    out.u32(0);
    return out.take();
}

}  // namespace tsmuxer
