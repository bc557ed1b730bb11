#include "converter/job/worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/printable_text.h"
#include "common/text_helpers.h"
#include "converter/job/muxer_parts.h"
#include "converter/job/output_claim.h"
#include "converter/job/temp_files.h"
#include "converter/queue/output_record.h"

namespace korvane {

namespace {

constexpr std::string_view kWriteErrorStatus =
    "Error writing to folder. Check temp and dest dir exists and is writable.";

}  // namespace

Form1::Form1(WindowLink& window, JobStages stages)
    : window_(window),
      stages_(std::move(stages)),
      monitors_([this](Monitor monitor) { monitorTick(monitor); }) {}

Form1::~Form1() {
    removeworkfolder();
}

std::string Form1::tempFile(std::string_view suffix) const {
    return TempFileName(workdir, fileprefix, suffix);
}

void Form1::removeworkfolder() {
    if (!workdirlink_.empty()) {
        RemoveFile(workdirlink_);
        workdirlink_.clear();
    }
    workfolder_.remove();
    stagingfolder_.remove();
}

std::string Form1::stagingFolder() {
    if (stagingfolder_.path().empty()) {
        const size_t slash = destfilename.rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : destfilename.substr(0, slash));
        // Private folders of killed jobs go first; nothing else in the destination is touched.
        RemoveStaleWorkFolders(folder);
        if (!stagingfolder_.create(folder)) {
            return {};
        }
    }
    return stagingfolder_.path();
}

void Form1::recordoutput() {
    const std::string source = window_.queue().column(listkey, colFullPath);
    const std::string type = window_.queue().column(listkey, colOutputType);
    OutputOrigin origin{source,
                        joinedsegments.size() > 1 ? joinedsegments : std::vector<std::string>{}};
    RecordOutput(OutputKey(destfilename, muxfileext, type), origin);
    window_.queue().update(listkey, [&](JobRow& row) {
        row.converted = true;
        row.madefrom = origin.madefrom;
        row.output = RecordedPath(OutputKey(destfilename, muxfileext, type));
    });
}

void Form1::Form_Load() {
    static_cast<JobState&>(*this) = JobState{};
    appdir = window_.appdir();
    // workdir names the job's own work folder once it is made; until then it is empty, so no
    // clean-up before that point can touch a file in the chosen temp folder.

    JobQueue& queue = window_.queue();
    // The window may add, move or remove rows meanwhile: the pick-up holds the queue.
    JobQueue::Lock hold = queue.lock();
    const int rows = queue.count();
    int job = 0;
    for (int position = 1; position <= rows && job == 0; ++position) {
        if (queue.column(position, colStatus) == "Queued") {
            job = position;
        }
    }
    if (job != 0) {
        thefilename = queue.column(job, colFullPath);
        listkey = queue.at(job)->key;
        queue.setRunning(listkey);
        queue.setColumn(job, colStatus, "Processing");
        fullfilename = FileNameOf(thefilename);
        const size_t dot = fullfilename.rfind('.');
        fileprefix = dot == std::string::npos ? fullfilename : fullfilename.substr(0, dot);
        // Every segment of a recording shares one stem: drop the ".0000" or ".0001".
        if (EndsWithNoCase(fullfilename, ".0000.ts") || EndsWithNoCase(fullfilename, ".0001.ts")) {
            fileprefix.resize(fileprefix.size() - 5);
        }
        const std::string extension = queue.column(job, colOutputExt);
        muxfileext = extension == "Automatic" ? "mpg" : extension;
        destfilename = queue.column(job, colDestDir) + "/" + fileprefix + "." + muxfileext;
        const std::string transcode = queue.column(job, colTranscode);
        if (transcode == "Automatic") {
            cmode = "auto";
        } else if (transcode == "Always") {
            cmode = "always";
        } else if (transcode == "Never") {
            cmode = "never";
        }
    }

    hold.unlock();

    if (job == 0) {
        window_.setIsrunning(false);
        window_.setButtonEnabled(WindowLink::Button::clearall, true);
        window_.setButtonEnabled(WindowLink::Button::stopbtn, false);
        window_.setButtonEnabled(WindowLink::Button::stopall, false);
        window_.setButtonEnabled(WindowLink::Button::pausebtn, false);
        unload();
        return;
    }

    window_.setButtonEnabled(WindowLink::Button::stopbtn, true);
    window_.setButtonEnabled(WindowLink::Button::stopall, true);
    window_.setButtonEnabled(WindowLink::Button::pausebtn, true);
    openlog();

    if (!nameoutput(destfilename)) {
        return;
    }

    const std::string tempfolder = queue.column(listkey, colTempDir);
    if (!CanWriteFolder(tempfolder) || !CanWriteFolder(queue.column(listkey, colDestDir))) {
        CleanTempFiles(false);
        EndJob(std::string(kWriteErrorStatus));
        return;
    }
    // What killed jobs left in this temp folder goes first; then the job gets a folder of its
    // own for every temp file. Its free space is the temp folder's, as it lies inside it.
    RemoveStaleWorkFolders(tempfolder);
    if (!workfolder_.create(tempfolder)) {
        EndJob(std::string(kWriteErrorStatus));
        return;
    }
    workdir = ShortPath(workfolder_.path());
    if (workdir != workfolder_.path()) {
        workdirlink_ = workdir;
    }

    if (stages_.run) {
        stages_.run(*this);
    } else {
        failjob(std::string(kUnavailablePrefix) + "conversion");
    }
}

