// The output check stage: the finished output read as the console reads it, before the job
// may end "Completed".

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/printable_text.h"
#include "common/text_helpers.h"
#include "converter/check/avchd_check.h"
#include "converter/check/output_check.h"
#include "converter/check/stream_timing.h"
#include "converter/job/tool_text.h"
#include "converter/job/worker.h"
#include "converter/output/output_lengths.h"
#include "converter/output/output_plan.h"
#include "converter/output/output_stage.h"
#include "converter/output/video_command_lines.h"
#include "converter/output/xvid_output.h"

namespace korvane {

namespace {

// Every file or tree the job wrote, where they wait in its private folder to be placed.
std::vector<std::string> JobOutputs(Form1& job) {
    const std::string outputtype = job.column(colOutputType);
    const std::string staging = job.stagingFolder();
    const std::string destfilename =
        staging.empty() ? job.destfilename : staging + "/" + FileNameOf(job.destfilename);
    const std::string base = OutputBase(destfilename, job.muxfileext);
    if (outputtype == "1" || outputtype == "2") {
        return {base};
    }
    std::vector<std::string> outputs;
    if (FileExists(destfilename)) {
        outputs.push_back(destfilename);
    }
    for (int n = 1; FileExists(base + ".part" + std::to_string(n) + "." + job.muxfileext); ++n) {
        outputs.push_back(base + ".part" + std::to_string(n) + "." + job.muxfileext);
    }
    for (int k = 0; FileExists(XvidPartName(destfilename, job.muxfileext, k)); ++k) {
        outputs.push_back(XvidPartName(destfilename, job.muxfileext, k));
    }
    return outputs;
}

OutputCheckOptions CheckOptionsOf(Form1& job) {
    OutputCheckOptions options;
    const long long splitkib = std::atoll(job.column(colSplit).c_str());
    options.splitsize = splitkib > 0 ? uint64_t(splitkib) * 1024 : 0;
    return options;
}

// Whether a check beside the muxer has a core of its own. The muxer keeps about two busy (its
// reading, packetizing and writing threads and the kernel's copies); on a machine with two,
// checking beside it slowed the mux more than the check after it costs (whole 2 GiB jobs took
// 5-13 % longer), so there the output is checked once it is written.
bool CoreFreeBesideTheMuxer() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0
                           ? CPU_COUNT(&cpus)
                           : int(std::thread::hardware_concurrency());
    return usable >= 3;
}

// The film's picture and sound in the output, each against the source's as its packet times
// tell: a picture counted at the wrong rate, or sound cut short, fails the job.
void checklengths(Form1& job, const std::vector<std::string>& outputs) {
    if (job.sourcevideo <= 0 && job.sourceaudio <= 0) {
        return;
    }
    // Streams copied as they are keep their times; a film whose picture and sound were both
    // copied is not read a second time (on a 2 GiB film that read costs about 0.7 s).
    if (job.nompeg2 && ToLower(job.useaudioext) == ToLower(job.audiotype)) {
        return;
    }
    const std::string outputtype = job.column(colOutputType);
    const std::vector<std::string> films = FilmFiles(
        outputs, outputtype == "1" || outputtype == "2", outputtype == "2", job.avchdleadin);
    if (films.empty()) {
        return;
    }
    FilmLengths film;
    for (const std::string& file : films) {
        const int code = job.ExecuteDos(TimingProbeCommand("/usr/bin/ffprobe", file), false);
        if (job.stopped()) {
            return;
        }
        const std::string times = job.readrunlog(true);
        if (code != 0 || job.toolfailed() || times.empty()) {
            job.warn(FileNameOf(file) + ": its lengths could not be read" +
                     (job.toolreason().empty() ? "" : ": " + job.toolreason()));
            job.failerr = true;
            return;
        }
        AddFileLengths(film, ReadFileTiming(times));
    }
    LengthsToCompare lengths;
    lengths.sourcevideo = job.sourcevideo;
    lengths.sourceaudio = job.sourceaudio;
    const double rate = RateValue(EncoderFrameRate(job.framerate));
    lengths.picture = std::max(job.sourceinterval, rate > 0 ? 1 / rate : 0.0);
    // A film encoded again ends where the encoder was told to stop: at the shortest stream.
    if (!job.nompeg2 && !job.mendpos.empty()) {
        const std::vector<std::string> words = OptionWords(job.mendpos);
        lengths.endpos = words.size() == 2 ? TimecodeSeconds(words[1]) : 0;
    }
    lengths.outputvideo = film.video;
    lengths.outputaudio = film.audio;
    lengths.hasvideo = film.hasvideo;
    lengths.hasaudio = film.hasaudio;
    if (const std::string breach = CompareLengths(lengths); !breach.empty()) {
        job.failjob("Output check failed: " + breach);
    }
}

}  // namespace

std::unique_ptr<OutputFollow> FollowOutput(Form1& job, const std::string& written,
                                           const std::string& final) {
    const std::optional<TsCheckOptions> ts = TsCheckOptionsFor(final, CheckOptionsOf(job));
    return ts && CoreFreeBesideTheMuxer() ? std::make_unique<OutputFollow>(written, *ts) : nullptr;
}

std::unique_ptr<OutputFollow> FollowClip(const std::string& written, bool usb) {
    return CoreFreeBesideTheMuxer() ? std::make_unique<OutputFollow>(written, ClipCheckOptions(usb))
                                    : nullptr;
}

void checkoutput(Form1& job) {
    job.setstatus("Checking Output");
    const OutputCheckOptions options = CheckOptionsOf(job);
    // A report taken while the muxer wrote the file stands for it only in this check.
    const std::shared_ptr<const FollowedCheck> followed = std::move(job.followedcheck);
    job.followedcheck.reset();
    const std::vector<std::string> outputs = JobOutputs(job);
    if (outputs.empty()) {
        job.failjob("Output check failed: no output");
        return;
    }
    for (const std::string& output : outputs) {
        const CheckReport report = CheckOutput(output, options, followed.get());
        for (const Breach& breach : report.breaches) {
            if (breach.refused) {
                std::cerr << "korvane: " << PrintableText(output) << ": "
                          << PrintableText(breach.reason) << "\n";
            } else {
                // In the row's tooltip and the job's log too: why the job has warnings.
                job.warn(FileNameOf(output) + ": " + breach.reason);
            }
        }
        // What the console refuses and the job decided (which video it copied, which codec
        // it wrote) fails the job; the rest plays on most consoles or cannot be mended here.
        for (const Breach& breach : report.breaches) {
            if (breach.refused) {
                job.failjob("Output check failed: " + breach.reason);
                return;
            }
        }
        if (!report.plays()) {
            job.failerr = true;
        }
    }
    checklengths(job, outputs);
}

}  // namespace korvane
