#include "converter/batch/batch_mode.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#include "common/external_tools.h"
#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/printable_text.h"
#include "common/settings_store.h"
#include "common/system_helpers.h"
#include "converter/batch/batch_options.h"
#include "converter/batch/headless_window.h"
#include "converter/batch/terminal_report.h"
#include "converter/job/worker.h"
#include "converter/queue/config_rules.h"
#include "converter/queue/job_record.h"
#include "converter/queue/option_lists.h"
#include "converter/queue/output_record.h"
#include "converter/queue/queue_progress.h"
#include "converter/queue/row_story.h"
#include "converter/queue/scan_folder.h"
#include "converter/queue/setting_values.h"
#include "converter/queue/source_names.h"

namespace korvane {

namespace {

volatile sig_atomic_t interrupted = 0;
volatile sig_atomic_t suspended = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

void OnSuspend(int) {
    suspended = 1;
}

// Why a path given on the command line cannot be queued, or "" when it names something.
std::string MissingPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "does not exist";
    }
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
        return "is a broken link";
    }
    return {};
}

bool IsSource(const std::string& path) {
    return EndsWithNoCase(path, ".mkv") || EndsWithNoCase(path, ".rar") ||
           EndsWithNoCase(path, ".ts");
}

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// What the terminal shows of a status: a skipped job says why.
std::string Told(const JobRow& row) {
    const std::string& status = row.columns[colStatus];
    return status == "Skipped" ? status + ": " + SkipReason(row) : status;
}

}  // namespace

