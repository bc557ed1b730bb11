// korvane: the converter. This build carries the job pipeline's foundation; the main window
// and the batch mode are not part of it yet, so it explains itself and ends.

#include <cstdio>

namespace {

constexpr const char* kUsage =
    "korvane " KORVANE_VERSION
    " - PS3 Video Converter\n"
    "\n"
    "Turns MKV files, MKV files inside RAR archives and TS recordings into files a PS3 plays.\n"
    "\n"
    "This build holds the job queue, the job pick-up, the tool runner, the updater (loader),\n"
    "the segment joiner (tools/catenor) and the tool kit. The main window and the batch mode\n"
    "(korvane --batch PATH...) are not in this build yet, so there is nothing to convert with.\n";

}  // namespace

int main() {
    std::fputs(kUsage, stdout);
    return 0;
}
