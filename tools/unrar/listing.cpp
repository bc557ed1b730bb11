/*
 * Walks the whole archive through RarReader, keeps the name and size of each file member, reorders
 * them and prints them in one go. Damage sets the status but does not stop the printing.
 */
#include "listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "member_name.h"
#include "rar_reader.h"

namespace korvane::unrar {

namespace {

struct ListedMember {
    std::string name;
    int64_t size;
};

bool Print(const std::vector<ListedMember>& members, std::FILE* out) {
    for (const ListedMember& member : members) {
        // A size below zero is printed as 0, so the size column never holds a minus sign.
        if (std::fprintf(out, "%s %lld\n", member.name.c_str(),
                         static_cast<long long>(std::max<int64_t>(member.size, 0))) < 0) {
            return false;
        }
    }
    // Flushing here brings out write errors that buffering would otherwise hide until after the
    // status is chosen.
    return std::fflush(out) == 0;
}

}  // namespace

Outcome ListArchive(const std::vector<std::string>& volumes, std::FILE* out) {
    Outcome outcome;
    RarReader reader;
    if (!reader.Open(volumes)) {
        outcome.status = kOpenError;
        outcome.message = "cannot open " + volumes.front() + ": " + reader.error();
        return outcome;
    }

    // Collected first and printed at the end, because of the reordering; a damaged archive
    // still shows the members read before the damage.
    std::vector<ListedMember> members;
    Member member;
    RarReader::Step step;
    while ((step = reader.Next(member)) == RarReader::Step::kMember) {
        if (member.isFile) {
            members.push_back({ListedName(member.name), member.size});
        }
    }
    if (step == RarReader::Step::kFailed) {
        outcome.status = kDamagedArchive;
        outcome.message = volumes.front() + " is damaged: " + reader.error();
    }
    outcome.warnings = reader.warnings();

    // The partition must be stable to keep archive order within both groups: "a.mkv.txt", "b.mkv",
    // "c.srt" become "b.mkv", "c.srt", "a.mkv.txt".
    std::stable_partition(members.begin(), members.end(),
                          [](const ListedMember& m) { return !HasInnerMkvMark(m.name); });
    // Damage found earlier keeps its status and message even when printing fails too.
    if (!Print(members, out) && outcome.status == kSuccess) {
        outcome.status = kWriteError;
        outcome.message = std::string("cannot write the listing: ") + std::strerror(errno);
    }
    return outcome;
}

}  // namespace korvane::unrar
