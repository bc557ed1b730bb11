#pragma once

// H.264 video as a Blu-ray/AVCHD player takes it (ITU-T H.264, Annex B byte stream):
// - an access unit delimiter opens every access unit (7.3.2.4);
// - with contSPS, the SPS and PPS stand in front of every random-access picture;
// - with a level, level_idc of every SPS is rewritten;
// - with insertSEI, a stream without HRD parameters gets them in its VUI (E.1.2), a buffering
//   period SEI at each random-access picture and a picture timing SEI in every access unit
//   (D.1.2, D.1.3).
// Raw streams carry no times; theirs follow from the picture order count (8.2.1).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "es/h264/h264_nal.h"
#include "es/h264/h264_slice.h"
#include "es/h264/h264_sps.h"
#include "es/video_timeline.h"
#include "input/reader_lavf.h"
#include "mux_track.h"

namespace tsmuxer {

struct H264Options {
    std::optional<uint32_t> levelIdc;
    bool insertSei = false;
    bool continuousSps = false;
    AVRational frameRate{0, 1};  // from "fps="; 0/1 when not given
};

// The access-unit rewriting itself, free of any reader so that it can be tested on its own.
class H264Rewriter {
  public:
    H264Rewriter(const H264Options& options, std::span<const uint8_t> extradata);

    struct Unit {
        PacketPtr packet;
        std::vector<NalSpan> nals;
        bool idr = false;
        bool randomAccess = false;
        int64_t poc = 0;
        uint32_t primaryPicType = 7;
        bool hasPicture = false;
    };
    // Splits and classifies one access unit; the packet stays owned by the unit.
    Unit analyse(PacketPtr packet);
    // The output access unit for the given times (90 kHz), in place of what `frame` held (its
    // storage is reused from frame to frame). Large NAL units stay in the unit's packet, which
    // must outlive the frame's use: they are pieces of the frame, not copies.
    void assemble(const Unit& unit, int64_t pts, int64_t dts, EsFrame& frame);

    const Sps* activeSps() const;
    int reorderHint() const;

  private:
    void storeSps(NalSpan nal);
    void storePps(NalSpan nal);
    const std::vector<uint8_t>& outputSps(uint32_t id);
    bool seiInsertion() const;
    // Start code and NAL unit onto `out`; with `borrow`, a large unit is left where it is and
    // only noted in borrowed_.
    void appendNal(std::vector<uint8_t>& out, std::span<const uint8_t> nal, bool borrow = false);

    H264Options options_;
    int lengthSize_ = 0;  // 0 for Annex B input
    struct SpsEntry {
        std::vector<uint8_t> raw;
        Sps parsed;
        std::vector<uint8_t> rewritten;
        Sps rewrittenParsed;
    };
    std::map<uint32_t, SpsEntry> sps_;
    std::map<uint32_t, Sps> spsParsed_;
    std::map<uint32_t, std::vector<uint8_t>> pps_;
    std::map<uint32_t, PpsInfo> ppsParsed_;
    uint32_t activeSpsId_ = 0;
    PocCounter poc_;
    int64_t lastBufferingDts_ = kNoTime;
    bool firstUnit_ = true;
    struct Borrowed {
        size_t at;  // where in the assembled bytes it goes
        std::span<const uint8_t> nal;
    };
    std::vector<Borrowed> borrowed_;
};

class H264Track : public MuxTrack {
  public:
    H264Track(LavfSource& source, AVStream* stream, const H264Options& options);
    bool next(EsFrame& frame) override;
    StreamLabel label() const override { return {TrackKind::Video, 0x1B, 0xE0, 0}; }
    int64_t frameDuration() const override { return frameDuration_; }

  private:
    bool fill();

    LavfSource& source_;
    AVStream* stream_;
    H264Rewriter rewriter_;
    int64_t frameDuration_;
    AVRational rate_;
    bool raw_;
    std::unique_ptr<VideoTimeline> timeline_;
    std::map<int64_t, H264Rewriter::Unit> units_;  // by serial number, waiting for their DTS
    H264Rewriter::Unit current_;  // the last frame given out points into its packet
    int64_t serial_ = 0;
    int64_t cvsStartIndex_ = 0;  // raw streams: frame number where the IDR period starts
    int64_t maxIndex_ = -1;
    int64_t idrPoc_ = 0;
    int64_t lastPts_ = kNoTime;
    bool seenRandomAccess_ = false;
    bool eof_ = false;
};

// Frame duration in 90 kHz units from "fps=" or the stream's own rate (25 when neither is known).
int64_t FrameDuration(AVRational optionRate, const AVStream* stream);

}  // namespace tsmuxer
