// The output stage: what the job needs and where it goes, the muxer run, completion.

#include "converter/output/output_stage.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "common/disk_helpers.h"
#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/system_helpers.h"
#include "common/text_helpers.h"
#include "converter/job/muxer_parts.h"
#include "converter/job/worker.h"
#include "converter/job/worker_stage_context.h"
#include "converter/output/avchd_stage.h"
#include "converter/output/mux_description.h"
#include "converter/output/output_place.h"
#include "converter/output/output_plan.h"
#include "converter/output/patch_file_bytes.h"
#include "converter/output/subtitle_font.h"
#include "converter/output/subtitle_render_options.h"
#include "converter/output/video_transcode.h"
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
    job.avchdleadin = result.leadin;
    for (const std::string& warning : result.warnings) {
        job.warn(warning);
    }
    if (!result.warnings.empty()) {
        job.failerr = true;
    }
}

// Runs the muxer on the job's mux description and gives the result its final name. False
// once the job has ended.
bool runmuxer(Form1& job, OutputPlan& plan) {
    const std::string outputtype = job.column(colOutputType);

    MuxInputs in;
    in.reencoded = !job.nompeg2;
    in.codec = job.column(colTranscodeCodec);
    in.outputtype = outputtype;
    in.sublang = job.column(colSubtitles);
    in.overscan = job.column(colOverscan);
    in.largesubs = job.column(colLargeSubs);
    in.source = job.jobShortPath(job.thefilename);
    in.videofile = job.jobShortPath(plan.encodedvideo);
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
    // The muxer writes in the job's private folder in the destination; the result is moved
    // into place only once it is complete.
    const std::string staging = job.stagingFolder();
    if (staging.empty()) {
        job.failjob("Error writing to folder. Check temp and dest dir exists and is writable.");
        return false;
    }
    if (IsAvchd(outputtype)) {
        const std::string tree =
            staging + "/" + FileNameOf(OutputBase(job.destfilename, job.muxfileext));
        if (outputtype == "2") {
            // A USB tree lies in a folder below the output base, which the muxer does not make.
            ::mkdir(tree.c_str(), 0777);
            plan.brpath = tree + "/AVCHD";
        } else {
            plan.brpath = tree;
        }
    } else {
        const size_t dot = plan.brpath.rfind('.');
        plan.brpath =
            staging + "/output" + (dot == std::string::npos ? ".ts" : plan.brpath.substr(dot));
    }
    // A whole file, or a tree's first clip, is checked as the muxer writes it (it appends to
    // it), so little of it is left to read once the muxer ends. Parts are checked after: the
    // muxer cuts and moves their ends. What goes back into a file after this check (a cut, the
    // LPCM mark) changes it, and the check reads it anew.
    std::unique_ptr<OutputFollow> follow;
    if (IsAvchd(outputtype)) {
        follow = FollowClip(plan.brpath + "/BDMV/STREAM/00001.m2ts", outputtype == "2");
    } else if (!plan.splitflag) {
        follow = FollowOutput(job, plan.brpath, staging + "/" + FileNameOf(job.destfilename));
    }
    job.startprogress(Monitor::tsprogress);
    const int code = job.ExecuteDos({job.appdir + "/tsmuxer", meta, plan.brpath}, false);
    job.endprogress(Monitor::tsprogress);
    if (job.stopped()) {
        return false;
    }
    // A muxer that fails or dies leaves at best a truncated file: that is no success.
    if (job.toolfailed() || (code != 0 && code != -2)) {
        job.failjob("Muxing Failed!", job.toolreason());
        return false;
    }
    if (follow) {
        std::optional<FollowedCheck> followed = follow->finish();
        // A tree whose film the muxer cut into clips (at FAT32's limit) had the end of its
        // first clip moved into the next one after it was read: that clip is read again.
        if (followed &&
            !(IsAvchd(outputtype) && FileExists(plan.brpath + "/BDMV/STREAM/00002.m2ts"))) {
            job.followedcheck = std::make_shared<const FollowedCheck>(std::move(*followed));
        }
    }

    if (!IsAvchd(outputtype)) {
        // The results take their final names inside the private folder.
        if (plan.splitflag) {
            // Every part must get a name that fits: the longest, the last part's, is checked
            // before any part is moved.
            int last = 0;
            while (FileExists(MuxerPartOf(plan.brpath, last + 1))) {
                ++last;
            }
            if (last > 0 && !FileNameFits(FinalPart(job.destfilename, job.muxfileext, last))) {
                job.failjob(std::string(kNameTooLongStatus));
                return false;
            }
            for (int n = 1; n <= last; ++n) {
                const std::string part =
                    staging + "/" + FileNameOf(FinalPart(job.destfilename, job.muxfileext, n));
                const std::string made = MuxerPartOf(plan.brpath, n);
                if (std::rename(made.c_str(), part.c_str()) == 0 &&
                    ToLower(job.useaudioext) == "lpcm") {
                    PatchFileBytes(part);
                }
            }
            plan.currentoutput =
                staging + "/" + FileNameOf(FinalPart(job.destfilename, job.muxfileext, 1));
            plan.splitflag = false;
        } else {
            plan.currentoutput = staging + "/" + FileNameOf(job.destfilename);
            std::rename(plan.brpath.c_str(), plan.currentoutput.c_str());
        }
    }

    const bool good = IsAvchd(outputtype)
                          ? FileExists(plan.brpath + "/BDMV/CLIPINF/00001.clpi") &&
                                BigFileSize(plan.brpath + "/BDMV/STREAM/00001.m2ts") >= 1
                          : BigFileSize(plan.currentoutput) >= 1;
    if (!good) {
        job.failjob("Muxing Failed!", !job.toolreason().empty() ? job.toolreason()
                                      : IsAvchd(outputtype)
                                          ? "the muxer wrote no clip 00001 into the AVCHD tree"
                                          : "the muxer wrote no output");
        return false;
    }
    job.removetemp(job.tempFile(".h264"));
    job.removetemp(job.tempFile(".mpg"));
    if (!plan.encodedvideo.empty()) {
        job.removetemp(plan.encodedvideo);
    }
    return true;
}

