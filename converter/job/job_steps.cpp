// Small steps shared by every stage of a job.

#include <algorithm>
#include <iostream>

#include "common/disk_helpers.h"
#include "common/file_helpers.h"
#include "common/printable_text.h"
#include "common/text_helpers.h"
#include "converter/job/worker.h"

namespace korvane {

void Form1::setstatus(const std::string& text) {
    window_.queue().setColumn(listkey, colStatus, text);
}

std::string Form1::column(int col) const {
    return window_.queue().column(listkey, col);
}

// The file is read before it is removed; with remove false it stays for a later read. NUL bytes
// are dropped from the returned text only.
std::string Form1::readrunlog(bool remove) {
    std::string text = ReadWholeFile(runLogPath());
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    if (remove) {
        RemoveFile(runLogPath());
    }
    return text;
}

// More than a query: with stopproc set, each call runs dostop before it returns true.
bool Form1::stopped() {
    if (!stopproc) {
        return false;
    }
    dostop();
    return true;
}

// False means the job has already been ended through failjob, so the caller must not fail it
// again. A need equal to the free space passes.
bool Form1::roomfor(const std::string& path, double need) {
    const double free = FreeDiskSpace(path);
    if (need <= free) {
        return true;
    }
    failjob("Insufficient Disk Space on Drive " + DriveOf(path) + ", You have " + FormatSize(free) +
            " you need " + FormatSize(need));
    return false;
}

void Form1::failjob(const std::string& status) {
    failjob(status, "");
}

// The reason is stored before EndJob, which is handed only the status; an empty reason skips that
// step.
void Form1::failjob(const std::string& status, const std::string& reason) {
    CleanTempFiles(true);
    if (!reason.empty()) {
        // Beside the status that every front end knows: in the row's tooltip, after the
        // status line in batch mode, and on standard error for the run's log.
        window_.queue().setReason(listkey, reason);
        std::cerr << "korvane: " << PrintableText(fullfilename) << ": " << PrintableText(reason)
                  << "\n";
        joblog_.line("reason: " + reason);
    }
    EndJob(status);
}

void Form1::startprogress(Monitor monitor) {
    window_.setProgressValue(0);
    monitors_.enable(monitor);
}

void Form1::endprogress(Monitor monitor) {
    // Set whatever the tool's result was: 100 says that the run is over, not that it succeeded.
    window_.setProgressValue(100);
    monitors_.disable(monitor);
}

int Form1::pipeinto(Monitor monitor, const std::vector<std::string>& decoder,
                    const std::vector<std::string>& encoder) {
    startprogress(monitor);
    const int code = ExecutePipe(decoder, encoder);
    endprogress(monitor);
    return code;
}

// Only failerr chooses between the two statuses, so a non-fatal fault has to be recorded there
// before this call.
void CompleteJob(Form1& job) {
    job.CleanTempFiles(false);
    job.EndJob(job.failerr ? "Completed (*With Warnings)" : "Completed");
}

}  // namespace korvane
