// unrar: the RAR extractor of korvane's tool kit, over libarchive (stored members are read
// straight from the volumes). See command_line.h for the
// command lines and exit_status.h for what the exit statuses mean.

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "exit_status.h"
#include "extraction.h"
#include "listing.h"
#include "volume_set.h"

namespace {

using namespace korvane::unrar;

constexpr const char* kUsage =
    "Usage: unrar lt [-dh] ARCHIVE\n"
    "       unrar e [-dh] ARCHIVE MEMBER DESTFOLDER\n"
    "       unrar --help\n";

constexpr const char* kHelp =
    "\n"
    "Lists and extracts files of RAR archives (RAR 4 and RAR 5). A volume set is named by its\n"
    "first volume (name.part1.rar, name.part01.rar, name.part001.rar, or name.rar followed by\n"
    "name.r00, name.r01 ...); the other volumes are found next to it.\n"
    "\n"
    "  lt   one line per file: its path in the archive, a space, its size in bytes\n"
    "  e    extract the file MEMBER (its path as listed) into DESTFOLDER, without its path;\n"
    "       the file is removed again when the extraction fails\n"
    "  -dh  accepted for compatibility; files are always opened for reading only\n"
    "\n"
    "Exit status: 0 success, 2 damaged or unsupported archive, 3 checksum error in the file,\n"
    "5 write error (disk full), 6 archive cannot be opened, 7 wrong command line, 9 file cannot\n"
    "be created in DESTFOLDER, 10 no such file in the archive.\n";

int Finish(const Outcome& outcome) {
    for (const std::string& warning : outcome.warnings) {
        std::fprintf(stderr, "unrar: warning: %s\n", warning.c_str());
    }
    if (outcome.status != kSuccess) {
        std::fprintf(stderr, "unrar: %s\n", outcome.message.c_str());
    }
    return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<CommandLine> command = ParseCommandLine(args, error);
    if (!command) {
        std::fprintf(stderr, "unrar: %s\n%s", error.c_str(), kUsage);
        return kUsageError;
    }
    if (command->action == CommandLine::Action::kHelp) {
        std::printf("%s%s", kUsage, kHelp);
        return kSuccess;
    }

    // Names are printed and created in UTF-8 whatever locale the tool is started in; in the
    // plain C locale libarchive could not convert names held as UTF-16 and would mangle them.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
        std::setlocale(LC_CTYPE, "");
    }

    const std::vector<std::string> volumes = VolumeSetOf(command->archive);
    if (command->action == CommandLine::Action::kList) {
        return Finish(ListArchive(volumes, stdout));
    }
    return Finish(ExtractMember(volumes, command->member, command->folder));
}
