#include "converter/output/xvid_output.h"

#include <cmath>

#include "common/disk_helpers.h"
#include "common/external_tools.h"
#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/text_helpers.h"
#include "converter/job/tool_text.h"

namespace korvane {

namespace {

constexpr int32_t kOverlapMs = 10000;
constexpr int kLastPart = 26;  // parts 00 to 26 at most

// own: mencoder's own AVI writer. libavformat's, behind "-of lavf", rejects copied AC3 frames
// whose times it takes for out of order, and the sound ends seconds into the film; but the own
// writer's header gives a part cut by size the whole film's length, which the split reads, so
// the parts are still written by libavformat's.
std::vector<std::string> CopyCommandHead(const std::string& mencoder, const std::string& output,
                                         const std::vector<std::string>& rateoptions, bool own) {
    std::vector<std::string> args = {mencoder, "-noconfig", "all", "-msglevel",
                                     "all=-1:statusline=5"};
    if (own) {
        args.insert(args.end(), {"-of", "avi"});
    } else {
        args.insert(args.end(), {"-of", "lavf", "-lavfopts", "format=avi"});
    }
    args.insert(args.end(), {"-o", output, "-oac", "copy", "-ovc", "copy", "-ffourcc", "XVID"});
    args.insert(args.end(), rateoptions.begin(), rateoptions.end());
    return args;
}

void RemoveAll(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        RemoveFile(file);
    }
}

}  // namespace

std::string ZeroPad(uint16_t value, int n) {
    const std::string text = "000000" + std::to_string(value);
    const size_t keep = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), text.size());
    return text.substr(text.size() - keep);
}

std::string XvidPartName(const std::string& destfilename, const std::string& muxfileext, int k) {
    const std::string base = destfilename.substr(0, destfilename.size() - muxfileext.size());
    return base + ZeroPad(static_cast<uint16_t>(k), 2) + "." + muxfileext;
}

int32_t GeneralDurationOf(const std::string& report) {
    std::string section;
    for (const std::string& line : SplitLines(ToLower(report))) {
        if (line.size() <= 35) {
            continue;
        }
        const std::string key = TrimSpaces(line.substr(0, 33));
        const std::string value = TrimSpaces(line.substr(35));
        if (key == "kind of stream") {
            section = value;
        } else if (key == "duration" && section == "general") {
            return IsNumber(value) ? ToInt32(WholePartOf(value)) : 0;
        }
    }
    return 0;
}

int32_t MediaDuration(StageContext& context, const std::string& mediainfo,
                      const std::string& path) {
    context.run({mediainfo, "-f", path}, false);
    if (context.stoprequested()) {
        return 0;
    }
    const std::string report = context.runlog(true);
    // An analyser that died may have printed half a report: no duration can be trusted.
    return context.toolfailed() ? 0 : GeneralDurationOf(report);
}

bool AdvanceSplit(SplitProgress& p, int32_t partduration, int32_t total) {
    int64_t covered = partduration;
    if (p.k > 0) {
        covered -= kOverlapMs;  // the part repeats the last 10 s of the one before
    }
    if (p.k >= kLastPart) {
        p.position = total;
        p.capped = true;
    }
    p.position += covered;
    ++p.k;
    return p.position < int64_t{total} - kOverlapMs;
}

std::vector<std::string> XvidPartCommand(const std::string& mencoder, const std::string& part,
                                         const std::vector<std::string>& rateoptions,
                                         int64_t position, const std::string& splitcolumn,
                                         const std::string& encoded) {
    std::vector<std::string> args = CopyCommandHead(mencoder, part, rateoptions, false);
    const int64_t start = std::max<int64_t>(0, std::min<int64_t>(position - kOverlapMs, INT32_MAX));
    const int64_t size = static_cast<int64_t>(NumberOf(splitcolumn)) - 10240;
    args.insert(args.end(), {"-ss", FormatTimecode(static_cast<int32_t>(start)), "-endpos",
                             std::to_string(size) + "kb", encoded});
    return args;
}

