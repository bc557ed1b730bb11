#include "converter/check/ts_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "converter/check/h264_sps.h"
#include "converter/check/packet_scan.h"
#include "converter/check/parallel_scan.h"
#include "converter/check/picture_scan.h"

namespace korvane {

namespace {

constexpr uint64_t kFat32Limit = 4294967295ull;  // FAT32: at most 4 GiB - 1 bytes per file
constexpr int64_t kPcrClock = 27000000;          // ISO/IEC 13818-1 2.4.2.1: 27 MHz
// Read in pieces that stay in the CPU cache between the copy from the page cache and the
// parse: 4 MiB pieces took about 7% more CPU time on the 2 GiB output of
// benchmarks/output_check.sh.
constexpr size_t kChunk = 192 << 10;
// Past the PAT, the PMT and the video's sequence header, the rest of the file is scanned on
// threads, each taking units of this many bytes (rounded to whole packets).
constexpr size_t kUnit = 8 << 20;
constexpr int kThreads = 2;
constexpr size_t kVideoScan = 4 << 20;  // video bytes searched for the sequence header

std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string Ms(int64_t pcrticks) {
    return std::to_string(pcrticks / (kPcrClock / 1000)) + " ms";
}

enum class Kind { Video, Audio, Other };

// Stream types of ISO/IEC 13818-1 Table 2-34 and the Blu-ray additions (0x80-0x90), and what
// the console does with each: it plays MPEG-1/2 and H.264 video, and AC3, DTS, LPCM and MPEG
// audio in a transport stream.
struct TypeInfo {
    Kind kind;
    const char* name;
    bool plays;
    bool refused;  // a codec korvane chose to write: never right in an output
};

TypeInfo Describe(int type) {
    switch (type) {
        case 0x01:
            return {Kind::Video, "MPEG-1 video", true, false};
        case 0x02:
            return {Kind::Video, "MPEG-2 video", true, false};
        case 0x1B:
            return {Kind::Video, "H.264 video", true, false};
        case 0x10:
            return {Kind::Video, "MPEG-4 Part 2 video", false, true};
        case 0x24:
            return {Kind::Video, "HEVC video", false, true};
        case 0x33:
            return {Kind::Video, "VVC video", false, true};
        case 0xEA:
            return {Kind::Video, "VC-1 video", false, false};
        case 0x20:
            return {Kind::Video, "MVC video", false, false};
        case 0x03:
            return {Kind::Audio, "MPEG-1 audio", true, false};
        case 0x04:
            return {Kind::Audio, "MPEG-2 audio", true, false};
        case 0x0F:
            return {Kind::Audio, "AAC audio", false, false};
        case 0x11:
            return {Kind::Audio, "AAC (LATM) audio", false, false};
        case 0x80:
            return {Kind::Audio, "LPCM audio", true, false};
        case 0x81:
            return {Kind::Audio, "AC3 audio", true, false};
        case 0x82:
        case 0x85:
        case 0x86:
        case 0x8A:
            return {Kind::Audio, "DTS audio", true, false};
        case 0x83:
            return {Kind::Audio, "TrueHD audio", false, false};
        case 0x84:
        case 0x87:
            return {Kind::Audio, "E-AC3 audio", false, false};
        default:
            return {Kind::Other, "", true, false};
    }
}

class TsReader {
  public:
    TsReader(const TsCheckOptions& options, CheckReport& report)
        : options_(options), report_(report) {}

    // The whole file of size bytes.
    TsFacts run(int fd, uint64_t size);
    // A file its writer is still writing, read as it grows until growth says it has ended;
    // size is then the size it ended at. Nothing when the following was given up.
    std::optional<TsFacts> follow(int fd, FileGrowth& growth, uint64_t& size);

    // The breaches of the file's first packets (before any a scan finds): a report in file
    // order puts the breaches of the file's size after these.
    size_t headBreaches() const { return headbreaches_; }

  private:
    bool head(int fd);
    template <int psize>
    bool read(int fd, uint64_t size, uint64_t& offset, bool bulk);
    bool parallel(uint64_t offset, uint64_t size) const;
    void packet(const uint8_t* p, uint64_t index);
    void section(int pid, const uint8_t* payload, size_t length);
    void pes(const uint8_t* payload, size_t length, bool start);
    void lookForSequenceHeader(bool final);
    void finish();