// The subtitle options of the encoder (burn-in, or the AVCHD padding); false once the job has
// ended.
bool rendersubtitles(Form1& job, StageContext& context, std::vector<std::string>& options) {
    const std::string outputtype = job.column(colOutputType);
    SubtitleRenderInput in;
    in.mencoder = job.appdir + "/mencoder";
    in.win_iconv = job.appdir + "/win_iconv";
    in.source = job.thefilename;
    in.srtfile = job.srtfile;
    in.substream = job.substream;
    in.subid = job.subid;
    in.subtype = job.subtype;
    in.language = job.column(colSubtitles);
    in.avchd = IsAvchd(outputtype);
    in.overscan = job.column(colOverscan) == "1";
    in.largesubs = job.column(colLargeSubs) == "1";
    in.vheight = job.vheight;
    in.vwidth = job.vwidth;
    in.tempsrt = job.tempFile(".srt");
    in.workdir = job.workdir;
    const SubtitleRenderResult result = PrepareSubtitleRendering(context, in);
    // Files made for the encoder go with the job's temp files.
    job.shortlinks.insert(job.shortlinks.end(), result.madefiles.begin(), result.madefiles.end());
    if (result.status == StageStatus::Stopped) {
        job.dostop();
        return false;
    }
    job.srtfile = result.srtfile;
    options = result.options;
    return true;
}

