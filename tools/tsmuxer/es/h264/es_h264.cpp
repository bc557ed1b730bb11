/*
 * Turns H.264 packets into access units with fresh delimiters, parameter sets and timing SEI. The
 * track pulls a packet, has the rewriter split and classify it, works out a presentation time and
 * parks the unit by serial number while the timeline settles decoding times. When the timeline
 * releases an entry, the rewriter assembles the parked unit. Analysis thus runs in packet order
 * and may run ahead of assembly, and both use the same stored parameter sets and active SPS id.
 * Large NAL units are handed on as pointers into the packet, so a frame stays usable only until
 * the next one is requested.
 */
#include "es/h264/es_h264.h"

#include <algorithm>

#include "es/h264/h264_sei.h"
#include "mux_error.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tsmuxer {

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// NAL units from this size on (the slices of a picture) go out of the source packet as they are
// instead of being copied into the access unit first.
constexpr size_t kBorrowedNalSize = 2048;

// The HRD the multiplexer declares for a stream that has none: a 40 Mbit/s, 30 Mbit VBR buffer,
// within level 4.1 (ITU-T H.264, Table A-1: MaxBR 50000, MaxCPB 62500 in cpbBrNalFactor units),
// with the 24-bit delay fields that Blu-ray streams use.
constexpr uint32_t kHrdBitRate = 40000000;
constexpr uint32_t kHrdCpbSize = 30000000;
// Time to fill the buffer at the full rate, in 90 kHz units: 30000000 * 90000 / 40000000 = 67500,
// or 0.75 s. The product is 2.7e12, so it has to be formed in 64 bits.
constexpr uint32_t kInitialCpbRemovalDelay = uint32_t(uint64_t(kHrdCpbSize) * 90000 / kHrdBitRate);

HrdParams DefaultHrd() {
    HrdParams hrd;
    hrd.bitRateScale = 0;  // BitRate = (value + 1) * 2^6, ITU-T H.264, E-37
    hrd.cpbSizeScale = 0;  // CpbSize = (value + 1) * 2^4, E-38
    // The fields hold value minus one: 40000000 / 64 - 1 = 624999 and 30000000 / 16 - 1 = 1874999.
    // Both constants must stay multiples of 64 and 16, or the declared HRD drifts from them.
    hrd.cpbs.push_back({kHrdBitRate / 64 - 1, kHrdCpbSize / 16 - 1, false});
    return hrd;
}

// primary_pic_type, ITU-T H.264 Table 7-5, from the slice types present (Table 7-6).
uint32_t PrimaryPicType(bool p, bool b, bool switching) {
    // Value 7 admits every slice type, so one SP or SI slice settles the result whatever else the
    // picture holds.
    if (switching) {
        return 7;
    }
    return b ? 2 : p ? 1 : 0;
}

}  // namespace

// Tries the option, then the average rate, then r_frame_rate, and ends at 25 when the last
// candidate is unusable or above 300. The result is rounded to a whole tick: 25 fps gives 3600,
// while 24000/1001 gives 3753.75 and so 3754.
int64_t FrameDuration(AVRational optionRate, const AVStream* stream) {
    AVRational rate = optionRate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream->avg_frame_rate;
    }
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream->r_frame_rate;
    }
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 300) {
        rate = {25, 1};
    }
    return av_rescale(kClock, rate.den, rate.num);
}

H264Rewriter::H264Rewriter(const H264Options& options, std::span<const uint8_t> extradata)
    : options_(options) {
    AvcConfig config;
    // A leading 1 is the avcC version byte, whereas Annex B data starts with a zero. If the record
    // does not parse, the bytes are searched for start codes instead and lengthSize_ stays 0,
    // which makes analyse() treat packets as Annex B.
    if (!extradata.empty() && extradata[0] == 1 && ParseAvcConfig(extradata, config)) {
        lengthSize_ = config.lengthSize;
        for (const auto& sps : config.sps) {
            storeSps(sps);
        }
        for (const auto& pps : config.pps) {
            storePps(pps);
        }
    } else if (!extradata.empty()) {
        std::vector<NalSpan> nals;
        SplitAnnexB(extradata, nals);
        for (const auto nal : nals) {
            if (NalTypeOf(nal) == kNalSps) {
                storeSps(nal);
            } else if (NalTypeOf(nal) == kNalPps) {
                storePps(nal);
            }
        }
    }
}