    const TsCheckOptions& options_;
    CheckReport& report_;
    TsFacts facts_;
    PacketScan scan_;  // the PIDs the PAT and PMT named are kept in it
    int videotype_ = 0;
    bool pmtseen_ = false;
    uint64_t packets_ = 0;  // whole packets read
    std::vector<uint8_t> video_;
    bool videodone_ = false;
    PictureScan pictures_;  // of AVCHD clips only
    size_t headbreaches_ = 0;
};

// Reads the packet size from the file's first packets: false when it is no transport stream.
bool TsReader::head(int fd) {
    uint8_t head[200];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got < 197 ||
        !((head[0] == 0x47 && head[188] == 0x47) || (head[4] == 0x47 && head[196] == 0x47))) {
        // ISO/IEC 13818-1 2.4.3.2: every packet starts with the sync byte 0x47.
        report_.refuse("not a transport stream: no 0x47 sync byte every 188 or 192 bytes");
        headbreaches_ = report_.breaches.size();
        return false;
    }
    const int psize = head[0] == 0x47 && head[188] == 0x47 ? 188 : 192;
    facts_.packetsize = psize;
    if (options_.treeclip && psize != 192) {
        // Blu-ray/AVCHD clips are BDAV streams of 192-byte source packets.
        report_.refuse("clip of 188-byte packets: AVCHD clips have 192-byte packets");
    }
    headbreaches_ = report_.breaches.size();
    return true;
}

TsFacts TsReader::run(int fd, uint64_t size) {
    if (!head(fd)) {
        return facts_;
    }
    const int psize = facts_.packetsize;
    uint64_t offset = 0;
    // Read here up to the stream's tables, the bulk on threads, and here again what a read
    // left unread (where the file was cut or failed, said below).
    const bool more =
        psize == 188 ? read<188>(fd, size, offset, true) : read<192>(fd, size, offset, true);
    if (more) {
        const size_t unit = options_.unit > 0 ? options_.unit : kUnit;
        const ParallelScanEnd end = ScanInParallel(fd, offset, size, psize, unit, kChunk, kThreads,
                                                   scan_, options_.treeclip ? &pictures_ : nullptr);
        offset = end.offset;
        packets_ = offset / uint64_t(psize);
        if (end.synclost) {
            report_.refuse("packet sync lost at byte " + std::to_string(offset) + " (packet " +
                           std::to_string(packets_) + ")");
        } else if (end.cut) {
            psize == 188 ? read<188>(fd, size, offset, false) : read<192>(fd, size, offset, false);
        }
    }
    finish();
    return facts_;
}

std::optional<TsFacts> TsReader::follow(int fd, FileGrowth& growth, uint64_t& size) {
    // The head is read once the file holds it, or as it is when its writer has ended.
    size = growth.waitBeyond(fd, 199);
    if (growth.abandoned()) {
        return std::nullopt;
    }
    if (!head(fd)) {
        size = growth.waitForEnd(fd);
        return growth.abandoned() ? std::nullopt : std::optional<TsFacts>(facts_);
    }
    const int psize = facts_.packetsize;
    uint64_t offset = 0;
    for (;;) {
        // Once the writer has ended before the size is taken, that size is the last.
        const bool ended = growth.ended();
        size = growth.size(fd);
        psize == 188 ? read<188>(fd, size, offset, false) : read<192>(fd, size, offset, false);
        if (offset + psize <= size || ended) {
            // A breach stopped the reading (lost sync, an unreadable byte), or the end.
            break;
        }
        growth.waitBeyond(fd, offset + psize - 1);
        if (growth.abandoned()) {
            return std::nullopt;
        }
    }
    size = growth.waitForEnd(fd);
    if (growth.abandoned() || size < offset) {
        // A file cut back below what was read is no longer the one read: nothing stands for it.
        return std::nullopt;
    }
    finish();
    return facts_;
}

// Whether the rest of the file from offset goes to the threads: once what is read from the
// stream's start (PAT, PMT, the video's sequence header) is known, every packet left is
// checked on its own, and the pictures of an AVCHD clip's video PES packets on their own.
bool TsReader::parallel(uint64_t offset, uint64_t size) const {
    const size_t unit = options_.unit > 0 ? options_.unit : kUnit;
    return pmtseen_ && videodone_ && size - offset >= 2 * uint64_t(unit);
}

// Reads the packets from offset in order, up to the end of the file, a lost sync or (with
// bulk) the point where the rest goes to the threads: true then. offset ends after the last
// whole packet read.
template <int psize>
bool TsReader::read(int fd, uint64_t size, uint64_t& offset, bool bulk) {
    std::vector<uint8_t> buffer(kChunk / psize * psize);
    while (offset + psize <= size) {
        if (bulk && parallel(offset, size)) {
            return true;
        }
        const size_t want = size_t(std::min<uint64_t>(buffer.size(), size - offset));
        const ssize_t got = ::pread(fd, buffer.data(), want, off_t(offset));
        if (got <= 0) {
            report_.warn("unreadable at byte " + std::to_string(offset));
            return false;
        }
        const size_t whole = size_t(got) / psize;
        const uint8_t* p = buffer.data();
        for (size_t i = 0; i < whole; ++i, p += psize, ++packets_) {
            const uint8_t* packet = p;
            if constexpr (psize == 192) {
                // The 4-byte header of a source packet: copy permission 2, arrival time 30
                // bits (27 MHz), rising from packet to packet and wrapping at 2^30.
                scan_.arrival((uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]) & 0x3FFFFFFF);
                packet += 4;
            }
            if (packet[0] != 0x47) {
                report_.refuse("packet sync lost at byte " + std::to_string(offset + i * psize) +
                               " (packet " + std::to_string(packets_) + ")");
                return false;
            }
            this->packet(packet, packets_);
        }
        offset += uint64_t(whole) * psize;
        if (whole == 0) {
            return false;
        }
    }
    return false;
}