// Re-encodes the video, then muxes it or copies the XviD result into the destination. False
// once the job has ended.
bool transcodevideo(Form1& job, StageContext& context, OutputPlan& plan,
                    const std::vector<std::string>& subtitleoptions) {
    VideoTranscodeInput in;
    in.mencoder = job.appdir + "/mencoder";
    in.ffmpeg = "/usr/bin/ffmpeg";
    in.workdir = job.workdir;
    in.fileprefix = job.fileprefix;
    in.source = job.thefilename;
    in.destfilename = job.destfilename;
    in.muxfileext = job.muxfileext;
    in.outputext = job.column(colOutputExt);
    in.settings.codec = job.column(colTranscodeCodec);
    in.settings.framerate = job.framerate;
    in.settings.oframerate = job.oframerate;
    in.settings.vfr = job.vfr;
    in.settings.vbitrate = job.vbitrate;
    in.settings.xvbitrate = job.xvbitrate;
    in.settings.mibitrate = job.mibitrate;
    in.settings.vwidth = job.vwidth;
    in.settings.vheight = job.vheight;
    in.settings.scaled = job.vscaled;
    in.settings.halfrate = job.vhalfrate;
    in.settings.to420 = job.v420;
    in.settings.tonemap = job.vtonemap;
    in.settings.tonemapfrom = job.vtonemapfrom;
    in.settings.outrate = job.vrate;
    in.mendpos = job.mendpos;
    in.audiotype = job.audiotype;
    in.audioid = job.audioid;
    in.useaudioext = job.useaudioext;
    in.subtitleoptions = subtitleoptions;
    in.subtitletrack =
        !IsAvchd(job.column(colOutputType)) && job.srtfile.empty() && !job.substream.empty();
    in.bitmapsubtitle =
        in.subtitletrack && (job.subtype == "hdmv/pgs" || job.subtype == "vobsub") ? job.subid : -1;
    in.threads = ProcessorCount();
    in.useretval = job.useretval;

    const VideoTranscodeResult video = TranscodeVideo(context, in);
    if (video.encoded != job.tempFile(".mpg") && video.encoded != job.tempFile(".h264") &&
        video.encoded != job.tempFile(".mux.avi")) {
        job.shortlinks.push_back(video.encoded);  // a name beside the job's source or output
    }
    job.framerate = video.rates.framerate;
    job.vbitrate = video.rates.vbitrate;
    job.xvbitrate = video.rates.xvbitrate;
    job.destfilename = video.destfilename;
    job.muxfileext = video.muxfileext;
    if (video.status == StageStatus::Stopped) {
        job.dostop();
        return false;
    }
    if (video.status == StageStatus::Failed) {
        job.failjob(video.failure, video.reason);
        return false;
    }
    job.failerr = job.failerr || video.warning;

    if (in.settings.codec != "XviD") {
        plan.encodedvideo = video.encoded;
        return runmuxer(job, plan);
    }

    // XviD: the encoder's AVI is the result; it is copied or split into the destination.
    plan.currentoutput = video.encoded;
    job.finalsize = BigFileSize(video.encoded);
    const std::string staging = job.stagingFolder();
    if (staging.empty()) {
        job.failjob("Error writing to folder. Check temp and dest dir exists and is writable.");
        return false;
    }
    XvidOutputInput xvid;
    xvid.mencoder = in.mencoder;
    xvid.mediainfo = job.appdir + "/mediainfo";
    xvid.encoded = video.encoded;
    // Written in the private folder; moved into place once complete.
    xvid.destfilename = staging + "/" + FileNameOf(job.destfilename);
    xvid.muxfileext = job.muxfileext;
    xvid.split = plan.splitflag;
    xvid.splitcolumn = job.column(colSplit);
    xvid.rateoptions = video.rates.rateoptions;
    const XvidOutputResult result = WriteXvidOutput(context, xvid);
    if (result.status == StageStatus::Stopped) {
        job.dostop();
        return false;
    }
    if (result.status == StageStatus::Failed) {
        job.failjob(result.failure, result.reason);
        return false;
    }
    job.failerr = job.failerr || result.warning;
    return true;
}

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
    if (!plan.toolong.empty()) {
        job.failjob(std::string(kNameTooLongStatus));
        return;
    }

    WorkerStageContext context(job);
    std::vector<std::string> subtitleoptions;
    if (!rendersubtitles(job, context, subtitleoptions)) {
        return;
    }

    if (!job.roomfor(job.destfilename, plan.neededspace)) {
        return;
    }

    if (!job.nompeg2) {
        if (!transcodevideo(job, context, plan, subtitleoptions)) {
            return;
        }
    } else if (!runmuxer(job, plan)) {
        return;
    }

    if (IsAvchd(in.outputtype)) {
        FixTree(job, plan, in.outputtype);
    }
}

void placeoutput(Form1& job) {
    // The complete, checked output replaces an earlier one; only now does anything in the
    // destination change.
    if (job.stopped()) {
        return;
    }
    if (!PlaceOutput(job.stagingFolder(), job.destfilename)) {
        job.failjob("Error writing to folder. Check temp and dest dir exists and is writable.");
        return;
    }
    job.recordoutput();
}

}  // namespace korvane