void H264Rewriter::storeSps(NalSpan nal) {
    Sps parsed;
    if (!ParseSps(nal, parsed)) {
        return;
    }
    auto& entry = sps_[parsed.id];
    // Streams often repeat the same SPS. Returning here keeps the cached rewrite, and it also
    // leaves activeSpsId_ alone. A new entry has empty raw bytes and so never matches.
    if (entry.raw.size() == nal.size() && std::equal(nal.begin(), nal.end(), entry.raw.begin())) {
        return;
    }
    entry.raw.assign(nal.begin(), nal.end());
    entry.parsed = parsed;
    // An empty vector marks the rewrite as stale, and outputSps() builds it again on the next
    // request.
    entry.rewritten.clear();
    // ParseSliceHeader() takes a plain map of parsed sets, so this copy must change together with
    // the entry in sps_.
    spsParsed_[parsed.id] = parsed;
    activeSpsId_ = parsed.id;
}

// Keeps the raw bytes for output and the parsed ids for finding the SPS of a slice; a later PPS
// with the same id replaces both.
void H264Rewriter::storePps(NalSpan nal) {
    PpsInfo info;
    if (!ParsePps(nal, info)) {
        return;
    }
    pps_[info.id].assign(nal.begin(), nal.end());
    ppsParsed_[info.id] = info;
}

const Sps* H264Rewriter::activeSps() const {
    const auto it = sps_.find(activeSpsId_);
    return it == sps_.end() ? nullptr : &it->second.parsed;
}

int H264Rewriter::reorderHint() const {
    const Sps* sps = activeSps();
    if (sps && sps->vui.bitstreamRestriction) {
        // Capped at 16, the largest number of frames a decoded picture buffer can hold. Without
        // the VUI field the hint is 0.
        return int(std::min<uint32_t>(sps->vui.maxNumReorderFrames, 16));
    }
    return 0;
}

bool H264Rewriter::seiInsertion() const {
    const Sps* sps = activeSps();
    // Tests the SPS as it came from the source, not the rewritten one. The rewritten SPS gains an
    // HRD, and testing that would switch the insertion off after the first use.
    return options_.insertSei && sps && !sps->hasHrd();
}

// Builds the SPS to be written on first use and caches it, along with a parsed form that matches
// it. The id must already be stored, since at() throws otherwise.
const std::vector<uint8_t>& H264Rewriter::outputSps(uint32_t id) {
    auto& entry = sps_.at(id);
    if (!entry.rewritten.empty()) {
        return entry.rewritten;
    }
    SpsRewrite change;
    change.levelIdc = options_.levelIdc;
    entry.rewrittenParsed = entry.parsed;
    if (options_.insertSei && !entry.parsed.hasHrd()) {
        Vui vui = entry.parsed.vuiPresent ? entry.parsed.vui : Vui{};
        if (!vui.timingInfo || vui.numUnitsInTick == 0 || vui.timeScale == 0) {
            // One tick per field, so a frame lasts two ticks (ITU-T H.264, E.2.1, equation E-6).
            AVRational rate = options_.frameRate;
            if (rate.num <= 0 || rate.den <= 0) {
                rate = {25, 1};
            }
            vui.timingInfo = true;
            // For 24000/1001 this stores 1001 units in a tick and a time scale of 48000, so two
            // ticks last 2002/48000 s, which is one frame.
            vui.numUnitsInTick = uint32_t(rate.den);
            vui.timeScale = uint32_t(rate.num) * 2;
            vui.fixedFrameRate = true;
        }
        vui.nalHrd = DefaultHrd();
        vui.lowDelayHrd = false;
        change.vui = vui;
        // The parsed copy has to mirror what is written, because assemble() takes tick length and
        // HRD field widths for the timing SEI from it.
        entry.rewrittenParsed.vui = vui;
        entry.rewrittenParsed.vuiPresent = true;
    }
    if (change.levelIdc) {
        entry.rewrittenParsed.levelIdc = *change.levelIdc;
    }
    if (!change.levelIdc && !change.vui) {
        // With nothing to change the source bytes are kept exactly, and the cache is still filled.
        entry.rewritten = entry.raw;
    } else {
        entry.rewritten = RewriteSps(entry.raw, entry.parsed, change);
    }
    return entry.rewritten;
}

