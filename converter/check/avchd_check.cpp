#include "converter/check/avchd_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "converter/check/ts_check.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

// The two flavours of tree and the names the console opens in each: a disc holds Blu-ray's
// names, AVCHD media in FAT file systems their 8.3 upper-case forms.
struct Names {
    const char* index;
    const char* movieobject;
    const char* playlist;  // extension of PLAYLIST's files
    const char* clipinfo;
    const char* stream;
};
constexpr Names kDisc = {"index.bdmv", "MovieObject.bdmv", ".mpls", ".clpi", ".m2ts"};
constexpr Names kUsb = {"INDEX.BDM", "MOVIEOBJ.BDM", ".MPL", ".CPI", ".MTS"};

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

uint32_t U32(const Bytes& b, size_t at) {
    return at + 4 <= b.size() ? uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]
                              : 0;
}
uint32_t U16(const Bytes& b, size_t at) {
    return at + 2 <= b.size() ? uint32_t(b[at]) << 8 | b[at + 1] : 0;
}

std::string Hex(int value, int digits = 4) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

bool Is83Upper(const std::string& name) {
    const size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    const auto good = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
    };
    return !stem.empty() && stem.size() <= 8 && ext.size() <= 3 && good(stem) && good(ext) &&
           (dot == std::string::npos || !ext.empty());
}

fs::path TreeRoot(const fs::path& path, bool& usb) {
    std::error_code ec;
    usb = false;
    if (fs::is_directory(path / "AVCHD" / "BDMV", ec)) {
        usb = true;
        return path / "AVCHD";
    }
    if (fs::is_directory(path / "BDMV", ec)) {
        usb = path.filename() == "AVCHD" || fs::exists(path / "BDMV" / kUsb.index, ec);
        return path;
    }
    return {};
}

struct PlayItem {
    std::string clip;
    uint32_t in = 0;
    uint32_t out = 0;
};

struct ClipFacts {
    TsFacts ts;
    bool read = false;
};

// The playlist (MPLS): its play items and that its marks fall inside them.
void CheckPlaylist(const fs::path& file, const std::string& shown, std::vector<PlayItem>& items,
                   CheckReport& report) {
    const Bytes b = ReadAll(file);
    if (b.size() < 64 || std::string(b.begin(), b.begin() + 4) != "MPLS") {
        report.warn(shown + ": not a playlist");
        return;
    }
    const size_t list = U32(b, 8);
    const size_t marks = U32(b, 12);
    const uint32_t count = U16(b, list + 6);
    size_t at = list + 10;
    for (uint32_t i = 0; i < count && at + 22 <= b.size(); ++i) {
        const uint32_t length = U16(b, at);
        PlayItem item;
        item.clip = std::string(b.begin() + long(at) + 2, b.begin() + long(at) + 7);
        item.in = U32(b, at + 14);
        item.out = U32(b, at + 18);
        items.push_back(item);
        at += 2 + length;
    }
    if (items.empty()) {
        report.warn(shown + ": no play items");
        return;
    }
    const uint32_t markcount = U16(b, marks + 4);
    for (uint32_t i = 0; i < markcount && marks + 6 + 14 * (i + 1) <= b.size(); ++i) {
        const size_t m = marks + 6 + 14 * i;
        const uint32_t ref = U16(b, m + 2);
        const uint32_t time = U32(b, m + 4);
        // Players drop marks outside their play item's IN..OUT span.
        if (ref >= items.size() || time < items[ref].in || time > items[ref].out) {
            report.warn(shown + ": mark " + std::to_string(i + 1) + " outside its play item");
        }
    }
}

