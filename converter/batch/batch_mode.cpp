#include "converter/batch/batch_mode.h"

#include <signal.h>

#include <cstdio>
#include <set>

#include "common/file_helpers.h"
#include "common/settings_store.h"
#include "common/system_helpers.h"
#include "converter/batch/batch_options.h"
#include "converter/batch/headless_window.h"
#include "converter/batch/terminal_report.h"
#include "converter/job/worker.h"
#include "converter/queue/job_record.h"
#include "converter/queue/scan_folder.h"
#include "converter/queue/source_names.h"

namespace korvane {

namespace {

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

bool IsSource(const std::string& path) {
    return EndsWithNoCase(path, ".mkv") || EndsWithNoCase(path, ".rar") ||
           EndsWithNoCase(path, ".ts");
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

    HeadlessWindow window(ProgramFolder() + "/tools", settings.tempdir);
    JobQueue& queue = window.queue();
    for (std::string path : options.paths) {
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        if (FolderExists(path) && !FileExists(path)) {
            scandir(queue, path, settings, ScanOptions{}, path);
        } else if (FileExists(path) && IsSource(path)) {
            doaddfile(queue, FirstTsSegment(FirstRarVolume(path)), settings, false);
        } else {
            std::fprintf(stderr, "korvane: %s is not an MKV, RAR or TS file or a folder\n",
                         path.c_str());
            return 2;
        }
    }
    if (queue.count() == 0) {
        std::puts("korvane: nothing to convert");
        return 0;
    }

    TerminalReport report(stdout);
    queue.setObserver([&](int position, int column) {
        if (column == colStatus || column == -1) {
            report.status(queue.column(position, colFileName), queue.column(position, colStatus));
        }
    });
    for (int position = 1; position <= queue.count(); ++position) {
        report.status(queue.column(position, colFileName), queue.column(position, colStatus));
    }
    window.onProgress = [&](int value) {
        if (window.runningWorker() && window.runningWorker()->runningprocid != 0) {
            report.progress(value);
        }
    };
    window.onEvents = [&] {
        if (interrupted == 1) {
            interrupted = 2;
            window.stopall();
        }
    };

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    window.runQueue();

    const std::set<std::string> good = {"Completed", "Completed (*With Warnings)", "Skipped"};
    bool allGood = true;
    for (int position = 1; position <= queue.count(); ++position) {
        allGood = allGood && good.count(queue.column(position, colStatus)) == 1;
    }
    return allGood ? 0 : 1;
}

}  // namespace korvane
