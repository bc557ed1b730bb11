#include "ts/ts_packetizer.h"

#include <algorithm>
#include <cstring>

#include "ts/pes_header.h"

namespace tsmuxer {

namespace {

// Minimum spacing of arrival times: 188 bytes at the 48 Mbit/s TS_recording_rate of Blu-ray
// clips, i.e. 846 ticks of 27 MHz. Data that would arrive after its decoding time is sent
// faster instead (1 tick), so the clock never falls behind the decoder.
constexpr int64_t kPacketGap = 846;
// How long before its decoding time a frame starts to arrive (27 MHz).
constexpr int64_t kVideoLead = 27000000 / 2;         // 500 ms
constexpr int64_t kAudioLead = 27000000 / 5;         // 200 ms
constexpr int64_t kDeadlineMargin = 27000000 / 100;  // 10 ms

}  // namespace

TsPacketizer::TsPacketizer(const TsSettings& settings, PacketSink& sink)
    : settings_(settings), sink_(sink), packetSize_(settings.sourcePackets ? 192 : 188) {
    pes_.reserve(1 << 20);
}

int TsPacketizer::addStream(const StreamLabel& label, int64_t frameDuration) {
    Stream stream{label, 0, 0, frameDuration};
    if (settings_.extendedAudioId && label.kind == TrackKind::Audio &&
        (label.streamType == 0x81 || label.streamType == 0x82)) {
        stream.label.streamId = 0xFD;
        stream.label.streamIdExtension = 0x71;
    }
    // PIDs as Blu-ray players expect them: video 0x1011, audio from 0x1100, PG from 0x1200,
    // numbered within each kind in the order the streams are added.
    int sameKind = 0;
    for (const auto& s : streams_) {
        sameKind += s.label.kind == label.kind ? 1 : 0;
    }
    switch (label.kind) {
        case TrackKind::Video:
            stream.pid = uint16_t(kVideoPid + sameKind);
            break;
        case TrackKind::Audio:
            stream.pid = uint16_t(kFirstAudioPid + sameKind);
            break;
        case TrackKind::Subtitle:
            stream.pid = uint16_t(kFirstSubtitlePid + sameKind);
            break;
    }
    streams_.push_back(stream);
    return int(streams_.size()) - 1;
}

int64_t TsPacketizer::sendTime(int stream, int64_t dts) const {
    const bool video = streams_[size_t(stream)].label.kind == TrackKind::Video;
    return dts * 300 - (video ? kVideoLead : kAudioLead);
}

uint8_t* TsPacketizer::newPacket() {
    slot_ = sink_.reserve(packetSize_);
    return settings_.sourcePackets ? slot_ + 4 : slot_;
}

int64_t TsPacketizer::arrival(int64_t wanted, int64_t deadline) {
    int64_t t = std::max(wanted, clock_ + kPacketGap);
    if (t > deadline) {
        t = std::max(wanted, clock_ + 1);
    }
    clock_ = t;
    return t;
}

void TsPacketizer::emit(int64_t time) {
    if (settings_.sourcePackets) {
        // TP_extra_header: copy_permission_indicator 2 bits (0), arrival_time_stamp 30 bits.
        const uint32_t ats = uint32_t(time) & 0x3FFFFFFF;
        slot_[0] = uint8_t(ats >> 24);
        slot_[1] = uint8_t(ats >> 16);
        slot_[2] = uint8_t(ats >> 8);
        slot_[3] = uint8_t(ats);
    }
    sink_.commit(packetSize_);
}

void TsPacketizer::writeSection(uint16_t pid, uint8_t& continuity,
                                const std::vector<uint8_t>& section) {
    uint8_t* p = newPacket();
    p[0] = 0x47;
    p[1] = uint8_t(0x40 | (pid >> 8));  // payload_unit_start_indicator
    p[2] = uint8_t(pid);
    p[3] = uint8_t(0x10 | (continuity & 0x0F));
    continuity = uint8_t((continuity + 1) & 0x0F);
    p[4] = 0;  // pointer_field
    std::memcpy(p + 5, section.data(), section.size());
    std::memset(p + 5 + section.size(), 0xFF, 183 - section.size());
    emit(arrival(clock_, INT64_MAX));
}

void TsPacketizer::writePsi() {
    writeSection(kPatPid, patCc_, pat_);
    writeSection(kPmtPid, pmtCc_, pmt_);
    if (settings_.sourcePackets) {
        writeSection(kSitPid, sitCc_, sit_);
    }
    lastPsi_ = clock_;
}

void TsPacketizer::writePcr(int64_t wanted) {
    const int64_t t = arrival(wanted, INT64_MAX);
    const uint16_t pid = settings_.pcrOnOwnPid ? kPcrPid : kVideoPid;
    uint8_t* p = newPacket();
    p[0] = 0x47;
    p[1] = uint8_t(pid >> 8);
    p[2] = uint8_t(pid);
    // adaptation_field_control '10' (adaptation field only): the continuity counter does not
    // advance (ISO/IEC 13818-1, 2.4.3.3), so any value that keeps the PID's sequence will do.
    uint8_t cc = 0;
    for (const auto& s : streams_) {
        if (s.pid == pid) {
            cc = uint8_t((s.continuity + 15) & 0x0F);
        }
    }
    p[3] = uint8_t(0x20 | cc);
    p[4] = 183;   // adaptation_field_length
    p[5] = 0x10;  // PCR_flag
    // program_clock_reference_base 33 bits (27 MHz / 300), 6 reserved bits, extension 9 bits.
    const uint64_t base = uint64_t(t / 300) & 0x1FFFFFFFFull;
    const uint32_t ext = uint32_t(t % 300);
    p[6] = uint8_t(base >> 25);
    p[7] = uint8_t(base >> 17);
    p[8] = uint8_t(base >> 9);
    p[9] = uint8_t(base >> 1);
    p[10] = uint8_t((base & 1) << 7 | 0x7E | (ext >> 8));
    p[11] = uint8_t(ext);
    std::memset(p + 12, 0xFF, 188 - 12);
    emit(t);
    lastPcr_ = t;
}

void TsPacketizer::emitDue(int64_t before) {
    // Keep PCR and PSI on their spacing even across a pause in the data: the repeated packets
    // take the times they are due at, not the time of the data that follows.
    for (;;) {
        const int64_t pcrDue = lastPcr_ + kPcrInterval;
        const int64_t psiDue = lastPsi_ + kPsiInterval;
        if (std::min(pcrDue, psiDue) > before) {
            return;
        }
        if (psiDue <= pcrDue) {
            // A PCR right in front of the tables puts them on the clock for a reader that
            // interpolates between PCRs (ISO/IEC 13818-1, 2.4.2.2).
            writePcr(std::max(clock_, psiDue - kPacketGap));
            writePsi();
        } else {
            writePcr(pcrDue);
        }
    }
}

void TsPacketizer::writeFrame(int index, const EsFrame& frame) {
    Stream& stream = streams_[size_t(index)];
    const int64_t target = sendTime(index, frame.dts);
    if (!started_) {
        started_ = true;
        std::vector<PmtStream> entries;
        for (const auto& s : streams_) {
            entries.push_back({s.label.streamType, s.pid});
        }
        pat_ = BuildPat(settings_.sourcePackets ? kSitPid : kNitPid);
        pmt_ = BuildPmt(settings_.pcrOnOwnPid ? kPcrPid : kVideoPid, entries);
        sit_ = BuildSit(6000000);
        clock_ = target - 8 * kPacketGap;
        writePsi();
        writePcr(clock_);
    }

    const bool video = stream.label.kind == TrackKind::Video;
    const size_t frameSize = frame.size();
    BuildPesHeader(stream.label, frame, frameSize, pes_);
    // The PES packet as pieces: its header, then the frame's own.
    parts_.clear();
    parts_.push_back(pes_);
    if (frame.pieces.empty()) {
        parts_.push_back(frame.data);
    } else {
        parts_.insert(parts_.end(), frame.pieces.begin(), frame.pieces.end());
    }
    size_t part = 0, partPos = 0;

    const int64_t deadline = frame.dts * 300 - kDeadlineMargin;
    const size_t total = pes_.size() + frameSize;
    const bool entry = video && frame.randomAccess;
    const size_t packets = (total + 183) / 184;
    if (entry) {
        // The tables sit between two PCRs, so that a reader interpolating between PCRs
        // (ISO/IEC 13818-1, 2.4.2.2) places them right; a split may cut in front of them.
        const int64_t firstWanted = target - int64_t(packets) * kPacketGap;
        emitDue(firstWanted);
        writePcr(std::max(clock_, firstWanted - kPacketGap * 5));
        sink_.beginEntryPoint();
        writePsi();
        writePcr(clock_);
        sink_.entryPicture(frame.pts);
    }
    if (video) {
        sink_.videoPicture(frame.pts, frame.pts + stream.frameDuration);
    }
    size_t pos = 0;
    for (size_t k = 0; pos < total; ++k) {
        // Packets of a large frame spread back from its target time at the minimum spacing.
        const int64_t wanted = target - int64_t(packets - 1 - k) * kPacketGap;
        emitDue(std::max(wanted, clock_));
        const int64_t t = arrival(wanted, deadline);
        uint8_t* p = newPacket();
        const size_t remaining = total - pos;
        const bool first = pos == 0;
        const bool randomAccessFlag = first && entry;
        size_t adaptation = 0;  // bytes of adaptation field including its length byte
        if (randomAccessFlag) {
            adaptation = 2;
        }
        size_t payload = std::min(remaining, 184 - adaptation);
        if (payload < remaining) {
            payload = 184 - adaptation;
        } else {
            adaptation = 184 - payload;
        }
        p[0] = 0x47;
        p[1] = uint8_t((first ? 0x40 : 0x00) | (stream.pid >> 8));
        p[2] = uint8_t(stream.pid);
        p[3] = uint8_t((adaptation ? 0x30 : 0x10) | stream.continuity);
        stream.continuity = uint8_t((stream.continuity + 1) & 0x0F);
        uint8_t* body = p + 4;
        if (adaptation) {
            body[0] = uint8_t(adaptation - 1);
            if (adaptation > 1) {
                body[1] = randomAccessFlag ? 0x40 : 0x00;  // random_access_indicator
                std::memset(body + 2, 0xFF, adaptation - 2);
            }
            body += adaptation;
        }
        for (size_t copied = 0; copied < payload;) {
            const std::span<const uint8_t> from = parts_[part];
            const size_t n = std::min(payload - copied, from.size() - partPos);
            std::memcpy(body + copied, from.data() + partPos, n);
            copied += n;
            partPos += n;
            if (partPos == from.size()) {
                ++part;
                partPos = 0;
            }
        }
        pos += payload;
        emit(t);
    }
    if (entry) {
        sink_.endEntryPicture();
    }
}

}  // namespace tsmuxer