void TsReader::packet(const uint8_t* p, uint64_t index) {
    const PacketScan::Packet packet = scan_.packet(p, index);
    if (packet.payload == 0) {
        return;
    }
    const uint8_t* payload = p + packet.payload;
    const size_t length = 188 - packet.payload;
    const int pid = packet.pid;
    if (pid == 0 || pid == scan_.pmtpid) {
        if (packet.start) {
            section(pid, payload, length);
        }
    } else if (pid == scan_.videopid) {
        if (options_.treeclip) {
            pictures_.packet(payload, length, packet.start, index);
        }
        if (!videodone_) {
            pes(payload, length, packet.start);
        }
    }
}

void TsReader::section(int pid, const uint8_t* payload, size_t length) {
    const size_t pointer = payload[0];
    if (1 + pointer + 3 > length) {
        return;
    }
    const uint8_t* s = payload + 1 + pointer;
    const size_t room = length - 1 - pointer;
    const size_t sectionlength = size_t(s[1] & 0x0F) << 8 | s[2];
    const size_t end = std::min(room, 3 + sectionlength);
    if (pid == 0 && s[0] == 0x00) {
        // program_association_section (2.4.4.3): the first program's PMT.
        for (size_t i = 8; end >= 12 && i + 4 <= end - 4; i += 4) {
            const int program = s[i] << 8 | s[i + 1];
            const int map = (s[i + 2] & 0x1F) << 8 | s[i + 3];
            if (program != 0 && map != 0x1FFF) {
                if (scan_.pmtpid < 0) {
                    scan_.pmtpid = map;
                }
                break;
            }
        }
    } else if (pid == scan_.pmtpid && s[0] == 0x02 && !pmtseen_ && end >= 16) {
        // TS_program_map_section (2.4.4.8).
        pmtseen_ = true;
        scan_.pcrpid = (s[8] & 0x1F) << 8 | s[9];
        const size_t infolength = size_t(s[10] & 0x0F) << 8 | s[11];
        for (size_t i = 12 + infolength; i + 5 <= end - 4;) {
            const int type = s[i];
            const int epid = (s[i + 1] & 0x1F) << 8 | s[i + 2];
            const size_t eslength = size_t(s[i + 3] & 0x0F) << 8 | s[i + 4];
            facts_.streams.push_back({epid, type});
            if (Describe(type).kind == Kind::Video && scan_.videopid < 0) {
                scan_.videopid = epid;
                videotype_ = type;
                pictures_.videotype = type;
                facts_.videopid = epid;
            }
            i += 5 + eslength;
        }
    }
}