void Form1::openlog() {
    JobQueue& queue = window_.queue();
    if (!joblog_.open(JobLogFolder(), thefilename, std::time(nullptr))) {
        return;
    }
    queue.setLog(listkey, joblog_.path());
    static constexpr const char* kOutputTypes[] = {"File", "AVCHD - Disc", "AVCHD - USB"};
    const std::string type = queue.column(listkey, colOutputType);
    const std::string typeName =
        type == "0" || type == "1" || type == "2" ? kOutputTypes[type[0] - '0'] : type;
    joblog_.line("source: " + thefilename);
    joblog_.line("destination folder: " + queue.column(listkey, colDestDir));
    joblog_.line("output type: " + typeName +
                 ", transcode: " + queue.column(listkey, colTranscode) +
                 ", codec: " + queue.column(listkey, colTranscodeCodec) +
                 ", temp folder: " + queue.column(listkey, colTempDir));
}

void Form1::warn(const std::string& text) {
    std::cerr << "korvane: " << PrintableText(fullfilename) << ": " << PrintableText(text) << "\n";
    joblog_.line("warning: " + text);
    window_.queue().addWarning(listkey, text);
}

bool Form1::nameoutput(const std::string& wanted) {
    JobQueue& queue = window_.queue();
    destfilename = wanted;
    savedas.clear();
    const std::string outputtype = queue.column(listkey, colOutputType);
    // Another film of this run may have taken the name already: this one gets a name of its
    // own instead of a "Skipped" or an overwrite.
    const std::string claimed = ClaimOutput(queue, listkey, destfilename, muxfileext, outputtype);
    if (claimed != destfilename) {
        destfilename = claimed;
        savedas = FileNameOf(OutputKey(destfilename, muxfileext, outputtype));
    }
    const std::string output = OutputKey(destfilename, muxfileext, outputtype);
    if (queue.column(listkey, colIgnoreConverted) == "1" &&
        OutputPresent(destfilename, muxfileext, outputtype)) {
        // Only an output made from this very source lets the source go afterwards.
        if (MadeFrom(output, queue.column(listkey, colFullPath))) {
            const auto origin = RecordedOrigin(output);
            queue.update(listkey, [&](JobRow& row) {
                row.converted = true;
                if (origin) {
                    row.madefrom = origin->madefrom;
                }
            });
        }
        CleanTempFiles(false);
        EndJob("Skipped");
        return false;
    }
    // A tree goes only into a folder korvane made from this film, never through a link.
    if (IsAvchdType(outputtype) && !MayReplaceTree(output, queue.column(listkey, colFullPath))) {
        CleanTempFiles(false);
        EndJob(std::string(kForeignFolderStatus));
        return false;
    }

    return true;
}