// Walks the NAL units in order, so a parameter set is stored before the slices behind it are
// parsed against it. The spans in the unit point into the packet data, which is why the unit takes
// the packet over at the end.
H264Rewriter::Unit H264Rewriter::analyse(PacketPtr packet) {
    Unit unit;
    const NalSpan data(packet->data, size_t(packet->size));
    if (lengthSize_ == 0 || !SplitLengthPrefixed(data, lengthSize_, unit.nals)) {
        // A failed length-prefixed split may already have appended units, and these must go before
        // the start code search.
        unit.nals.clear();
        SplitAnnexB(data, unit.nals);
    }
    bool p = false, b = false, switching = false, first = true;
    for (const NalSpan nal : unit.nals) {
        const int type = NalTypeOf(nal);
        if (type == kNalSps) {
            storeSps(nal);
        } else if (type == kNalPps) {
            storePps(nal);
        } else if (type == kNalSlice || type == kNalIdr) {
            SliceInfo slice;
            if (!ParseSliceHeader(nal, spsParsed_, ppsParsed_, slice)) {
                continue;
            }
            unit.hasPicture = true;
            switch (slice.sliceType % 5) {
                case 0:
                    p = true;
                    break;
                case 1:
                    b = true;
                    break;
                case 3:
                case 4:
                    switching = true;
                    break;
                default:
                    break;
            }
            if (type == kNalIdr) {
                unit.idr = true;
            }
            // The order count advances once per picture, not per slice. For order count types 1
            // and 2 a call for each slice would count the same picture several times.
            if (first) {
                first = false;
                // Both at() calls find their entry, because ParseSliceHeader() succeeds only when
                // the PPS and its SPS are known.
                activeSpsId_ = ppsParsed_.at(slice.ppsId).spsId;
                unit.poc = poc_.next(spsParsed_.at(activeSpsId_), slice, type == kNalIdr,
                                     NalRefIdcOf(nal) != 0);
            }
        }
    }
    unit.primaryPicType = PrimaryPicType(p, b, switching);
    // The key flag also admits pictures that the demuxer marks as entry points without being IDR.
    unit.randomAccess = unit.idr || (packet->flags & AV_PKT_FLAG_KEY) != 0;
    unit.packet = std::move(packet);
    return unit;
}

void H264Rewriter::appendNal(std::vector<uint8_t>& out, std::span<const uint8_t> nal, bool borrow) {
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    if (borrow && nal.size() >= kBorrowedNalSize) {
        // Notes the position after the start code, which is itself always copied. The NAL bytes
        // must outlive the frame, so borrowing suits only data held by the unit's packet.
        borrowed_.push_back({out.size(), nal});
    } else {
        out.insert(out.end(), nal.begin(), nal.end());
    }
}

