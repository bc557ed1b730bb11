#pragma once

#include <string>
#include <vector>

#include "converter/check/stream_timing.h"

namespace korvane {

// The output's picture and sound against the source's, each stream against itself: a film
// whose pictures were counted at the wrong rate, or whose sound was cut, plays, but not with
// its sound. Pure: the lengths come in, the breach goes out.
struct LengthsToCompare {
    double sourcevideo = 0;  // seconds the source's picture lasts (0: unknown, not compared)
    double sourceaudio = 0;  // seconds its chosen sound lasts
    double picture = 0;      // one picture of the source or of the output, the longer
    double endpos = 0;       // where the encoder was told to stop (0: nowhere)
    double outputvideo = 0;  // what the output's picture lasts
    double outputaudio = 0;  // what its sound lasts
    bool hasvideo = false;   // the output holds a picture stream
    bool hasaudio = false;   // ... and a sound stream
};

// "" when both streams last what the source's do, within a picture and 0.1 s for the picture
// and 0.1 s for the sound; else what differs, e.g. "the picture lasts 2.5 s where the
// source's lasts 3.0 s".
std::string CompareLengths(const LengthsToCompare& lengths);

// The output files whose times make the film: a TS file or its parts, a tree's clips but the
// lead-in (leadin: its clip number, "" for none); XviD outputs in parts repeat each other's
// ends and are left out.
std::vector<std::string> FilmFiles(const std::vector<std::string>& outputs, bool tree, bool usb,
                                   const std::string& leadin);

// The lengths of the picture and sound of a film kept in several files, one after another.
struct FilmLengths {
    double video = 0;
    double audio = 0;
    bool hasvideo = false;
    bool hasaudio = false;
};
void AddFileLengths(FilmLengths& film, const FileTiming& timing);

}  // namespace korvane