bool Form1::CanWriteFolder(const std::string& folder) {
    // A name of its own every time (mkostemp makes a new file or fails): a file of the user's
    // that bears the marker's name is neither removed nor written.
    std::string marker = folder + std::string(kWriteTestMarker) + ".XXXXXX";
    static constexpr std::string_view kText = "korvane";
    const int out = ::mkostemp(marker.data(), O_CLOEXEC);
    if (out >= 0) {
        (void)!::write(out, kText.data(), kText.size());
        ::close(out);
    }
    std::string readBack;
    const int in = out < 0 ? -1 : ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in >= 0) {
        char buffer[16];
        ssize_t got;
        while ((got = ::read(in, buffer, sizeof buffer)) > 0 && readBack.size() < 64) {
            readBack.append(buffer, static_cast<size_t>(got));
        }
        ::close(in);
    }
    if (out >= 0) {
        RemoveFile(marker);
    }
    return readBack == kText;
}

void Form1::CleanTempFiles(bool output) {
    if (output) {
        // What the job was writing lies in its private folder in the destination, and goes
        // with it; an earlier output, and every other file there, stays as it is.
        stagingfolder_.remove();
    }
    if (workdir.empty()) {
        return;  // no work folder yet: no temp file of this job exists
    }
    if (!unrarfilename.empty()) {
        removetemp(workdir + "/" + unrarfilename);
    }
    if (!fileprefix.empty()) {
        for (std::string_view suffix : kTempSuffixes) {
            removetemp(tempFile(suffix));
        }
    }
    for (const std::string& link : shortlinks) {
        RemoveFile(link);
    }
    shortlinks.clear();
}

bool Form1::removetemp(const std::string& path) {
    const auto same = [&path](const std::string& other) {
        if (other.empty()) {
            return false;
        }
        std::error_code ec;
        if (std::filesystem::equivalent(path, other, ec)) {
            return true;
        }
        return std::filesystem::absolute(path, ec).lexically_normal() ==
               std::filesystem::absolute(other, ec).lexically_normal();
    };
    if (same(destfilename) || same(window_.queue().column(listkey, colFullPath))) {
        return false;
    }
    return RemoveFile(path);
}

std::string Form1::jobShortPath(const std::string& path) {
    const std::string shortened = ShortPath(path, workdir);
    if (shortened != path) {
        shortlinks.push_back(shortened);
    }
    return shortened;
}

void Form1::EndJob(const std::string& status) {
    // The work folder goes whole, whatever the job left in it, before anyone sees the end.
    removeworkfolder();
    const bool done = status.rfind("Completed", 0) == 0 || status == "Skipped";
    const std::string shown =
        done && !savedas.empty() ? status + std::string(kSavedAs) + savedas : status;
    if (status == "Skipped") {
        // Nothing ran: the row says why, and no log is kept for it.
        joblog_.discard();
        window_.queue().setLog(listkey, "");
    } else {
        joblog_.line("ended: " + shown);
        joblog_.close();
    }
    window_.queue().setColumn(listkey, colStatus, shown);
    window_.dodelete(listkey);
    window_.enableQueueTimer();
    window_.setButtonEnabled(WindowLink::Button::stopbtn, false);
    window_.setButtonEnabled(WindowLink::Button::stopall, false);
    window_.setButtonEnabled(WindowLink::Button::pausebtn, false);
    unload();
}

void Form1::dostop() {
    window_.setProgressValue(100);
    CleanTempFiles(true);
    EndJob("Stopped");
}

void Form1::unload() {
    removeworkfolder();
    if (window_.queue().running() == listkey) {
        window_.queue().setRunning("");
    }
    for (int i = 0; i < kMonitorCount; ++i) {
        monitors_.disable(static_cast<Monitor>(i));
    }
    unloaded_ = true;
}

void Form1::monitorTick(Monitor monitor) {
    // The monitor answers what the bar must show; the window's bar refuses anything outside
    // 0 to 100 itself.
    const std::optional<int> value =
        stages_.progress
            ? stages_.progress(monitor, *this, window_.queue().column(listkey, colSplit),
                               window_.progressValue())
            : std::nullopt;
    if (value) {
        window_.setProgressValue(*value);
    }
    if (monitorTickHook) {
        monitorTickHook(monitor);
    }
}

}  // namespace korvane