void H264Rewriter::assemble(const Unit& unit, int64_t pts, int64_t dts, EsFrame& frame) {
    std::vector<uint8_t>& out = frame.data;
    out.clear();
    // For a picture with P and B slices primary_pic_type is 2, and the second byte becomes 2 << 5
    // | 0x10 = 0x50.
    borrowed_.clear();
    // access_unit_delimiter_rbsp(): primary_pic_type (3 bits) and the stop bit.
    const uint8_t aud[2] = {uint8_t(kNalAud), uint8_t(unit.primaryPicType << 5 | 0x10)};
    appendNal(out, aud);

    // When the stored sets are written here, those inside the unit are dropped below so that they
    // do not appear twice.
    const bool putSets = unit.randomAccess && (options_.continuousSps || firstUnit_);
    firstUnit_ = false;
    if (putSets) {
        for (const auto& [id, entry] : sps_) {
            appendNal(out, outputSps(id));
        }
        for (const auto& [id, pps] : pps_) {
            appendNal(out, pps);
        }
    }
    const bool insertSei = seiInsertion();
    bool seiDone = !insertSei;
    uint32_t picStruct = 0;
    std::vector<std::vector<uint8_t>> keptSei;
    // All SEI units are stripped before anything is written, since the new timing SEI goes in
    // front of them and needs the pic_struct that one of them may carry.
    if (insertSei) {
        for (const NalSpan nal : unit.nals) {
            if (NalTypeOf(nal) == kNalSei) {
                keptSei.push_back(StripTimingSei(nal, *activeSps(), picStruct));
            }
        }
    }
    size_t seiIndex = 0;
    for (const NalSpan nal : unit.nals) {
        const int type = NalTypeOf(nal);
        if (type == kNalAud) {
            continue;
        }
        if (type == kNalSps || type == kNalPps) {
            if (!putSets) {
                if (type == kNalSps) {
                    Sps parsed;
                    if (ParseSps(nal, parsed)) {
                        appendNal(out, outputSps(parsed.id));
                    }
                } else {
                    appendNal(out, nal);
                }
            }
            continue;
        }
        // The new SEI goes ahead of the first SEI or slice, because a buffering period message has
        // to be the first SEI message of the access unit.
        if (!seiDone && (type == kNalSei || (type >= kNalSlice && type <= kNalIdr))) {
            seiDone = true;
            // Called for its side effect: it makes sure rewrittenParsed is filled before it is
            // read.
            outputSps(activeSpsId_);
            const Sps& sps = sps_.at(activeSpsId_).rewrittenParsed;
            const double ticksPerClock =
                double(sps.vui.timeScale) / (double(kClock) * double(sps.vui.numUnitsInTick));
            PictureTiming timing;
            if (lastBufferingDts_ != kNoTime) {
                // Counts ticks since the last buffering period and wraps at 24 bits. At 25 fps
                // with a time scale of 50, a step of 3600 gives 3600 * 50 / 90000 = 2 ticks.
                timing.cpbRemovalDelay =
                    uint32_t(llround(double(dts - lastBufferingDts_) * ticksPerClock)) & 0xFFFFFF;
            }
            timing.dpbOutputDelay = uint32_t(llround(double(pts - dts) * ticksPerClock)) & 0xFFFFFF;
            timing.picStruct = picStruct;
            if (unit.randomAccess) {
                // Updated only after the delay is computed, so a random-access picture still
                // measures from the buffering period before it.
                lastBufferingDts_ = dts;
            }
            appendNal(out, BuildTimingSei(sps, unit.randomAccess, kInitialCpbRemovalDelay, timing));
        }
        if (type == kNalSei && insertSei) {
            // keptSei has one entry per SEI unit in the same order, empty ones included, so the
            // index must advance even when nothing is written.
            const auto& kept = keptSei[seiIndex++];
            if (!kept.empty()) {
                // Copied whatever its size, since keptSei is gone when this method returns.
                appendNal(out, kept);
            }
            continue;
        }
        appendNal(out, nal, true);
    }
    // Pointers into `out` are taken only now, because appending may move its storage. A 6-byte
    // delimiter, a start code and a 5000-byte slice become bytes 0 to 10, the slice, and an empty
    // tail. Without borrowed units the list stays empty and frame.data holds everything.
    frame.pieces.clear();
    if (!borrowed_.empty()) {
        size_t at = 0;
        for (const auto& [to, nal] : borrowed_) {
            frame.pieces.emplace_back(out.data() + at, to - at);
            frame.pieces.push_back(nal);
            at = to;
        }
        frame.pieces.emplace_back(out.data() + at, out.size() - at);
    }
}