void TsReader::pes(const uint8_t* payload, size_t length, bool start) {
    if (start) {
        const std::span<const uint8_t> data = PesPayload(payload, length);
        if (data.empty()) {
            return;
        }
        payload = data.data();
        length = data.size();
    } else if (video_.empty()) {
        return;
    }
    video_.insert(video_.end(), payload, payload + length);
    lookForSequenceHeader(false);
}

void TsReader::lookForSequenceHeader(bool final) {
    if (videodone_ || (video_.size() < 65536 && !final)) {
        return;
    }
    if (videotype_ == 0x1B) {
        for (size_t at = StartCode(video_, 0); at < video_.size();) {
            const size_t next = StartCode(video_, at + 3);
            if (at + 3 < video_.size() && (video_[at + 3] & 0x1F) == 7 &&
                (next < video_.size() || final)) {
                size_t end = next;
                while (end > at + 3 && video_[end - 1] == 0) {
                    --end;
                }
                if (const auto sps = ParseH264Sps(video_.data() + at + 3, end - at - 3)) {
                    facts_.width = sps->width;
                    facts_.height = sps->height;
                    CheckH264Sps(*sps, report_);
                    videodone_ = true;
                    break;
                }
            }
            at = next;
        }
    } else if (videotype_ == 0x01 || videotype_ == 0x02) {
        // sequence_header (ISO/IEC 13818-2 6.2.2.1): 12-bit width and height.
        for (size_t at = StartCode(video_, 0); at + 8 <= video_.size();
             at = StartCode(video_, at + 3)) {
            if (video_[at + 3] == 0xB3) {
                const int width = video_[at + 4] << 4 | video_[at + 5] >> 4;
                const int height = (video_[at + 5] & 0x0F) << 8 | video_[at + 6];
                facts_.width = width;
                facts_.height = height;
                // MPEG-2 Main Profile at High Level: at most 1920x1152; the console's
                // outputs end at 1920x1080.
                if (width > 1920 || height > 1088) {
                    report_.refuse("MPEG-2 picture " + std::to_string(width) + "x" +
                                   std::to_string(height) + " larger than 1920x1080");
                }
                videodone_ = true;
                break;
            }
        }
    } else {
        videodone_ = true;
    }
    if (!videodone_ && (final || video_.size() > kVideoScan)) {
        report_.warn("no sequence header in the video's first " +
                     std::to_string(video_.size() / 1024) + " KiB");
        videodone_ = true;
    }
    if (videodone_) {
        video_.clear();
        video_.shrink_to_fit();
    }
}

void TsReader::finish() {
    facts_.packets = packets_;
    facts_.videostarts = std::move(scan_.videoStarts());
    facts_.videokeys = std::move(pictures_.keys());
    lookForSequenceHeader(true);
    if (scan_.pmtpid < 0) {
        report_.refuse("no PAT naming a program");
        return;
    }
    if (!pmtseen_) {
        report_.refuse("no PMT on PID " + Hex(scan_.pmtpid));
        return;
    }
    for (const TsStream& stream : facts_.streams) {
        const TypeInfo info = Describe(stream.type);
        if (info.kind != Kind::Other && !info.plays) {
            const std::string reason = std::string(info.name) + " (stream type " +
                                       Hex(stream.type).substr(4) + " on PID " + Hex(stream.pid) +
                                       ") the console does not play";
            if (info.refused) {
                report_.refuse(reason);
            } else {
                report_.warn(reason);
            }
        }
        if (options_.treeclip) {
            // Blu-ray/AVCHD PIDs: video 0x1011, primary audio 0x1100-0x111F, presentation
            // graphics 0x1200-0x121F.
            const bool fits = info.kind == Kind::Video ? stream.pid == 0x1011
                              : info.kind == Kind::Audio
                                  ? stream.pid >= 0x1100 && stream.pid <= 0x111F
                              : stream.type == 0x90 ? stream.pid >= 0x1200 && stream.pid <= 0x121F
                                                    : true;
            if (!fits) {
                report_.warn(std::string(info.kind == Kind::Other ? "subtitle" : info.name) +
                             " on PID " + Hex(stream.pid) + ", not where AVCHD players look");
            }
        }
    }
    if (scan_.pcrs() == 0) {
        report_.refuse("no PCR on PID " + Hex(scan_.pcrpid));
    } else if (scan_.longPcrGaps() > 0) {
        report_.warn("no PCR for " + Ms(scan_.maxPcrGap()) + " (" +
                     std::to_string(scan_.longPcrGaps()) +
                     " gaps over 100 ms; PCRs must come at most 100 ms apart)");
    }
    for (const auto& [pid, count] : scan_.ccErrors()) {
        report_.warn(std::to_string(count) + " continuity counter errors on PID " + Hex(pid));
    }
    if (scan_.atsBackwards() > 0) {
        report_.warn(std::to_string(scan_.atsBackwards()) +
                     " arrival time stamps going backwards in the 192-byte headers");
    }
}

}  // namespace

