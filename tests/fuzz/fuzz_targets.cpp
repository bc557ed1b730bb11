/*
 * Feeds raw bytes to parsers and text converters and throws the results away: a run passes when
 * the call returns or refuses with the exception type its target expects. Code that opens a path
 * gets the bytes through MemoryFile, the rest gets them as a string. Only ToolError or UsageError
 * is caught, and only in targets where a refusal is a proper answer, so anything else reaches the
 * caller as a failure. TargetNamed links a name to its function for the fuzzer and the regression
 * test.
 */
#include "fuzz_targets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "code_page_names.h"
#include "command_line.h"
#include "converter/driver/subtitle_text.h"
#include "dts_stream_reader.h"
#include "iec61937_burst.h"
#include "input_stream.h"
#include "tool_error.h"
#include "tools/fixpcm/channel_order.h"
#include "tools/mediainfo/file_arguments.h"
#include "tools/mediainfo/legacy_report.h"
#include "tools/mkvextract/json_value.h"
#include "tools/mkvextract/track_ids.h"
#include "tools/unrar/archive_layout.h"
#include "tools/unrar/listing.h"
#include "utf8_conversion.h"

namespace korvane::fuzz {

namespace {

// The bytes as a file with a path, without touching the disk.
class MemoryFile {
  public:
    // A write may take fewer bytes than asked, so the loop goes on from what was put. On an error
    // it stops, and the file then holds only a part of the input or nothing.
    MemoryFile(const uint8_t* data, size_t size) : fd_(::memfd_create("fuzz", MFD_CLOEXEC)) {
        size_t done = 0;
        while (fd_ >= 0 && done < size) {
            const ssize_t put = ::write(fd_, data + done, size - done);
            if (put <= 0) {
                break;
            }
            done += size_t(put);
        }
        ::lseek(fd_, 0, SEEK_SET);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    // The path lasts only as long as this object: once the descriptor is closed, the number may
    // name another file. Keep the MemoryFile alive until the last reader is done.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

}  // namespace

void FuzzRar(const uint8_t* data, size_t size) {
    const MemoryFile file(data, size);
    const std::vector<std::string> volumes = {file.path()};
    (void)unrar::ReadArchiveLayout(volumes);
    std::FILE* sink = std::fopen("/dev/null", "w");
    (void)unrar::ListArchive(volumes, sink);
    std::fclose(sink);
}

void FuzzDts(const uint8_t* data, size_t size) {
    const MemoryFile file(data, size);
    try {
        tools::InputStream input(file.path());
        tools::DtsStreamReader reader(input);
        tools::DtsFrame frame;
        std::vector<uint8_t> bursts;
        while (reader.next(frame)) {
            tools::AppendDtsBurst(frame.data, frame.bytes, frame.header.samples, frame.bigEndian,
                                  bursts);
            // An input with many frames would otherwise pile up bursts without limit; past 1 MiB
            // they are dropped, as nobody reads them.
            if (bursts.size() > (1u << 20)) {
                bursts.clear();
            }
        }
    } catch (const tools::ToolError&) {
        // a refusal with a message is the tool's right answer to bad input
    }
}

void FuzzWinIconv(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t newline = bytes.find('\n');
    // Without a newline, substr takes the whole input as the name and the text stays empty.
    const std::string name = bytes.substr(0, newline);
    const std::string text = newline == std::string::npos ? "" : bytes.substr(newline + 1);
    try {
        (void)tools::IsUtf8Name(name);
        const tools::SourceEncoding encoding = tools::ResolveCodePage(name);
        (void)tools::ConvertToUtf8(text, encoding);
        size_t mark = 0;
        (void)tools::DetectUtf16(text, mark);
    } catch (const tools::ToolError&) {
    }
}

void FuzzCommandLine(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args = {"tool"};
    // An input "a\0b" gives the arguments "a" and "b"; a trailing NUL, like an empty input, adds
    // an empty one. The list stops at 32 entries, "tool" included.
    for (size_t start = 0; start <= bytes.size() && args.size() < 32;) {
        const size_t end = std::min(bytes.find('\0', start), bytes.size());
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    // Filled only after args is complete, since growing args could move the strings these pointers
    // lead to.
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    const std::vector<tools::OptionSpec> known = {{"-raw_ch"}, {"-b"}, {"-v"}, {"-wmax"},
                                                  {"-i"},      {"-c"}, {"-s"}, {"-le", false},
                                                  {"-f"},      {"-t"}};
    try {
        const tools::CommandLine line(int(argv.size()), argv.data(), known);
        for (const char* name : {"-raw_ch", "-b", "-c", "-s", "-i", "-wmax", "-v"}) {
            // Caught for each option, so that one refused number does not keep the others from
            // being read.
            try {
                (void)line.number(name, 1, 100000, 0);
            } catch (const tools::UsageError&) {
            }
        }
        (void)line.text("-f");
        tools::RequireArguments(line, 2, "INPUT and OUTPUT");
    } catch (const tools::UsageError&) {
    }
    // The bytes again as six-channel samples, in both channel orders.
    std::vector<uint8_t> samples(data, data + size);
    // A group is 12 bytes, six samples of two bytes; of 25 bytes two groups count and the last
    // byte is left out.
    tools::ReorderToWav(samples.data(), samples.size() / 12, tools::ChannelOrder::kHdmv);
    tools::ReorderToWav(samples.data(), samples.size() / 12, tools::ChannelOrder::kWav);
}

void FuzzMkvmergeJson(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)mkvextract::TrackIdsFromIdentification(text);
    if (const auto value = mkvextract::ParseJson(text)) {
        (void)value->AsUnsigned();
    }
}

void FuzzMediainfoReport(const uint8_t* data, size_t size) {
    const std::string report(reinterpret_cast<const char*>(data), size);
    const mediainfo::FileArgument byProc{"/films/caf\xe9.mkv", "/proc/1/fd/3", 3};
    (void)mediainfo::RenderLegacyReport(mediainfo::RestoreFileNames(report, {byProc}));
}

void FuzzSubtitleText(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)RepairSrt(bytes);
    (void)AssToSrt(bytes);
    // Widths run from 0 to 79, so zero is tried too; a first byte of 200 gives 40.
    const int width = size > 0 ? data[0] % 80 : 40;
    (void)WrapText(bytes, width);
}

Target TargetNamed(const std::string& name) {
    static const struct {
        const char* name;
        Target target;
    } kTargets[] = {
        {"rar", FuzzRar},
        {"dts", FuzzDts},
        {"win_iconv", FuzzWinIconv},
        {"command_line", FuzzCommandLine},
        {"subtitle_text", FuzzSubtitleText},
        {"mkvmerge_json", FuzzMkvmergeJson},
        {"mediainfo_report", FuzzMediainfoReport},
    };
    for (const auto& entry : kTargets) {
        if (name == entry.name) {
            return entry.target;
        }
    }
    return nullptr;
}

}  // namespace korvane::fuzz