H264Track::H264Track(LavfSource& source, AVStream* stream, const H264Options& options)
    : source_(source),
      stream_(stream),
      rewriter_(
          [&] {
              H264Options effective = options;
              if (effective.frameRate.num <= 0) {
                  // Computed here rather than read from frameDuration_, which is declared after
                  // rewriter_ and is not yet initialised at this point.
                  const int64_t duration = FrameDuration(options.frameRate, stream);
                  effective.frameRate = av_make_q(int(kClock), int(duration));
                  if (stream->avg_frame_rate.num > 0) {
                      // The average rate is preferred because it is exact, while the rate derived
                      // from the duration carries its rounding to whole ticks.
                      effective.frameRate = stream->avg_frame_rate;
                  }
              }
              return effective;
          }(),
          std::span<const uint8_t>(stream->codecpar->extradata,
                                   size_t(stream->codecpar->extradata_size))),
      frameDuration_(FrameDuration(options.frameRate, stream)),
      rate_(options.frameRate.num > 0 ? options.frameRate
                                      : av_make_q(int(kClock), int(frameDuration_))),
      raw_(source.isRawStream()) {
    source_.want(stream->index);
}

// Takes one packet and returns false only at the end of input. True does not promise a new
// timeline entry, as units may be skipped.
bool H264Track::fill() {
    PacketPtr packet = source_.next(stream_->index);
    if (!packet) {
        eof_ = true;
        if (timeline_) {
            timeline_->finish();
        }
        return false;
    }
    const int64_t sourcePts = packet->pts;
    H264Rewriter::Unit unit = rewriter_.analyse(std::move(packet));
    if (!unit.hasPicture) {
        // Parameter sets in such a unit are not lost, since analyse() has stored them already.
        return true;
    }
    if (!seenRandomAccess_ && !unit.randomAccess) {
        return true;  // a decoder cannot start before the first random-access picture
    }
    seenRandomAccess_ = true;
    if (!timeline_) {
        // Created this late because the reorder hint needs an SPS, which may arrive only with the
        // first picture.
        timeline_ = std::make_unique<VideoTimeline>(frameDuration_, rewriter_.reorderHint());
    }
    int64_t pts;
    if (raw_) {
        // Presentation order from the picture order count, which advances by two per frame
        // (ITU-T H.264, 8.2.1: a frame has a top and a bottom field order count). Each IDR period
        // follows the last picture of the one before.
        if (unit.idr || maxIndex_ < 0) {
            cvsStartIndex_ = maxIndex_ + 1;
            idrPoc_ = unit.poc;
        }
        // Order counts 0, 8, 4 in the first period give frames 0, 4, 2; the next IDR picture then
        // starts at frame 5.
        const int64_t index = cvsStartIndex_ + (unit.poc - idrPoc_) / 2;
        maxIndex_ = std::max(maxIndex_, index);
        // Scaled from the frame number, so rounding does not add up. With fps=24000/1001, frame
        // 24000 falls on 90090000, whereas adding 3754 each time would reach 90096000.
        pts = av_rescale(index, kClock * rate_.den, rate_.num);
    } else if (sourcePts == AV_NOPTS_VALUE) {
        pts = lastPts_ == kNoTime ? 0 : lastPts_ + frameDuration_;
    } else {
        pts = av_rescale_q(sourcePts, stream_->time_base, {1, int(kClock)});
    }
    lastPts_ = pts;
    EsFrame timed;
    timed.pts = pts;
    // The timeline gets only times and this tag; the unit itself waits in units_ under the same
    // number.
    timed.tag = uint64_t(serial_);
    timed.randomAccess = unit.randomAccess;
    units_.emplace(serial_++, std::move(unit));
    timeline_->push(std::move(timed));
    return true;
}

// Feeds packets in until the timeline releases a frame. After the end of input it is still drained
// first, and false comes only when nothing is left.
bool H264Track::next(EsFrame& frame) {
    for (;;) {
        if (timeline_) {
            EsFrame timed;
            if (timeline_->pop(timed)) {
                const auto it = units_.find(int64_t(timed.tag));
                // Replacing current_ frees the packet behind the previous frame, whose pieces
                // become invalid here.
                current_ = std::move(it->second);
                units_.erase(it);
                rewriter_.assemble(current_, timed.pts, timed.dts, frame);
                frame.pts = timed.pts;
                frame.dts = timed.dts;
                frame.randomAccess = timed.randomAccess;
                return true;
            }
        }
        if (eof_) {
            return false;
        }
        fill();
    }
}

}  // namespace tsmuxer