namespace {

// The report of a file of size bytes: the breaches of its first packets, of its size, then
// those its packets showed (found by reader, which read it), then the LPCM mark's.
void Assemble(const std::string& path, const TsCheckOptions& options, uint64_t size,
              const TsReader& reader, const TsFacts& facts, CheckReport&& found,
              CheckReport& report) {
    const auto head = found.breaches.begin() + std::ptrdiff_t(reader.headBreaches());
    report.breaches.insert(report.breaches.end(), found.breaches.begin(), head);
    // Parts split for FAT32 or smaller media must fit FAT32; DVD-9 and Blu-ray split sizes
    // are larger on purpose.
    if (options.part && size > kFat32Limit &&
        (options.splitsize == 0 || options.splitsize <= kFat32Limit)) {
        report.refuse("part of " + std::to_string(size) +
                      " bytes over FAT32's limit of 4 GiB - 1 bytes per file");
    }
    if (options.splitsize > 0 && size > options.splitsize) {
        report.warn("part of " + std::to_string(size) + " bytes over the split size of " +
                    std::to_string(options.splitsize));
    }
    if (facts.packetsize > 0 && size % uint64_t(facts.packetsize) != 0) {
        report.warn("ends in a partial packet (" +
                    std::to_string(size % uint64_t(facts.packetsize)) + " bytes)");
    }
    report.breaches.insert(report.breaches.end(), std::make_move_iterator(head),
                           std::make_move_iterator(found.breaches.end()));
    bool lpcm = false;
    for (const TsStream& stream : facts.streams) {
        lpcm = lpcm || stream.type == 0x80;
    }
    if (options.lpcmmark && lpcm && !HasLpcmMark(path)) {
        report.warn("LPCM audio without the mark the console needs in the first packet");
    }
}

}  // namespace

TsFacts CheckTransportStream(const std::string& path, const TsCheckOptions& options,
                             CheckReport& report) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        report.refuse("cannot be read");
        return {};
    }
    const uint64_t size = uint64_t(st.st_size);
    CheckReport found;
    TsReader reader(options, found);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    TsFacts facts = reader.run(fd, size);
    ::close(fd);
    Assemble(path, options, size, reader, facts, std::move(found), report);
    return facts;
}

std::optional<TsFacts> FollowTransportStream(int fd, const std::string& path,
                                             const TsCheckOptions& options, FileGrowth& growth,
                                             CheckReport& report) {
    CheckReport found;
    TsReader reader(options, found);
    uint64_t size = 0;
    std::optional<TsFacts> facts = reader.follow(fd, growth, size);
    if (facts) {
        Assemble(path, options, size, reader, *facts, std::move(found), report);
    }
    return facts;
}

bool HasLpcmMark(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    uint8_t head[200] = {};
    const bool read = ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    ::close(fd);
    if (!read) {
        return false;
    }
    const size_t shift = head[4] == 0x47 && head[196] == 0x47 ? 4 : 0;
    static constexpr uint8_t kTable[4] = {0x00, 0x00, 0xB0, 0x11};
    return std::equal(kTable, kTable + 4, head + 4 + shift) && head[64 + shift] == 0xFF &&
           head[65 + shift] == 0xFF && head[66 + shift] == 0xFF && head[67 + shift] == 0xFF;
}

}  // namespace korvane
