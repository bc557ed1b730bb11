#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

struct FollowedCheck;

// The worker's job working state: one job's names, stream choices and flags. A fresh worker
// starts with every text empty, every number 0 and every flag false, except cmode ("auto").
// Sizes are whole-number doubles; times are whole seconds unless named otherwise.
//
// Writers. Pick-up (converter/job) writes the names; the analysis stage (converter/driver)
// writes the stream facts; the output stage (converter/output) only reads them, except where
// a field says otherwise. The stream facts of an MKV come from the media report
// (stream_choice.cpp) and those of a recording from the muxer's listing (source_listings.cpp):
// one of the two runs for a job, so each such field still has one writer per job. Fields
// marked "then" are corrected by a later step of the analysis on purpose; the order of those
// steps is in analyse_job.cpp.
struct JobState {
    std::string thefilename;  // source being converted (extracted MKV, joined TS after preparation)
    std::string destfilename;    // output path: destination folder / fileprefix . muxfileext;
                                 // then the encoder step's name for an XviD result (dofinish)
    std::string fullfilename;    // file-name part of the source at pick-up
    std::string fileprefix;      // stem of the output and of every temp file
    std::string appdir;          // the tool folder
    std::string workdir;         // the job's temp folder, no trailing "/"
    std::string cmode = "auto";  // transcode mode: "auto", "always" or "never"
    std::string muxfileext;      // output extension without the dot; then as destfilename
    std::string listkey;         // key of the job's row in the queue

    std::string framerate;   // video frame rate, decimal text; then the VFR rule
                             // (transcode_decision) and the encoder's rate (dofinish)
    std::string oframerate;  // the report's original frame rate
    bool vfr = false;        // variable frame rate
    int32_t vwidth = 0;      // picture size in pixels
    int32_t vheight = 0;
    std::string videostream;  // track number of the chosen video
    std::string videotype;    // video codec, lower case, container prefix removed
    int32_t vbitrate = 0;     // kbit/s; then the encoder's rate (dofinish)
    int32_t mibitrate = 0;    // overall bit rate of the file, kbit/s
    int32_t xvbitrate = 0;    // bit rate named in the video's encoder settings; then as vbitrate
    int16_t refframes = 0;    // reference frames of the video
    // What the encoder must change for the console (console_video_rules): the picture is
    // scaled to vwidth x vheight (then the output's size, no longer the source's), every second
    // frame kept, converted to 8-bit 4:2:0, HDR tone-mapped to BT.709.
    bool vscaled = false;
    bool vhalfrate = false;
    bool v420 = false;
    bool vtonemap = false;
    std::string vtonemapfrom;  // the source's transfer for the tone-mapping (EncodePlan)
    std::string vrate;         // "" or the rate an AVCHD tree holds, written instead (EncodePlan)
    bool nompeg2 = false;      // true: the video is copied unchanged; the decision
                               // (transcode_decision, or DecideTs for recordings) writes it
    bool needstc = false;      // the decoder-level check requires transcoding
    std::string tcreason;      // short reason shown in the Transcode column; every rule that
                               // forces transcoding adds its reason; decideoutcome fills a gap
    int32_t movielength = 0;   // duration, whole seconds
    std::string mendpos;       // " -endpos " and a time: limits the encoder to the shortest stream
    // What the source's streams really last, read from their packet times (source_timing):
    // the picture, the chosen sound, the regular distance between pictures, all in seconds;
    // 0 when unknown.
    double sourcevideo = 0;
    double sourceaudio = 0;
    double sourceinterval = 0;

    std::string audiostream;  // track number of the chosen audio
    int16_t audioid = 0;      // decoder audio index of the chosen audio
    std::string audiotype;    // "ac3", "dts", "aac", "vorbis", "mpeg/l3" ...; "badac3" after repair
                              // (audio_preparation); then the checks (transcode_decision)
    int16_t audchannels = 0;  // channels of the chosen audio, at most 6
    int32_t abitrate = 0;     // kbit/s
    int16_t ac3bitrate = 0;   // AC3 encoding bit rate, kbit/s
    int16_t audiodelay = 0;   // milliseconds (TS sources)
    std::string useaudioext;  // kind and extension of the audio handed to the muxer: the
                              // source's type (decideoutcome), then the audio conversion

    std::string substream;  // track number of the chosen subtitle
    int16_t subid = 0;      // stream identifier of the chosen subtitle
    std::string subtype;    // "text/utf8", "text/ass" or "text/ssa"
    std::string srtfile;    // subtitle file in use
    std::string chapters;   // chapter start times, each followed by ";"

    std::string unrarfilename;  // name of the MKV inside a RAR source
    double unrarfilesize = 0;   // its unpacked size, bytes
    double catenorsize = 0;     // total size of all segments of a TS source, bytes
    // The segments a TS source was made of, lowest first: the queued recording alone when it
    // is not split. Only these are the job's source (deletion after conversion).
    std::vector<std::string> joinedsegments;
    double finalsize = 0;  // size of the encoder's result before it is copied or split

    bool useretval = false;  // the tools' exit codes are trusted
    bool failerr = false;    // a non-fatal fault: the job ends "Completed (*With Warnings)"

    pid_t runningprocid = 0;  // process of the tool now running, 0 when none
    pid_t runningthrid = 0;   // the same process: signals act on the whole tool
    bool stopproc = false;    // a stop has been requested

    // Links made for this job where a path cannot stand in a mux description; removed with
    // the temp files.
    std::vector<std::string> shortlinks;
    // The output base folder the job made to hold an AVCHD - USB tree ("" when it was there
    // already); a failed job removes it again when it is empty.
    std::string avchdbase;
    // The lead-in clip the AVCHD fix-ups put in front of the film ("00002"), "" when none:
    // not part of the film when its length is compared with the source's.
    std::string avchdleadin;
    // Set when another film of this run had taken the output's name: the name given instead,
    // told after the final status.
    std::string savedas;
    // The output's check, taken while the muxer wrote it (dofinish); the output check uses it
    // while the file is unchanged instead of reading it all again.
    std::shared_ptr<const FollowedCheck> followedcheck;
};

}  // namespace korvane
