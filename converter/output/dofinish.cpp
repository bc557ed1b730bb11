// The output stage: what the job needs and where it goes, the muxer run, completion.

#include <cstdio>
#include <fstream>

#include "common/disk_helpers.h"
#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/text_helpers.h"
#include "converter/job/worker.h"
#include "converter/output/mux_description.h"
#include "converter/output/output_plan.h"
#include "converter/output/output_stage.h"
#include "converter/output/patch_file_bytes.h"
#include "converter/output/subtitle_font.h"

namespace korvane {

namespace {

bool IsAvchd(const std::string& outputtype) {
    return outputtype == "1" || outputtype == "2";
}

// The name of the muxer's part n and the name it is given in the destination.
std::string MuxerPart(const std::string& destfilename, int n, bool oldformat) {
    return destfilename + ".split." + std::to_string(n) + (oldformat ? ".m2ts" : ".ts");
}

std::string FinalPart(const std::string& destfilename, const std::string& muxfileext, int n) {
    return OutputBase(destfilename, muxfileext) + ".part" + std::to_string(n) + "." + muxfileext;
}

bool runmuxer(Form1& job, OutputPlan& plan);

}  // namespace

void dofinish(Form1& job) {
    PlanInputs in;
    in.sourcesize = BigFileSize(job.thefilename);
    in.nompeg2 = job.nompeg2;
    in.destfilename = job.destfilename;
    in.muxfileext = job.muxfileext;
    in.audiodelay = job.audiodelay;
    in.split = job.column(colSplit);
    in.codec = job.column(colTranscodeCodec);
    in.outputtype = job.column(colOutputType);
    in.oldformat = job.column(colOldFileFormat);
    in.destfilesystem = FileSystemOf(job.destfilename + (in.oldformat == "0" ? ".ts" : ".m2ts"));
    in.chapters = job.chapters;
    OutputPlan plan = PlanOutput(in);
    job.window().queue().setColumn(job.listkey, colSplit, plan.splitcolumn);
    if (IsAvchd(in.outputtype)) {
        job.chapters = plan.chapters;
    }

    // Subtitle options and the AVCHD padding belong here, before the space check; they come
    // with subtitle rendering and video transcoding.

    if (!job.roomfor(job.destfilename, plan.neededspace)) {
        return;
    }

    if (!job.nompeg2) {
        // The video encoder stage is not part of this build: say so rather than mux a video
        // the console cannot play.
        job.failjob(std::string(Form1::kUnavailablePrefix) + "video transcoding (" + job.tcreason +
                    ")");
        return;
    }
    if (!runmuxer(job, plan)) {
        return;
    }

    // The AVCHD fix-ups (movie object, lead-in clip, playlist and clip-info patches, USB
    // layout) and the XviD splitter are stages of their own after this one; the muxer refuses
    // AVCHD trees in this build. Completion is the pipeline's last stage.
}

namespace {

// Runs the muxer on the job's mux description and gives the result its final name. False when
// the job has ended.
bool runmuxer(Form1& job, OutputPlan& plan) {
    const std::string outputtype = job.column(colOutputType);
    const bool oldformat = job.column(colOldFileFormat) != "0";

    MuxInputs in;
    in.reencoded = !job.nompeg2;
    in.codec = job.column(colTranscodeCodec);
    in.outputtype = outputtype;
    in.sublang = job.column(colSubtitles);
    in.overscan = job.column(colOverscan);
    in.largesubs = job.column(colLargeSubs);
    in.source = job.jobShortPath(job.thefilename);
    in.videofile = job.jobShortPath(job.tempFile(in.codec == "MPEG-2" ? ".mpg" : ".h264"));
    in.audiofile = job.jobShortPath(job.tempFile("." + job.useaudioext));
    if (IsAvchd(outputtype) && (!job.substream.empty() || !job.srtfile.empty())) {
        in.fontface = SubtitleFontFace(in.sublang);
        in.subtitlefile = job.jobShortPath(job.srtfile);
    }
    const std::string meta = job.tempFile(".meta");
    {
        std::ofstream file(meta, std::ios::binary | std::ios::trunc);
        file << BuildMuxDescription(job, plan, in);
    }

    job.setstatus("Muxing");
    if (job.stopped()) {
        return false;
    }
    job.startprogress(Monitor::tsprogress);
    const int code = job.ExecuteDos({job.appdir + "/tsmuxer", meta, plan.brpath}, false);
    job.endprogress(Monitor::tsprogress);
    if (job.stopped()) {
        return false;
    }
    if (job.useretval && code != 0 && code != -2) {
        job.failerr = true;
    }

    if (!IsAvchd(outputtype)) {
        if (plan.splitflag) {
            for (int n = 1; n <= 10; ++n) {
                const std::string part = FinalPart(job.destfilename, job.muxfileext, n);
                RemoveFile(part);
                if (std::rename(MuxerPart(job.destfilename, n, oldformat).c_str(), part.c_str()) ==
                        0 &&
                    ToLower(job.useaudioext) == "lpcm") {
                    PatchFileBytes(part);
                }
            }
            plan.currentoutput = FinalPart(job.destfilename, job.muxfileext, 1);
            plan.splitflag = false;
        } else {
            RemoveFile(job.destfilename);
            std::rename(plan.brpath.c_str(), job.destfilename.c_str());
        }
    }

    const bool good = IsAvchd(outputtype)
                          ? FileExists(plan.brpath + "/BDMV/CLIPINF/00001.clpi") &&
                                BigFileSize(plan.brpath + "/BDMV/STREAM/00001.m2ts") >= 1
                          : BigFileSize(plan.currentoutput) >= 1;
    if (!good) {
        job.failjob("Muxing Failed!");
        return false;
    }
    job.removetemp(job.tempFile(".h264"));
    job.removetemp(job.tempFile(".mpg"));
    return true;
}

}  // namespace

}  // namespace korvane
