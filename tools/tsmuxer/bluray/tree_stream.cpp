/*
 * Derives the coded video format, frame rate and language of a stream from its plain properties,
 * and tells which format and rate pairs count as AVCHD video. Unmatched rates give 0 and unusable
 * languages "und".
 */
#include "bluray/tree_stream.h"

#include <cctype>
#include <cmath>

namespace tsmuxer {

uint8_t VideoFormatFor(int width, int height, bool interlaced) {
    // Either dimension is enough, so a cropped 1920x800 picture still counts as 1080.
    if (height > 720 || width > 1280) {
        return interlaced ? kVideo1080i : kVideo1080p;
    }
    if (height > 576 || width > 720) {
        // The interlaced flag has no effect in this class.
        return kVideo720p;
    }
    if (height > 480) {
        return interlaced ? kVideo576i : kVideo576p;
    }
    return interlaced ? kVideo480i : kVideo480p;
}

uint8_t FrameRateCodeFor(int num, int den) {
    if (num <= 0 || den <= 0) {
        return 0;
    }
    const double rate = double(num) / double(den);
    struct Known {
        double rate;
        uint8_t code;
    };
    static const Known kKnown[] = {
        {24000.0 / 1001, kRate23976}, {24, kRate24}, {25, kRate25},
        {30000.0 / 1001, kRate2997},  {50, kRate50}, {60000.0 / 1001, kRate5994}};
    for (const auto& known : kKnown) {
        // The tolerance must stay below the gap of about 0.024 between 23.976 and 24, or the two
        // would be confused.
        if (std::fabs(rate - known.rate) < 0.01) {
            return known.code;
        }
    }
    return 0;
}

bool IsAvchdVideo(uint8_t format, uint8_t rate) {
    switch (format) {
        case kVideo1080i:
            return rate == kRate25 || rate == kRate2997;
        case kVideo1080p:
            return rate == kRate23976 || rate == kRate24;
        case kVideo720p:
            return rate == kRate23976 || rate == kRate24 || rate == kRate50 || rate == kRate5994;
        default:
            return false;
    }
}

std::string LanguageCode(const std::string& text) {
    // Exactly three lowercase ASCII letters pass, which keeps the field width fixed for the
    // writers that append it as is.
    if (text.size() != 3) {
        return "und";
    }
    for (const char c : text) {
        if (c < 'a' || c > 'z') {
            return "und";
        }
    }
    return text;
}

}  // namespace tsmuxer
