#pragma once

// A text track of the mux description drawn as a Presentation Graphics stream.
//
// Wiring, for the description reader and the packetizer:
//   - The line "S_TEXT/UTF8, \"film.srt\",font-name=\"Arial\",font-size=60,...,fps=23.976" gives
//     the style with ParseTextStyleFields(the pieces after the path) (text_style.h); "track=N"
//     and "lang=xxx" stay the line's own.
//   - Cues come from ReadSrtFile(path) (srt_reader.h), or, for "track=N" of a Matroska source,
//     from its S_TEXT/UTF8 packets: one SubtitleCue per packet, start = its PTS and end = PTS +
//     duration on the 90 kHz clock, text = the packet's bytes.
//   - std::make_unique<PgsTrack>(std::move(cues), style) is the MuxTrack. Each frame is one PGS
//     segment (type, length, payload), to be sent as one PES packet of its own: stream_id 0xBD,
//     data_alignment_indicator set, PTS and, where it differs, DTS (both are set in every frame;
//     a set's DTS comes at most 0.3 s before its PTS and is never negative).
//   - PMT: stream_type 0x90 on PID 0x1200 (the next one, 0x1201, for a second text track), and
//     in a Blu-ray playlist's STN table a PG stream entry with coding type 0x90 and the language.
//   - label().kind is TrackKind::Audio only until tracks get a subtitle kind; the packetizer
//     must then take PIDs from 0x1200 for it and write DTS for it as it does for video.
//   - Errors (bad attribute, bad SRT, a font that cannot be used) are MuxError texts without the
//     description's line number: the reader puts "line N: " in front. The first one comes from
//     the constructor, before any output is written.
//   - Build: link tsmuxer_pgs; it reads mux_track.h, es_frame.h and mux_error.h from the folder
//     above (its CMakeLists names that folder) and keeps libass and fontconfig to itself.

#include <cstdint>
#include <vector>

#include "mux_track.h"
#include "pgs_encoder.h"

namespace tsmuxer {

class PgsTrack : public MuxTrack {
  public:
    // Throws MuxError when the style's font cannot be used.
    PgsTrack(std::vector<SubtitleCue> cues, const TextStyle& style);

    // The next segment; frames of a display set share nothing but their order. randomAccess
    // marks the composition segment of an epoch start, where a decoder can begin.
    bool next(EsFrame& frame) override;
    StreamLabel label() const override;
    int64_t frameDuration() const override { return encoder_.style().frameDuration(); }

  private:
    PgsEncoder encoder_;
    DisplaySet set_;
    size_t segment_ = 0;
};

}  // namespace tsmuxer
