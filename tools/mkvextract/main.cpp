// mkvextract for korvane's tool folder: "tracks SOURCE NUMBER:OUTPUT..." writes the Matroska
// tracks with those numbers (the "ID" of the media report) to the given files through Debian's
// mkvextract, which counts tracks its own way (see track_ids.h).
//
// Once the numbers are translated, this program becomes mkvextract (exec): its output, with the
// "Progress: N%" lines that the converter's progress bar follows, goes straight to our standard
// output, its exit status is ours, and the converter's pause and stop reach it directly.
// Only this one form is understood, so "--help" explains this program rather than mkvextract.

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "common/text_helpers.h"
#include "track_ids.h"

namespace {

using namespace korvane::mkvextract;

constexpr const char* kMkvextract = "/usr/bin/mkvextract";
constexpr const char* kMkvmerge = "/usr/bin/mkvmerge";
// mkvextract's own code for "error".
constexpr int kFailed = 2;

void PrintUsage(std::ostream& out) {
    out << "usage: mkvextract tracks SOURCE NUMBER:OUTPUT [NUMBER:OUTPUT...]\n"
           "Writes the tracks of the Matroska file SOURCE with these track numbers (as the\n"
           "media report's \"ID\" gives them, from 1) to the OUTPUT files, through Debian's\n"
           "mkvextract ("
        << kMkvextract << "), whose progress lines are printed as they come.\n";
}

int Refuse(const std::string& message) {
    std::cerr << "mkvextract: " << message << "\n";
    return kFailed;
}

struct TrackSpec {
    uint64_t number = 0;
    std::string output;
};

bool ParseSpec(const std::string& arg, TrackSpec& spec) {
    const size_t colon = arg.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == arg.size()) {
        return false;
    }
    const char* end = arg.data() + colon;
    const auto [stop, error] = std::from_chars(arg.data(), end, spec.number);
    spec.output = arg.substr(colon + 1);
    return error == std::errc() && stop == end;
}

std::string DescriptorPath(int fd) {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
}

std::string KnownNumbers(const TrackIds& ids) {
    std::string list;
    for (const auto& [number, id] : ids.idByNumber) {
        list += (list.empty() ? "" : ", ") + std::to_string(number);
    }
    return list.empty() ? "none" : list;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        PrintUsage(std::cout);
        return 0;
    }
    if (args.size() < 3 || args[0] != "tracks") {
        PrintUsage(std::cerr);
        return Refuse(args.empty() ? "no arguments" : "expected \"tracks SOURCE NUMBER:OUTPUT\"");
    }
    const std::string& source = args[1];
    std::vector<TrackSpec> specs(args.size() - 2);
    for (size_t i = 0; i < specs.size(); ++i) {
        if (!ParseSpec(args[i + 2], specs[i])) {
            return Refuse("\"" + args[i + 2] +
                          "\" is not a track number, a colon and an output file");
        }
    }
    for (const char* program : {kMkvmerge, kMkvextract}) {
        if (::access(program, X_OK) != 0) {
            return Refuse(std::string("cannot run ") + program + ": " + std::strerror(errno) +
                          " (it comes with the Debian package mkvtoolnix)");
        }
    }
    struct stat info;
    if (::stat(source.c_str(), &info) != 0) {
        return Refuse("cannot open " + source + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return Refuse(source + " is not a file");
    }

    // mkvmerge and mkvextract turn names into text: a source name that is not UTF-8 they
    // cannot open, an output name they write under a mangled name (U+FFFD in place of the bad
    // bytes), where the caller would never find it. Such files go by an open descriptor of this
    // process: mkvmerge (our child) reads it through /proc, and mkvextract, which becomes this
    // process, inherits it.
    // In a locale that is not UTF-8 (the plain C locale of a service or a cron job) they read
    // no name with non-ASCII letters at all.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        ::setenv("LC_ALL", "C.UTF-8", 1);
    }
    std::string sourceArgument = source;
    if (!korvane::IsUtf8(source)) {
        const int fd = ::open(source.c_str(), O_RDONLY);
        if (fd < 0) {
            return Refuse("cannot open " + source + ": " + std::strerror(errno));
        }
        sourceArgument = DescriptorPath(fd);
    }

    const TrackIds ids = ReadTrackIds(kMkvmerge, sourceArgument);
    if (!ids.error.empty()) {
        return Refuse(source + ": " + ids.error);
    }
    for (const TrackSpec& spec : specs) {
        if (ids.idByNumber.count(spec.number) == 0) {
            return Refuse(source + " has no track number " + std::to_string(spec.number) +
                          " (its track numbers: " + KnownNumbers(ids) + ")");
        }
    }
    std::vector<std::string> command = {kMkvextract, AsFileArgument(sourceArgument), "tracks"};
    for (TrackSpec& spec : specs) {
        if (!korvane::IsUtf8(spec.output)) {
            const int fd = ::open(spec.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0) {
                return Refuse("cannot create " + spec.output + ": " + std::strerror(errno));
            }
            spec.output = DescriptorPath(fd);
        }
        command.push_back(std::to_string(ids.idByNumber.at(spec.number)) + ":" + spec.output);
    }

    std::vector<char*> execArgs;
    for (std::string& arg : command) {
        execArgs.push_back(arg.data());
    }
    execArgs.push_back(nullptr);
    std::cout.flush();
    ::execv(kMkvextract, execArgs.data());
    return Refuse(std::string("cannot start ") + kMkvextract + ": " + std::strerror(errno));
}
