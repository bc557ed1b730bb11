/*
 * Writes the multiplexer's own timing SEI and removes the source's from existing SEI units. Both
 * directions work on unescaped bytes, with the one-byte NAL header kept apart, and escape the body
 * again at the end. The strip step also recovers pic_struct, which the caller feeds into the new
 * message.
 */
#include "es/h264/h264_sei.h"

#include "bit_reader.h"
#include "bit_writer.h"
#include "es/h264/h264_nal.h"
#include "es/h264/nal_escape.h"

namespace tsmuxer {

namespace {

constexpr uint32_t kBufferingPeriod = 0;
constexpr uint32_t kPicTiming = 1;

// sei_message() header: payloadType and payloadSize in 0xFF runs (ITU-T H.264, 7.3.2.3.1).
void AppendMessage(std::vector<uint8_t>& rbsp, uint32_t type, const std::vector<uint8_t>& payload) {
    for (uint32_t t = type;; t -= 255) {
        rbsp.push_back(uint8_t(t >= 255 ? 255 : t));
        if (t < 255) {
            break;
        }
    }
    // A size of 300 is written as FF 2D and one of 255 as FF 00; the closing byte below 255 is
    // always needed, even when it is zero.
    for (size_t s = payload.size();; s -= 255) {
        rbsp.push_back(uint8_t(s >= 255 ? 255 : s));
        if (s < 255) {
            break;
        }
    }
    rbsp.insert(rbsp.end(), payload.begin(), payload.end());
}

// A payload ends byte aligned with bit_equal_to_one and zeros (ITU-T H.264, D.1.1).
std::vector<uint8_t> FinishPayload(BitWriter& w) {
    // Two 24-bit delays fill 48 bits and need no padding. With pic_struct 0 and its one flag there
    // are 53 bits, so a one and two zeros complete the seventh byte.
    if (!w.byteAligned()) {
        w.trailingBits();
    }
    return w.take();
}

const HrdParams& NalHrd(const Sps& sps) {
    // Static because a reference is returned.
    static const HrdParams kNone;
    return sps.vui.nalHrd ? *sps.vui.nalHrd : kNone;
}

}  // namespace

std::vector<uint8_t> BuildTimingSei(const Sps& sps, bool bufferingPeriod,
                                    uint32_t initialCpbRemovalDelay, const PictureTiming& timing) {
    const HrdParams& hrd = NalHrd(sps);
    std::vector<uint8_t> rbsp = {uint8_t(kNalSei)};
    if (bufferingPeriod) {
        BitWriter w;
        w.ue(sps.id);
        // The message carries one delay and offset pair for each CPB of the HRD, in the bit width
        // that HRD declares.
        for (size_t i = 0; i < hrd.cpbs.size(); ++i) {
            w.bits(initialCpbRemovalDelay, int(hrd.initialCpbRemovalDelayLength));
            w.bits(0, int(hrd.initialCpbRemovalDelayLength));  // initial_cpb_removal_delay_offset
        }
        AppendMessage(rbsp, kBufferingPeriod, FinishPayload(w));
    }
    BitWriter w;
    w.bits(timing.cpbRemovalDelay, int(hrd.cpbRemovalDelayLength));
    w.bits(timing.dpbOutputDelay, int(hrd.dpbOutputDelayLength));
    if (sps.vui.picStructPresent) {
        w.bits(timing.picStruct, 4);
        // NumClockTS per pic_struct, ITU-T H.264 Table D-1; no clock timestamps are sent.
        static const int kClockTs[16] = {1, 1, 1, 2, 2, 3, 3, 2, 3, 0, 0, 0, 0, 0, 0, 0};
        // One cleared clock_timestamp_flag per timestamp: pic_struct 3 needs two, and reserved
        // values need none.
        for (int i = 0; i < kClockTs[timing.picStruct & 15]; ++i) {
            w.flag(false);
        }
    }
    AppendMessage(rbsp, kPicTiming, FinishPayload(w));
    rbsp.push_back(0x80);  // rbsp_trailing_bits
    // Delay fields often hold runs of zeros that could look like a start code, hence the escaping.
    // The header byte is left out and put back afterwards.
    std::vector<uint8_t> nal = EscapeRbsp(std::span(rbsp).subspan(1));
    nal.insert(nal.begin(), uint8_t(kNalSei));
    return nal;
}

std::vector<uint8_t> StripTimingSei(std::span<const uint8_t> nal, const Sps& sps,
                                    uint32_t& picStruct) {
    const std::vector<uint8_t> rbsp = UnescapeRbsp(nal);
    // Needs a non-empty unit; the caller passes only units whose header says SEI.
    std::vector<uint8_t> kept = {rbsp[0]};
    size_t pos = 1;
    bool removed = false;
    // Messages follow each other until the trailing 0x80 byte.
    while (pos < rbsp.size() && !(rbsp[pos] == 0x80 && pos + 1 == rbsp.size())) {
        uint32_t type = 0, size = 0;
        while (pos < rbsp.size() && rbsp[pos] == 0xFF) {
            type += 255;
            ++pos;
        }
        if (pos >= rbsp.size()) {
            break;
        }
        type += rbsp[pos++];
        while (pos < rbsp.size() && rbsp[pos] == 0xFF) {
            size += 255;
            ++pos;
        }
        if (pos >= rbsp.size()) {
            break;
        }
        size += rbsp[pos++];
        // A message running past the end stops the walk. Earlier messages are kept, and the
        // damaged rest disappears only if a timing message was removed.
        if (pos + size > rbsp.size()) {
            break;
        }
        const std::span<const uint8_t> payload(rbsp.data() + pos, size);
        if (type == kBufferingPeriod || type == kPicTiming) {
            removed = true;
            // Without an HRD the message has no delay fields, so pic_struct is its first four
            // bits.
            if (type == kPicTiming && sps.vui.picStructPresent && !sps.hasHrd()) {
                BitReader r(payload);
                picStruct = r.bits(4);
            }
        } else {
            AppendMessage(kept, type, std::vector<uint8_t>(payload.begin(), payload.end()));
        }
        pos += size;
    }
    // An untouched unit goes back byte for byte.
    if (!removed) {
        return std::vector<uint8_t>(nal.begin(), nal.end());
    }
    // Only the header is left, and an empty result tells the caller to write no unit.
    if (kept.size() == 1) {
        return {};
    }
    kept.push_back(0x80);
    std::vector<uint8_t> out = EscapeRbsp(std::span(kept).subspan(1));
    out.insert(out.begin(), kept[0]);
    return out;
}

}  // namespace tsmuxer
