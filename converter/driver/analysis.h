#pragma once

#include <string>

#include "converter/job/worker.h"

namespace korvane {

// The analysis stage: the source checked and prepared (RAR extracted, TS segments joined), its
// streams chosen and checked, the transcode decision, then the audio and subtitle preparation.
// Ends the job on any failure; otherwise leaves it for the output stage.
void AnalyseJob(Form1& job);

// What the media analysis works out for the audio steps besides the job state.
struct AnalysisFacts {
    std::string tracklist;   // "|n|" for every track the muxer can read (MKV sources)
    std::string fpsopts;     // frame-rate options for the audio decoder of a VFR source
    int sourcechannels = 0;  // of the chosen audio before it is limited to 5.1
};

// The stage's steps, in their order; each returns false once the job has ended.
bool checksource(Form1& job);       // the source exists; leftovers of an earlier attempt removed
bool findsubtitlefile(Form1& job);  // an external subtitle file next to the source
bool unrarsource(Form1& job);       // RAR: the MKV inside listed, checked and extracted
bool analysemedia(Form1& job, AnalysisFacts& analysis);  // report, streams, checks, decision
bool preparets(Form1& job, AnalysisFacts& analysis);     // TS: listing, codecs, decision, joined
bool decideoutcome(Form1& job);  // the Transcode column and the space the decision needs
bool repairac3(Form1& job, const AnalysisFacts& analysis);  // AC3 unreadable or too rich
bool preparesubtitles(Form1& job);  // subtitle tracks extracted and converted
bool convertaudio(Form1& job, const AnalysisFacts& analysis);  // DTS in PCM, AC3 or LPCM

// The name an external subtitle file of this source would have, without its extension.
std::string SubtitleBaseName(const std::string& source);

}  // namespace korvane