// The clip information (CLPI) against its clip: packet count, stream table and EP map.
void CheckClipInfo(const fs::path& file, const std::string& shown, const TsFacts& clip,
                   uint64_t clipbytes, CheckReport& report) {
    const Bytes b = ReadAll(file);
    if (b.size() < 64 || std::string(b.begin(), b.begin() + 4) != "HDMV") {
        report.warn(shown + ": not clip information");
        return;
    }
    // number_of_source_packets at byte 56: the clip's length in 192-byte packets.
    const uint32_t packets = U32(b, 56);
    const uint64_t whole = clipbytes / 192;
    if (packets != whole && packets != (clipbytes + 96) / 192) {
        report.warn(shown + ": counts " + std::to_string(packets) + " packets, the clip has " +
                    std::to_string(whole));
    }
    // ProgramInfo: the streams, PID and coding type, that the clip's PMT lists. A player
    // picks its decoders and PIDs from this table, not from the clip.
    const size_t program = U32(b, 12);
    const uint32_t streams = program + 12 < b.size() ? b[program + 12] : 0;
    std::map<int, int> table;
    for (uint32_t i = 0; i < streams; ++i) {
        const size_t s = program + 14 + 24 * i;
        if (s + 4 > b.size()) {
            break;
        }
        table[int(U16(b, s))] = b[s + 3];
    }
    std::map<int, int> pmt;
    for (const TsStream& stream : clip.streams) {
        pmt[stream.pid] = stream.type;
    }
    for (const auto& [pid, type] : table) {
        const auto held = pmt.find(pid);
        if (held == pmt.end()) {
            report.warn(shown + ": stream table names PID " + Hex(pid) +
                        ", which the clip does not hold");
        } else if (held->second != type) {
            report.warn(shown + ": stream table names PID " + Hex(pid) + " as stream type " +
                        Hex(type, 2) + ", the clip holds stream type " + Hex(held->second, 2));
        }
    }
    for (const auto& [pid, type] : pmt) {
        if (table.count(pid) == 0) {
            report.warn(shown + ": stream table lacks the clip's PID " + Hex(pid) +
                        " (stream type " + Hex(type, 2) + ")");
        }
    }
    // CPI: the EP map's entries must point at packets where a video PES starts.
    const size_t cpi = U32(b, 16);
    const size_t map = cpi + 6;
    if (cpi == 0 || map + 14 > b.size()) {
        report.warn(shown + ": no EP map");
        return;
    }
    // The EP map is the video's: players seek through it to the pictures of that PID.
    const int mappid = int(U16(b, map + 2));
    if (clip.videopid >= 0 && mappid != clip.videopid) {
        report.warn(shown + ": EP map for PID " + Hex(mappid) + ", the clip's video is on PID " +
                    Hex(clip.videopid));
    }
    const uint64_t packed = uint64_t(U16(b, map + 4)) << 32 | U32(b, map + 6);
    const uint32_t coarse = uint32_t(packed >> 18 & 0xFFFF);
    const uint32_t fine = uint32_t(packed & 0x3FFFF);
    const size_t block = map + U32(b, map + 10);
    const size_t finetable = block + U32(b, block);
    if (fine == 0 || finetable + 4 * size_t(fine) > b.size()) {
        report.warn(shown + ": empty or cut EP map");
        return;
    }
    std::vector<std::pair<uint32_t, uint32_t>> coarses;  // first fine entry, SPN
    for (uint32_t c = 0; c < coarse; ++c) {
        coarses.emplace_back(U32(b, block + 4 + 8 * c) >> 14, U32(b, block + 8 + 8 * c));
    }
    // Each entry must name the first packet of a picture a player can start decoding at: an
    // IDR or I picture (Blu-ray/AVCHD EP_map: entry points at the start of an I picture's
    // access unit), since the console seeks and resumes there.
    uint64_t misplaced = 0;
    uint64_t notkey = 0;
    size_t ci = 0;
    for (uint32_t f = 0; f < fine; ++f) {
        while (ci + 1 < coarses.size() && coarses[ci + 1].first <= f) {
            ++ci;
        }
        const uint32_t spnfine = U32(b, finetable + 4 * f) & 0x1FFFF;
        const uint64_t spn =
            coarses.empty() ? spnfine : (coarses[ci].second & ~uint64_t(0x1FFFF)) | spnfine;
        if (!std::binary_search(clip.videostarts.begin(), clip.videostarts.end(), spn)) {
            ++misplaced;
        } else if (!std::binary_search(clip.videokeys.begin(), clip.videokeys.end(), spn)) {
            ++notkey;
        }
    }
    if (misplaced > 0) {
        report.warn(shown + ": " + std::to_string(misplaced) + " of " + std::to_string(fine) +
                    " EP map entries not at the start of a video picture");
    }
    if (notkey > 0) {
        report.warn(shown + ": " + std::to_string(notkey) + " of " + std::to_string(fine) +
                    " EP map entries at a picture that is neither IDR nor I, where playback "
                    "cannot start");
    }
}

}  // namespace

bool IsAvchdTree(const std::string& path) {
    bool usb = false;
    return !TreeRoot(path, usb).empty();
}

TsCheckOptions ClipCheckOptions(bool usb) {
    TsCheckOptions options;
    options.treeclip = true;
    options.lpcmmark = true;
    options.part = usb;
    return options;
}

