#pragma once

// The fix-ups that make the muxer's Blu-ray tree one the console plays as AVCHD, run after the
// muxer's output has passed its check: the movie object that shows the text track, the lead-in
// clip in front of films of other than HD frame sizes, the clip-info packet counts, the LPCM
// mark on every clip and, for USB media, the short file names.

#include <functional>
#include <string>
#include <vector>

namespace korvane {

struct AvchdInputs {
    std::string brpath;      // root of the tree (holds BDMV and CERTIFICATE)
    std::string appdir;      // tool folder with subfix.bdmv and the 1080p/720p lead-in clips
    bool usb = false;        // AVCHD - USB: short names at the end
    bool texttrack = false;  // the tree has a text track (a subtitle file or stream was muxed)
    bool nompeg2 = false;    // the video was copied (re-encoded video is padded to an HD frame)
    int vwidth = 0;          // the source's frame
    int vheight = 0;
    bool lpcm = false;  // the audio is LPCM
};

struct AvchdResult {
    std::string leadin;  // clip number of the lead-in clip ("00002"), "" when none was added
    // Fix-ups that could not be made, each saying what and why. The tree stays playable as far
    // as it goes; the job ends with warnings.
    std::vector<std::string> warnings;
};

// "720p" or "1080p": the lead-in clip for a frame of this size.
std::string LeadInResolution(int vwidth, int vheight);
// A frame the console takes without a lead-in clip: exactly 1920x1080 or 1280x720.
bool IsHdFrame(int vwidth, int vheight);

// Runs the fix-ups in their order. status receives the working texts for the job's Status
// column ("Patching", "Fix CLPI", "AVCHD Disc to USB") as each step starts.
AvchdResult FixAvchdTree(const AvchdInputs& in,
                         const std::function<void(const std::string&)>& status);

}  // namespace korvane
