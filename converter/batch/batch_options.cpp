/*
 * Turns the arguments of a batch run into a BatchOptions and holds the usage text printed with
 * them. One pass reads them left to right, and the first mistake ends it with error filled and the
 * fields read so far left in place. Setting keys and values are checked here, while folders and
 * paths are only collected, since RunBatch looks for them on disk.
 */
#include "converter/batch/batch_options.h"

#include "common/settings_store.h"
#include "converter/queue/setting_values.h"

namespace korvane {

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const is otherwise local to its own file.
const char* const kBatchUsage =
    "Usage: korvane --batch [--dest DIR] [--temp DIR] [--set KEY=VALUE]... [--overwrite] "
    "PATH...\n"
    "       korvane --batch --list-settings\n"
    "\n"
    "Converts without a window. Each PATH is queued: a file (.mkv, .rar, .ts) as Add File\n"
    "queues it, a folder as Add Directory scans it (sample files, files already converted\n"
    "and later volumes or segments left out, subfolders included). The jobs run one after\n"
    "another with the stored settings; every status change is printed. A file whose output\n"
    "is already in the destination is skipped, and the reason printed.\n"
    "\n"
    "  --dest DIR        destination folder (default: the stored destination)\n"
    "  --temp DIR        temp folder (default: the stored temp folder)\n"
    "  --set KEY=VALUE   use this setting for this run only; the keys and values are those of\n"
    "                    the settings file (~/.config/korvane/korvane.conf): list positions\n"
    "                    and \"0\"/\"1\" for boxes, e.g. splitsize=1 (FAT32), outputtype=0 "
    "(File),\n"
    "                    usem2ts=1, nodtsinpcm=1, audlang=109 (English); a value the key\n"
    "                    does not take is refused\n"
    "  --list-settings   print every key, the values it takes and what they mean\n"
    "  --overwrite       convert files whose output exists too, replacing that output\n"
    "\n"
    "Settings that cannot work together (e.g. an AVCHD output with the XviD codec) are refused\n"
    "with the window's message before anything is queued.\n"
    "Ctrl-C stops the running job (its temp files are removed) and cancels the rest.\n"
    "Exit status: 0 when every job ended Completed or Skipped, 1 otherwise, 2 for a bad\n"
    "command line.\n"
    "\n"
    "Example:\n"
    "  korvane --batch --dest /media/usb --set splitsize=1 ~/Videos/film.mkv ~/Recordings\n";

BatchOptions ParseBatchOptions(const std::vector<std::string>& args) {
    BatchOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Guards each ++i below, so an option in last place is reported instead of reading past
        // the end.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            // Reading goes on, so a later bad argument can still fill error; RunBatch tests help
            // first and then prints the usage with status 0.
            options.help = true;
        } else if (arg == "--list-settings") {
            options.listSettings = true;
        } else if (arg == "--overwrite") {
            options.overwrite = true;
        } else if (arg == "--dest" || arg == "--temp") {
            if (!hasValue) {
                options.error = arg + " needs a folder";
                return options;
            }
            (arg == "--dest" ? options.dest : options.temp) = args[++i];
        } else if (arg == "--set") {
            if (!hasValue) {
                options.error = "--set needs KEY=VALUE";
                return options;
            }
            const std::string& pair = args[++i];
            const size_t equals = pair.find('=');
            // The first "=" splits the pair, so "a=b=c" gives key "a" and value "b=c". Without any
            // "=", find returns npos and the whole text becomes the key.
            const std::string key = pair.substr(0, equals);
            bool known = false;
            for (const SettingKey& entry : SettingsStore::Keys()) {
                known = known || entry.key == key;
            }
            // The npos test must come before the value is cut: npos + 1 wraps to 0, which would
            // take the whole pair as the value.
            if (equals == std::string::npos || !known) {
                options.error = "unknown setting in --set " + pair;
                return options;
            }
            const std::string value = pair.substr(equals + 1);
            if (const std::string problem = SettingValueProblem(key, value); !problem.empty()) {
                options.error = "--set " + problem;
                return options;
            }
            // A key given twice keeps its last value.
            options.sets[key] = value;
        } else if (arg == "--") {
            // Skips the "--" itself and takes the rest as paths, so a name such as "-film.mkv" can
            // be given.
            options.paths.insert(options.paths.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to get here and is queued as a path.
            options.error = "unknown option " + arg;
            return options;
        } else {
            options.paths.push_back(arg);
        }
    }
    // Mistakes found in the loop have already returned, so this message cannot replace one of
    // them.
    if (!options.help && !options.listSettings && options.paths.empty()) {
        options.error = "nothing to convert: name at least one file or folder";
    }
    return options;
}

}  // namespace korvane