void CheckAvchdTree(const std::string& path, CheckReport& report, const FollowedCheck* followed) {
    bool usb = false;
    const fs::path root = TreeRoot(path, usb);
    if (root.empty()) {
        report.refuse("no BDMV folder");
        return;
    }
    const Names& names = usb ? kUsb : kDisc;
    const fs::path bdmv = root / "BDMV";
    std::error_code ec;
    if (usb) {
        // The console looks for AVCHD media by 8.3 upper-case names on FAT32.
        for (auto it = fs::recursive_directory_iterator(root, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // CERTIFICATE holds no file the console opens; AVCHD keeps its long name.
            if (name == "CERTIFICATE" && it->is_directory(ec)) {
                continue;
            }
            if (!Is83Upper(name)) {
                report.warn("name not 8.3 upper case on USB: " +
                            fs::relative(it->path(), root.parent_path(), ec).string());
            }
        }
    }
    const Bytes index = ReadAll(bdmv / names.index);
    const std::string magic =
        index.size() >= 8 ? std::string(index.begin(), index.begin() + 8) : "";
    // AVCHD carries version 0100, Blu-ray 0200; players take both.
    if (magic != "INDX0100" && magic != "INDX0200") {
        report.warn(std::string("BDMV/") + names.index +
                    (index.empty() ? " missing" : " unreadable"));
    }
    const Bytes movie = ReadAll(bdmv / names.movieobject);
    if (movie.size() < 8 || std::string(movie.begin(), movie.begin() + 4) != "MOBJ") {
        report.warn(std::string("BDMV/") + names.movieobject +
                    (movie.empty() ? " missing" : " unreadable"));
    }

    std::map<std::string, ClipFacts> clips;
    for (const auto& entry : fs::directory_iterator(bdmv / "STREAM", ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != names.stream) {
            continue;
        }
        const std::string clip = entry.path().stem().string();
        CheckReport clipreport;
        const TsCheckOptions options = ClipCheckOptions(usb);
        ClipFacts& facts = clips[clip];
        if (followed != nullptr && followed->describes(entry.path().string(), options)) {
            facts.ts = followed->facts;
            clipreport = followed->report;
        } else {
            facts.ts = CheckTransportStream(entry.path().string(), options, clipreport);
        }
        facts.read = true;
        for (Breach& breach : clipreport.breaches) {
            report.breaches.push_back({"STREAM/" + name + ": " + breach.reason, breach.refused});
        }
        const fs::path info = bdmv / "CLIPINF" / (clip + names.clipinfo);
        if (!fs::exists(info, ec)) {
            report.warn("STREAM/" + name + " has no CLIPINF/" + clip + names.clipinfo);
            continue;
        }
        CheckClipInfo(info, "CLIPINF/" + clip + names.clipinfo, facts.ts,
                      uint64_t(fs::file_size(entry.path(), ec)), report);
    }
    if (clips.empty()) {
        report.refuse(std::string("no clip (BDMV/STREAM/*") + names.stream + ")");
    }

    int playlists = 0;
    for (const auto& entry : fs::directory_iterator(bdmv / "PLAYLIST", ec)) {
        if (entry.path().extension() != names.playlist) {
            continue;
        }
        ++playlists;
        const std::string shown = "PLAYLIST/" + entry.path().filename().string();
        std::vector<PlayItem> items;
        CheckPlaylist(entry.path(), shown, items, report);
        for (const PlayItem& item : items) {
            if (clips.count(item.clip) == 0) {
                report.warn(shown + ": plays clip " + item.clip + ", which is missing");
            }
        }
        // The console starts a tree's playback in the first clip's format and knows 1080 and
        // 720 line HD frames only (AVCHD: 1920/1440x1080, 1280x720): a film of another frame
        // size needs an HD lead-in clip in front of it.
        if (!items.empty() && clips.count(items.front().clip) != 0) {
            const TsFacts& first = clips[items.front().clip].ts;
            const bool hd = (first.width == 1920 && first.height == 1080) ||
                            (first.width == 1440 && first.height == 1080) ||
                            (first.width == 1280 && first.height == 720);
            if (first.width > 0 && !hd) {
                report.warn(shown + ": starts with a " + std::to_string(first.width) + "x" +
                            std::to_string(first.height) + " clip, without an HD lead-in clip");
            }
        }
    }
    if (playlists == 0) {
        report.refuse(std::string("no playlist (BDMV/PLAYLIST/*") + names.playlist + ")");
    }
}

}  // namespace korvane