std::vector<std::string> XvidRewrapCommand(const std::string& mencoder,
                                           const std::string& destfilename,
                                           const std::vector<std::string>& rateoptions,
                                           const std::string& encoded) {
    std::vector<std::string> args = CopyCommandHead(mencoder, destfilename, rateoptions, true);
    args.push_back(encoded);
    return args;
}

XvidOutputResult WriteXvidOutput(StageContext& context, const XvidOutputInput& in) {
    XvidOutputResult result;
    const auto stop = [&] {
        RemoveAll(result.outputs);
        result.status = StageStatus::Stopped;
        return result;
    };
    const auto fail = [&](const std::string& status, const std::string& reason) {
        RemoveAll(result.outputs);
        result.status = StageStatus::Failed;
        result.failure = status;
        result.reason = reason;
        return result;
    };
    // Why the last tool run gave no result: a missing program named with its package, else the
    // tool's own last error line, else what korvane saw.
    const auto why = [&](const std::string& program, const std::string& seen) {
        const std::string problem = ExternalToolProblemAt(program);
        return !problem.empty()                ? problem
               : !context.toolreason().empty() ? context.toolreason()
                                               : seen;
    };

    const double need = BigFileSize(in.encoded);
    const double free = FreeDiskSpace(in.destfilename);
    if (need > free) {
        return fail("Insufficient Disk Space on Drive " + DriveOf(in.destfilename) + ", You have " +
                        FormatSize(free) + " you need " + FormatSize(need),
                    "");
    }

    if (!in.split) {
        context.status("Muxing");
        RemoveFile(in.destfilename);
        result.outputs.push_back(in.destfilename);
        context.startprogress(Monitor::vdprogress);
        context.run(XvidRewrapCommand(in.mencoder, in.destfilename, in.rateoptions, in.encoded),
                    false);
        context.endprogress(Monitor::vdprogress);
        if (context.stoprequested()) {
            return stop();
        }
        // A copy whose writer died is cut short, whatever its size.
        if (context.toolfailed() || BigFileSize(in.destfilename) < 1) {
            return fail("Muxing Failed!",
                        why(in.mencoder, "the copy of the encoded film is empty"));
        }
        return result;
    }

    context.status("Splitting");
    const int32_t total = MediaDuration(context, in.mediainfo, in.encoded);
    if (context.stoprequested()) {
        return stop();
    }
    // Without the film's length the loop would end after the first part and pass a fraction
    // of the film for the whole.
    if (total <= 0) {
        return fail("Splitting Failed!",
                    why(in.mediainfo, "the media analyser found no duration in the encoded film"));
    }
    context.startprogress(Monitor::vdprogress);
    SplitProgress progress;
    bool more = true;
    while (more) {
        if (context.stoprequested()) {
            return stop();
        }
        const std::string part = XvidPartName(in.destfilename, in.muxfileext, progress.k);
        RemoveFile(part);
        result.outputs.push_back(part);
        context.run(XvidPartCommand(in.mencoder, part, in.rateoptions, progress.position,
                                    in.splitcolumn, in.encoded),
                    false);
        const bool died = context.toolfailed();
        const bool empty = BigFileSize(part) < 1;
        // The encoder's words, read before the analyser runs and replaces them.
        const std::string cut = why(in.mencoder, "part " + FileNameOf(part) + " is empty");
        const int32_t duration = died || empty ? 0 : MediaDuration(context, in.mediainfo, part);
        if (context.stoprequested()) {
            return stop();
        }
        if (died || empty || duration == 0) {
            context.endprogress(Monitor::vdprogress);
            return fail("Splitting Failed!",
                        died || empty
                            ? cut
                            : why(in.mediainfo,
                                  "the media analyser found no duration in " + FileNameOf(part)));
        }
        more = AdvanceSplit(progress, duration, total);
    }
    result.warning = progress.capped;
    context.endprogress(Monitor::vdprogress);
    return result;
}

}  // namespace korvane
