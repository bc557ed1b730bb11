/*
 * Lists a film's attachments with ffprobe, has ffmpeg write them into a fresh job folder and keeps
 * the files whose first bytes look like a font. The small functions build the command lines, parse
 * the listing and test a file, while takeattachedfonts runs them in that order and alone touches
 * the job. The stream index is the thread through it: it is read from the listing, passed to
 * ffmpeg and turned into the same file name again for the font test. Tool failures end in a
 * warning and true; a stopped job ends in false.
 */
#include "converter/driver/subtitle_fonts.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>

#include "common/file_helpers.h"
#include "converter/job/worker.h"

namespace korvane {

namespace {

// Attachments written by one ffmpeg run: the command line stays well under the system's limit
// however many fonts a film carries.
constexpr size_t kStreamsPerRun = 64;

// Names handed to ffmpeg are files, never a protocol ("concat:", "http:") a name might start
// with.
std::string FileUrl(const std::string& path) {
    return "file:" + path;
}

// Reads up to count bytes. A file that cannot be opened gives an empty string and a short one only
// what it holds, because the buffer is cut to what was actually read.
std::string FirstBytes(const std::string& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}  // namespace

std::vector<std::string> AttachmentListCommand(const std::string& ffprobe,
                                               const std::string& source) {
    // The selector "t" means attachment streams, and "p=0" drops the section name from the csv
    // output, so each line is a bare index that AttachmentStreams can parse.
    return {ffprobe,         "-v",           "error", "-select_streams", "t",
            "-show_entries", "stream=index", "-of",   "csv=p=0",         FileUrl(source)};
}

std::vector<int> AttachmentStreams(const std::string& listing) {
    std::vector<int> streams;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) {
            end = listing.size();
        }
        std::string_view line(listing.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        int stream = -1;
        const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), stream);
        // The whole line has to be consumed: "12" or "12\r" gives 12, while "12,x" stops at the
        // comma and is skipped, as are "-1" and an empty line.
        if (!line.empty() && error == std::errc() && stop == line.data() + line.size() &&
            stream >= 0) {
            streams.push_back(stream);
        }
        start = end + 1;
    }
    return streams;
}

std::string AttachedFontFile(const std::string& folder, int stream) {
    return folder + "/font-" + std::to_string(stream) + ".ttf";
}

std::vector<std::string> AttachmentDumpCommand(const std::string& ffmpeg, const std::string& source,
                                               const std::string& folder,
                                               const std::vector<int>& streams) {
    // The dump options apply to the input that follows them, so they have to stand before "-i".
    // "-nostdin" and "-y" keep ffmpeg from waiting for an answer.
    std::vector<std::string> args{ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    for (const int stream : streams) {
        args.push_back("-dump_attachment:" + std::to_string(stream));
        args.push_back(FileUrl(AttachedFontFile(folder, stream)));
    }
    // The metadata format takes none of the film's streams: nothing is decoded or written.
    args.insert(args.end(), {"-i", FileUrl(source), "-f", "ffmetadata", "file:/dev/null"});
    return args;
}

bool LooksLikeFont(const std::string& firstbytes) {
    if (firstbytes.size() < 12) {
        return false;
    }
    // The explicit length of 4 is needed because the first signature begins with a zero byte;
    // without it the literal would end there and compare as empty.
    const std::string head = firstbytes.substr(0, 4);
    return head == std::string("\0\1\0\0", 4) || head == "OTTO" || head == "true" || head == "ttcf";
}

bool takeattachedfonts(Form1& job) {
    static const std::string kDrawnWithInstalled =
        "; the subtitles are drawn with the installed fonts";
    const std::string ffprobe = "/usr/bin/ffprobe";
    const std::string ffmpeg = "/usr/bin/ffmpeg";
    if (job.stopped()) {
        return false;
    }
    const int listed = job.ExecuteDos(AttachmentListCommand(ffprobe, job.thefilename), false);
    const std::string listing = job.readrunlog(true);
    if (job.stopped()) {
        return false;
    }
    if (listed != 0 || job.toolfailed()) {
        job.warn("the fonts attached to the film could not be listed (" +
                 (job.toolreason().empty() ? "ffprobe exited with " + std::to_string(listed)
                                           : job.toolreason()) +
                 ")" + kDrawnWithInstalled);
        return true;
    }
    const std::vector<int> streams = AttachmentStreams(listing);
    if (streams.empty()) {
        return true;
    }

    // A folder made here, never one that was there before.
    const std::string folder = job.tempFile(kAttachedFontsSuffix);
    // mkdir also fails when the path already exists, so a leftover folder leads to the warning and
    // is left untouched.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        job.warn("no folder could be made for the fonts attached to the film" +
                 kDrawnWithInstalled);
        return true;
    }
    std::string problem;
    // With 150 attachments the runs take 64, 64 and 22 streams; the min stops the last one at the
    // end of the list.
    for (size_t first = 0; first < streams.size(); first += kStreamsPerRun) {
        const std::vector<int> part(streams.begin() + static_cast<std::ptrdiff_t>(first),
                                    streams.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                          streams.size(), first + kStreamsPerRun)));
        // Its words on standard error become the tool's reason when it fails.
        const int code =
            job.ExecuteDos(AttachmentDumpCommand(ffmpeg, job.thefilename, folder, part), false);
        job.readrunlog(true);
        if (job.stopped()) {
            return false;
        }
        // Only the first failure is kept for the warning, and later runs still go ahead, so one
        // bad batch does not cost the fonts of the others. An exit code of 137 reads as signal 9.
        if ((code != 0 || job.toolfailed()) && problem.empty()) {
            problem = !job.toolreason().empty() ? job.toolreason()
                      : code > 128 ? "ffmpeg was ended by signal " + std::to_string(code - 128)
                                   : "ffmpeg exited with " + std::to_string(code);
        }
    }

    int fonts = 0;
    // Every listed stream is checked even after a failed run, since that run may have written some
    // of its files.
    for (const int stream : streams) {
        const std::string file = AttachedFontFile(folder, stream);
        if (LooksLikeFont(FirstBytes(file, 12))) {
            ++fonts;
        } else {
            RemoveFile(file);  // not written, or a picture, a text or anything else
        }
    }
    if (!problem.empty()) {
        job.warn("the fonts attached to the film could not all be taken out (" + problem + ")" +
                 (fonts > 0
                      ? "; the subtitles are drawn with the fonts taken and the installed ones"
                      : kDrawnWithInstalled));
    }
    // Must come after the warning's count of fonts is final: a folder left in place means at least
    // one font was kept.
    if (fonts == 0) {
        deltree(folder);
    }
    return true;
}

}  // namespace korvane
