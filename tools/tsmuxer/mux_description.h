#pragma once

// The mux description: one MUXOPT line with the run's options, then one line per stream:
//   MUXOPT --no-pcr-on-video-pid --new-audio-pes --vbr --auto-chapters=5 --blu-ray
//   V_MPEG4/ISO/AVC, "path", fps=23.976, level=4.1, insertSEI, contSPS, track=1
//   A_AC3, "path", timeshift=-120ms, track=2, lang=eng
// Options of a disc tree: "--blu-ray" (or "--avchd", the same tree with AVCHD's version
// numbers), "--split-size=" for its clips, "--custom-chapters=HH:MM:SS.mmm;..." or
// "--auto-chapters=MINUTES", and "--start-time=600s" (when the first picture is shown on the
// output clock; 1 s when not given).
// Lines end in CR LF or LF; empty lines are skipped. A malformed line is an error naming it; an
// unknown option is a warning.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace tsmuxer {

enum class Codec { H264, Mpeg2, Ac3, Dts, Lpcm, Aac, Mp3, TextSubtitle, PgsSubtitle };

struct MuxOptions {
    bool noPcrOnVideoPid = false;
    bool newAudioPes = false;
    bool vbr = false;
    uint64_t splitBytes = 0;              // 0: no split
    std::string treeOption;               // "--blu-ray" or "--avchd" when a disc tree is asked for
    std::vector<int64_t> customChapters;  // 90 kHz from the film's start
    int64_t autoChapterInterval = 0;      // 90 kHz; 0: none asked
    std::optional<int64_t> startTime;     // 90 kHz
};

struct StreamLine {
    int lineNumber = 0;
    std::string codecText;
    Codec codec = Codec::H264;
    std::string path;
    std::optional<int> track;
    std::optional<AVRational> fps;
    std::string fpsText;
    std::optional<uint32_t> levelIdc;
    bool insertSei = false;
    bool continuousSps = false;
    int64_t timeshift = 0;  // 90 kHz
    std::string lang;       // "lang=", as written
    // S_TEXT/UTF8: the fields after the path other than track= and lang= (the text style).
    std::vector<std::string> styleFields;
};

struct MuxDescription {
    MuxOptions options;
    std::vector<StreamLine> streams;
    std::vector<std::string> warnings;
};

// Throws MuxError with "line N: ..." for a malformed line.
MuxDescription ParseMuxDescription(const std::string& text);

// "4095999KiB", "100MB", "4GB", ... in bytes; nullopt when malformed. KB/MB/GB are powers of
// 1000, KiB/MiB/GiB powers of 1024.
std::optional<uint64_t> ParseSize(const std::string& text);
// "HH:MM:SS.mmm;HH:MM:SS.mmm;..." (hours of any width, milliseconds optional, a final ";"
// allowed) in 90 kHz units; nullopt when malformed.
std::optional<std::vector<int64_t>> ParseChapterList(const std::string& text);
// "-120ms", "2s" in 90 kHz units, at most a day either way; nullopt when malformed.
std::optional<int64_t> ParseShift(const std::string& text);

}  // namespace tsmuxer
