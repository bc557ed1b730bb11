// The output stage: what the job needs and where it goes, the muxer run, completion.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "common/disk_helpers.h"
#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/system_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/worker.h"
#include "converter/output/avchd_stage.h"
#include "converter/output/mux_description.h"
#include "converter/output/muxer_parts.h"
#include "converter/output/output_plan.h"
#include "converter/output/patch_file_bytes.h"
#include "converter/output/subtitle_font.h"
#include "converter/output/subtitle_render_options.h"
#include "converter/output/video_transcode.h"
#include "converter/output/worker_stage_context.h"
#include "converter/output/xvid_output.h"

namespace korvane {

namespace {

bool IsAvchd(const std::string& outputtype) {
    return outputtype == "1" || outputtype == "2";
}

// The name part n of the muxer's output is given in the destination.
std::string FinalPart(const std::string& destfilename, const std::string& muxfileext, int n) {
    return OutputBase(destfilename, muxfileext) + ".part" + std::to_string(n) + "." + muxfileext;
}

// The fix-ups that make the muxer's tree an AVCHD tree the console plays. They never fail the
// job: what they cannot do is printed and the job ends with warnings.
void FixTree(Form1& job, const OutputPlan& plan, const std::string& outputtype) {
    AvchdInputs in;
    in.brpath = plan.brpath;
    in.appdir = job.appdir;
    in.usb = outputtype == "2";
    in.texttrack = !job.srtfile.empty() || !job.substream.empty();
    in.nompeg2 = job.nompeg2;
    in.vwidth = job.vwidth;
    in.vheight = job.vheight;
    in.lpcm = ToLower(job.useaudioext) == "lpcm";
    const AvchdResult result =
        FixAvchdTree(in, [&job](const std::string& status) { job.setstatus(status); });
    for (const std::string& warning : result.warnings) {
        std::cerr << "korvane: " << job.fullfilename << ": " << warning << "\n";
    }
    if (!result.warnings.empty()) {
        job.failerr = true;
    }
}

}  // namespace

void Form1::dofinish() {
    PlanInputs in;
    in.sourcesize = BigFileSize(thefilename);
    in.nompeg2 = nompeg2;
    in.destfilename = destfilename;
    in.muxfileext = muxfileext;
    in.audiodelay = audiodelay;
    in.split = column(colSplit);
    in.codec = column(colTranscodeCodec);
    in.outputtype = column(colOutputType);
    in.oldformat = column(colOldFileFormat);
    in.destfilesystem = FileSystemOf(destfilename + (in.oldformat == "0" ? ".ts" : ".m2ts"));
    in.chapters = chapters;
    OutputPlan plan = PlanOutput(in);
    window_.queue().setColumn(listkey, colSplit, plan.splitcolumn);
    if (IsAvchd(in.outputtype)) {
        chapters = plan.chapters;
    }
    if (!plan.toolong.empty()) {
        failjob(std::string(kNameTooLongStatus));
        return;
    }

    WorkerStageContext context(*this);
    std::vector<std::string> subtitleoptions;
    if (!rendersubtitles(context, subtitleoptions)) {
        return;
    }

    if (!roomfor(destfilename, plan.neededspace)) {
        return;
    }

    if (!nompeg2) {
        if (!transcodevideo(context, plan, subtitleoptions)) {
            return;
        }
    } else if (!runmuxer(plan)) {
        return;
    }

    if (IsAvchd(in.outputtype)) {
        FixTree(*this, plan, in.outputtype);
    }

    CleanTempFiles(false);
    EndJob(failerr ? "Completed (*With Warnings)" : "Completed");
}

bool Form1::runmuxer(OutputPlan& plan) {
    const std::string outputtype = column(colOutputType);

    MuxInputs in;
    in.reencoded = !nompeg2;
    in.codec = column(colTranscodeCodec);
    in.outputtype = outputtype;
    in.sublang = column(colSubtitles);
    in.overscan = column(colOverscan);
    in.largesubs = column(colLargeSubs);
    in.source = jobShortPath(thefilename);
    in.videofile = jobShortPath(plan.encodedvideo);
    in.audiofile = jobShortPath(tempFile("." + useaudioext));
    if (IsAvchd(outputtype) && (!substream.empty() || !srtfile.empty())) {
        in.fontface = SubtitleFontFace(in.sublang);
        in.subtitlefile = jobShortPath(srtfile);
    }
    const std::string meta = tempFile(".meta");
    {
        std::ofstream file(meta, std::ios::binary | std::ios::trunc);
        file << BuildMuxDescription(*this, plan, in);
    }

    setstatus("Muxing");
    if (stopped()) {
        return false;
    }
    // Parts an earlier stopped run left would otherwise be taken for parts of this one.
    RemoveMuxerParts(destfilename);
    // Where the muxer's own names would not fit: a folder of this job's in the destination,
    // removed with whatever it still holds when the mux is over, however it ends.
    WorkFolder muxfolder;
    if (plan.muxprivately) {
        plan.brpath = OpenMuxFolder(muxfolder, destfilename, plan.brpath);
        if (plan.brpath.empty()) {
            failjob("Error writing to folder. Check temp and dest dir exists and is writable.");
            return false;
        }
    }
    // A USB tree lies in a folder below the output base, which the muxer does not make.
    if (outputtype == "2") {
        const std::string base = OutputBase(destfilename, muxfileext);
        if (::mkdir(base.c_str(), 0777) == 0) {
            avchdbase = base;
        }
    }
    startprogress(Monitor::tsprogress);
    const int code = ExecuteDos({appdir + "/tsmuxer", meta, plan.brpath}, false);
    endprogress(Monitor::tsprogress);
    if (stopped()) {
        return false;
    }
    // A muxer that fails or dies leaves at best a truncated file: that is no success.
    if (toolfailed() || (code != 0 && code != -2)) {
        failjob("Muxing Failed!");
        return false;
    }

    if (!IsAvchd(outputtype)) {
        if (plan.splitflag) {
            // Out of the private folder every part must come, under a name that fits: the
            // longest name, the last part's, is checked before any part is moved.
            int last = 10;
            if (plan.muxprivately) {
                for (last = 0; FileExists(MuxerPartOf(plan.brpath, last + 1)); ++last) {
                }
                if (!FileNameFits(FinalPart(destfilename, muxfileext, last))) {
                    failjob(std::string(kNameTooLongStatus));
                    return false;
                }
            }
            for (int n = 1; n <= last; ++n) {
                const std::string part = FinalPart(destfilename, muxfileext, n);
                const std::string made = MuxerPartOf(plan.brpath, n);
                RemoveFile(part);
                if (std::rename(made.c_str(), part.c_str()) == 0 &&
                    ToLower(useaudioext) == "lpcm") {
                    PatchFileBytes(part);
                }
            }
            plan.currentoutput = FinalPart(destfilename, muxfileext, 1);
            plan.splitflag = false;
        } else {
            RemoveFile(destfilename);
            std::rename(plan.brpath.c_str(), destfilename.c_str());
        }
    }

    const bool good = IsAvchd(outputtype)
                          ? FileExists(plan.brpath + "/BDMV/CLIPINF/00001.clpi") &&
                                BigFileSize(plan.brpath + "/BDMV/STREAM/00001.m2ts") >= 1
                          : BigFileSize(plan.currentoutput) >= 1;
    if (!good) {
        failjob("Muxing Failed!");
        return false;
    }
    removetemp(tempFile(".h264"));
    removetemp(tempFile(".mpg"));
    if (!plan.encodedvideo.empty()) {
        removetemp(plan.encodedvideo);
    }
    return true;
}

bool Form1::rendersubtitles(StageContext& context, std::vector<std::string>& options) {
    const std::string outputtype = column(colOutputType);
    SubtitleRenderInput in;
    in.mencoder = appdir + "/mencoder";
    in.win_iconv = appdir + "/win_iconv";
    in.source = thefilename;
    in.srtfile = srtfile;
    in.substream = substream;
    in.subid = subid;
    in.language = column(colSubtitles);
    in.avchd = IsAvchd(outputtype);
    in.overscan = column(colOverscan) == "1";
    in.largesubs = column(colLargeSubs) == "1";
    in.vheight = vheight;
    in.vwidth = vwidth;
    in.tempsrt = tempFile(".srt");
    in.workdir = workdir;
    const SubtitleRenderResult result = PrepareSubtitleRendering(context, in);
    // Files made for the encoder go with the job's temp files.
    shortlinks.insert(shortlinks.end(), result.madefiles.begin(), result.madefiles.end());
    if (result.status == StageStatus::Stopped) {
        dostop();
        return false;
    }
    srtfile = result.srtfile;
    options = result.options;
    return true;
}

bool Form1::transcodevideo(StageContext& context, OutputPlan& plan,
                           const std::vector<std::string>& subtitleoptions) {
    VideoTranscodeInput in;
    in.mencoder = appdir + "/mencoder";
    in.workdir = workdir;
    in.fileprefix = fileprefix;
    in.source = thefilename;
    in.destfilename = destfilename;
    in.muxfileext = muxfileext;
    in.outputext = column(colOutputExt);
    in.settings.codec = column(colTranscodeCodec);
    in.settings.framerate = framerate;
    in.settings.oframerate = oframerate;
    in.settings.vfr = vfr;
    in.settings.vbitrate = vbitrate;
    in.settings.xvbitrate = xvbitrate;
    in.settings.mibitrate = mibitrate;
    in.settings.vwidth = vwidth;
    in.settings.vheight = vheight;
    in.mendpos = mendpos;
    in.audiotype = audiotype;
    in.audioid = audioid;
    in.useaudioext = useaudioext;
    in.subtitleoptions = subtitleoptions;
    in.subtitletrack = !IsAvchd(column(colOutputType)) && srtfile.empty() && !substream.empty();
    in.threads = ProcessorCount();
    in.useretval = useretval;

    const VideoTranscodeResult video = TranscodeVideo(context, in);
    if (video.encoded != tempFile(".mpg") && video.encoded != tempFile(".h264") &&
        video.encoded != tempFile(".mux.avi")) {
        shortlinks.push_back(video.encoded);  // a name beside the job's source or output
    }
    framerate = video.rates.framerate;
    vbitrate = video.rates.vbitrate;
    xvbitrate = video.rates.xvbitrate;
    destfilename = video.destfilename;
    muxfileext = video.muxfileext;
    if (video.status == StageStatus::Stopped) {
        dostop();
        return false;
    }
    if (video.status == StageStatus::Failed) {
        failjob(video.failure);
        return false;
    }
    failerr = failerr || video.warning;

    if (in.settings.codec != "XviD") {
        plan.encodedvideo = video.encoded;
        return runmuxer(plan);
    }

    // XviD: the encoder's AVI is the result; it is copied or split into the destination.
    plan.currentoutput = video.encoded;
    finalsize = BigFileSize(video.encoded);
    XvidOutputInput xvid;
    xvid.mencoder = in.mencoder;
    xvid.mediainfo = appdir + "/mediainfo";
    xvid.encoded = video.encoded;
    xvid.destfilename = destfilename;
    xvid.muxfileext = muxfileext;
    xvid.split = plan.splitflag;
    xvid.splitcolumn = column(colSplit);
    xvid.rateoptions = video.rates.rateoptions;
    const XvidOutputResult result = WriteXvidOutput(context, xvid);
    if (result.status == StageStatus::Stopped) {
        dostop();
        return false;
    }
    if (result.status == StageStatus::Failed) {
        failjob(result.failure);
        return false;
    }
    failerr = failerr || result.warning;
    return true;
}

}  // namespace korvane
