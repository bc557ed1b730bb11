#pragma once

// One elementary stream as the playlist's STN table and the clip info's ProgramInfo describe it
// (coding type and the attribute codes of the Blu-ray application format; the same numbers
// libbluray names in bluray.h).

#include <cstdint>
#include <string>

#include "mux_track.h"

namespace tsmuxer {

enum VideoFormat : uint8_t {
    kVideo480i = 1,
    kVideo576i = 2,
    kVideo480p = 3,
    kVideo1080i = 4,
    kVideo720p = 5,
    kVideo1080p = 6,
    kVideo576p = 7,
};

enum FrameRateCode : uint8_t {
    kRate23976 = 1,
    kRate24 = 2,
    kRate25 = 3,
    kRate2997 = 4,
    kRate50 = 6,
    kRate5994 = 7,
};

enum AudioFormat : uint8_t { kAudioMono = 1, kAudioStereo = 3, kAudioMulti = 6 };
enum SampleRateCode : uint8_t { kRate48k = 1, kRate96k = 4, kRate192k = 5 };
constexpr uint8_t kAspect16x9 = 3;

struct TreeStream {
    TrackKind kind = TrackKind::Video;
    uint16_t pid = 0;
    uint8_t codingType = 0;    // the PMT's stream_type
    uint8_t format = 0;        // VideoFormat or AudioFormat
    uint8_t rate = 0;          // FrameRateCode or SampleRateCode
    std::string lang = "und";  // ISO 639-2, audio and PG only
};

// The video format for a picture size: the nearest standard height at or above it, so that a
// letterboxed 1920x800 film counts as 1080 lines.
uint8_t VideoFormatFor(int width, int height, bool interlaced);
// The frame-rate code for a rate given as a fraction; 0 when it has none.
uint8_t FrameRateCodeFor(int num, int den);
// AVCHD's video formats: 1080 lines interlaced at 25 or 29.97 frames (50i, 60i) or progressive
// at 23.976 or 24; 720 lines progressive at 23.976, 24, 50 or 59.94.
bool IsAvchdVideo(uint8_t format, uint8_t rate);
// "eng" stays, anything not three lower-case letters gives "und".
std::string LanguageCode(const std::string& text);

}  // namespace tsmuxer
