#pragma once

// A subtitle cue as pictures, for the tests of picture subtitle tracks: drawn from text by the
// multiplexer's own .sup writer (PGS), and made VobSub from that by ffmpeg's dvdsub encoder.
// The test program links tsmuxer_pgs.

#include <string>

#include "sup_writer.h"
#include "test_support.h"
#include "text_style.h"

namespace korvane::test {

struct PictureCue {
    std::string text;
    int fontsize = 60;  // pixels of the picture the cue is drawn for
    int width = 1920;   // that picture
    int height = 1080;
    std::string fps = "23.976";
};

// Writes the cue, in Liberation Sans and shown from 1.5 s to 3.0 s, as a .sup file at sup, and
// when vobsub is given the same pictures as a VobSub track in a Matroska file there. False
// (ffmpeg's words in the test's log) when the VobSub track could not be made.
inline bool WritePictureCue(const PictureCue& cue, const std::string& sup,
                            const std::string& vobsub = {}) {
    tsmuxer::WriteSupFile({{135000, 270000, cue.text}},
                          tsmuxer::ParseTextStyle({{"font-name", "Liberation Sans"},
                                                   {"font-size", std::to_string(cue.fontsize)},
                                                   {"video-width", std::to_string(cue.width)},
                                                   {"video-height", std::to_string(cue.height)},
                                                   {"fps", cue.fps}}),
                          sup);
    // Without -copyts the pictures start at 0, without -fix_sub_duration they never end.
    return vobsub.empty() || Ffmpeg({"-copyts", "-fix_sub_duration", "-i", sup, "-c:s", "dvdsub",
                                     "-f", "matroska", vobsub});
}

}  // namespace korvane::test