int RunBatch(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "--batch") {
        args.erase(args.begin());
    }
    const BatchOptions options = ParseBatchOptions(args);
    if (options.help) {
        std::fputs(kBatchUsage, stdout);
        return 0;
    }
    if (options.listSettings) {
        std::fputs(SettingsListing().c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "korvane: %s\n\n%s", options.error.c_str(), kBatchUsage);
        return 2;
    }

    const SettingsStore store;
    const auto setting = [&](std::string_view key) {
        const auto it = options.sets.find(std::string(key));
        return it != options.sets.end() ? it->second : store.get(key);
    };
    JobSettings settings = JobSettingsFromStore(setting);
    settings.destdir = options.dest.empty() ? setting("destdir") : options.dest;
    settings.tempdir = options.temp.empty() ? setting("tempdir") : options.temp;
    while (settings.destdir.size() > 1 && settings.destdir.back() == '/') {
        settings.destdir.pop_back();
    }
    if (settings.destdir.empty() || !FolderExists(settings.destdir)) {
        std::fprintf(stderr,
                     "korvane: the destination folder \"%s\" does not exist (use --dest DIR)\n",
                     settings.destdir.c_str());
        return 2;
    }
    if (!FolderExists(settings.tempdir)) {
        std::fprintf(stderr, "korvane: the temp folder \"%s\" does not exist (use --temp DIR)\n",
                     settings.tempdir.c_str());
        return 2;
    }

    // A missing program is named with its package; jobs that do not need it still run.
    PrintExternalToolProblems(ProgramFolder() + "/tools");
    HeadlessWindow window(ProgramFolder() + "/tools", settings.tempdir);
    JobQueue& queue = window.queue();
    bool badPath = false;
    ScanOptions scan;
    scan.skipexisting = !options.overwrite;
    const size_t entry = static_cast<size_t>(settings.newfileext);
    const std::string extension =
        entry < kExtensionEntries.size() ? std::string(kExtensionEntries[entry]) : "Automatic";
    std::vector<std::string> paths;
    for (std::string path : options.paths) {
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        // A relative name that begins with "-" would read as an option to the tools; an
        // absolute path never does.
        std::error_code ec;
        if (const std::filesystem::path absolute = std::filesystem::absolute(path, ec); !ec) {
            path = absolute.lexically_normal().string();
        }
        paths.push_back(path);
    }
    // The window's settings check, with each path as the source it would be added from,
    // before anything is queued.
    for (const std::string& path : paths) {
        ConfigInputs in;
        in.sublang = settings.sublang;
        in.transcode = settings.transcode;
        in.outputtype = settings.outputtype;
        in.vcodec = settings.vcodec;
        in.splitsize = settings.splitsize;
        in.subsrt = settings.subsrt;
        in.usepcm = settings.usepcm;
        (FolderExists(path) && !FileExists(path) ? in.dirsource : in.filesource) = path;
        in.dirdest = settings.destdir;
        in.tempdir = settings.tempdir;
        if (const std::optional<ConfigRefusal> refusal = FirstConfigConflict(in)) {
            std::fprintf(stderr, "korvane: %s\n", refusal->message.c_str());
            return 2;
        }
    }
    for (const std::string& path : paths) {
        // A path that names nothing is reported; the others still convert.
        if (const std::string problem = MissingPath(path); !problem.empty()) {
            std::fprintf(stderr, "korvane: %s %s\n", PrintableText(path).c_str(), problem.c_str());
            badPath = true;
            continue;
        }
        if (FolderExists(path) && !FileExists(path)) {
            scandir(queue, path, settings, scan, path);
        } else if (FileExists(path) && IsSource(path)) {
            const std::string first = FirstTsSegment(FirstRarVolume(path));
            const auto key = doaddfile(queue, first, settings, false);
            if (key && !options.overwrite) {
                // An output is there: it is kept, and the job says so instead of replacing it.
                queue.setColumn(*key, colIgnoreConverted, "1");
                if (IsAlreadyConverted(FileNameOf(first), settings.destdir, extension)) {
                    queue.setColumn(*key, colStatus, "Skipped");
                }
            }
        } else {
            std::fprintf(stderr, "korvane: %s is not an MKV, RAR or TS file or a folder\n",
                         PrintableText(path).c_str());
            return 2;
        }
    }
    if (queue.count() == 0) {
        std::puts("korvane: nothing to convert");
        return badPath ? 1 : 0;
    }

    TerminalReport report(stdout);
    QueueProgress progress;
    const std::set<std::string> good = {"Completed", "Completed (*With Warnings)", "Skipped"};
    std::string running;
    const auto waiting = [&] {
        int count = 0;
        for (int position = 1; position <= queue.count(); ++position) {
            count += queue.column(position, colStatus) == "Queued";
        }
        return count;
    };
    queue.setObserver([&](int position, int column) {
        if (column == colStatus || column == -1) {
            const JobRow* row = queue.at(position);
            if (column == colStatus && row->columns[colStatus] == "Processing" &&
                row->key != running) {
                running = row->key;
                progress.jobStarted(Now());
                // "Job 2 of 8: film.mkv" before the job's first status.
                report.status(progress.jobText(waiting()), row->columns[colFullPath]);
            } else if (column == colStatus && row->key == running) {
                progress.statusChanged(row->columns[colStatus]);
            }
            report.status(row->columns[colFileName], Told(*row), row->reason);
        }
    });
    for (int position = 1; position <= queue.count(); ++position) {
        report.status(queue.column(position, colFileName), Told(*queue.at(position)),
                      queue.at(position)->reason);
    }
    window.onDelete = [&](const std::string& key) {
        if (key == running) {
            progress.jobEnded(Now());
            running.clear();
        }
        // The job has ended: a failed one names its log after the status and the reason.
        if (const JobRow* row = queue.findByKey(key);
            row && !row->log.empty() && good.count(BaseStatus(row->columns[colStatus])) == 0) {
            report.log(row->log);
        }
    };
    window.onProgress = [&](int value) {
        const int shown = progress.toolProgress(value);
        if (window.runningWorker() && window.runningWorker()->runningprocid != 0) {
            std::string note = progress.jobText(waiting());
            if (const auto left = progress.secondsLeft(waiting(), Now())) {
                note += ", " + DescribeTimeLeft(*left);
            }
            report.progress(shown, note);
        }
    };
    window.onEvents = [&] {
        if (interrupted == 1) {
            interrupted = 2;
            window.stopall();
        }
        if (suspended == 1) {
            // Ctrl-Z: the tool runs in its own process group, out of the terminal's reach, so
            // it is paused here with korvane and resumed with it on SIGCONT.
            suspended = 0;
            Form1* worker = window.runningWorker();
            const bool paused = worker != nullptr && worker->pauseTool();
            ::raise(SIGSTOP);
            if (paused) {
                worker->resumeTool();
            }
        }
    };

    // Ctrl-C, SIGTERM and a closed terminal (SIGHUP) all stop the way Stop All does: the tool
    // is killed and the job's temp files and partial output removed before korvane ends.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = OnSuspend;
    ::sigaction(SIGTSTP, &action, nullptr);
    // Status lines to a terminal that has gone fail quietly instead of ending korvane.
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &action, nullptr);

    window.runQueue();

    bool allGood = true;
    for (int position = 1; position <= queue.count(); ++position) {
        allGood = allGood && good.count(BaseStatus(queue.column(position, colStatus))) == 1;
    }
    return allGood && !badPath ? 0 : 1;
}

}  // namespace korvane
