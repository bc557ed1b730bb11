#include "converter/output/avchd_patches.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "common/file_helpers.h"
#include "converter/output/tree_files.h"

namespace korvane {

namespace {

uint32_t Get16(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at]) << 8 |
                                 static_cast<unsigned char>(b[at + 1]));
}

uint32_t Get32(const std::string& b, size_t at) {
    return Get16(b, at) << 16 | Get16(b, at + 2);
}

void Put16(std::string& b, size_t at, uint32_t v) {
    b[at] = static_cast<char>(v >> 8 & 0xFF);
    b[at + 1] = static_cast<char>(v & 0xFF);
}

void Put32(std::string& b, size_t at, uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

PatchResult Left(const std::string& path, const std::string& why) {
    return {false, path + ": " + why};
}

// Playlist layout (Blu-ray MPLS, "MPLS0100"/"0200"): header with PlayList_start_address at 8,
// PlayListMark_start_address at 12 and ExtensionData_start_address at 16; AppInfoPlayList from
// 40; the PlayList section at 58: length 32, reserved 16, number_of_PlayItems 16,
// number_of_SubPaths 16, then the play items. A play item: length 16 (not counting itself),
// Clip_Information_file_name 5 bytes, Clip_codec_identifier 4, flags 2, ref_to_STC_id 1,
// IN_time 32 at 14, OUT_time 32 at 18, then UO mask, still mode and the STN table. The mark
// section: length 32, number_of_PlayList_marks 16, then 14-byte marks: reserved 8,
// mark_type 8, ref_to_PlayItem_id 16, mark_time_stamp 32, entry_ES_PID 16, duration 32.
constexpr size_t kPlayList = 58;
constexpr size_t kFirstItem = 68;
constexpr size_t kItemLength = 66;  // the inserted play item, its length field included
constexpr size_t kMarkLength = 14;

// The inserted play item from byte 1 of its length field on: the length's second byte (its
// first is the old first item's, 00), then the clip "nnnnn", and all other fields (CLPI
// connection_condition 1, one primary video stream on PID 0x1011, H.264, 23.976 frames per
// second). Its last byte is the first byte of the old first item's length, 00.
std::string LeadInItem(const std::string& clip, bool is720) {
    std::string item;
    item += '\x40';
    item += clip;
    item += "M2TS";
    const unsigned char tail[] = {0x00, 0x01,  // reserved, connection_condition 1
                                  0x00,        // ref_to_STC_id
                                  0x01, 0x9B, 0xFC,
                                  0xC0,  // IN_time 27000000
                                  0x01, 0x9C, 0xA5,
                                  0x60,  // OUT_time 27043168
                                  0,    0,    0,
                                  0,    0,    0,
                                  0,    0,  // UO_mask_table
                                  0x00, 0x00, 0x00,
                                  0x00,        // random access, still mode and time
                                  0x00, 0x1E,  // STN_table length 30
                                  0x00, 0x00,  // reserved
                                  0x01, 0x00, 0x00,
                                  0x00, 0x00, 0x00,
                                  0x00,  // one primary video stream
                                  0x00, 0x00, 0x00,
                                  0x00, 0x00,  // reserved
                                  0x09, 0x01, 0x10,
                                  0x11, 0,    0,
                                  0,    0,    0,
                                  0,  // stream entry: PID 0x1011 of this clip
                                  0x05, 0x1B, static_cast<unsigned char>(is720 ? 0x51 : 0x61),
                                  0x00, 0x00, 0x00,  // H.264, 720p/1080p, 23.976
                                  0x00};             // the old first item's length, byte 1
    item.append(reinterpret_cast<const char*>(tail), sizeof tail);
    return item;
}

bool IsClipName(const std::string& m2ts) {
    if (m2ts.size() != 5) {
        return false;
    }
    for (const char c : m2ts) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Why the playlist cannot take the lead-in item; "" when it can.
std::string CheckPlaylist(const std::string& b) {
    if (b.size() < kFirstItem + 2 || b.compare(0, 4, "MPLS") != 0) {
        return "not a playlist";
    }
    if (Get32(b, 8) != kPlayList) {
        return "the play list does not start at byte 58";
    }
    const uint32_t items = Get16(b, 64);
    if (items == 0 || items == 0xFFFF) {
        return "it has " + std::to_string(items) + " play items";
    }
    if (Get16(b, 66) != 0) {
        return "it has sub-paths";
    }
    if (Get16(b, kFirstItem) >= 256) {
        return "its first play item is 256 bytes or longer";
    }
    const uint32_t marks = Get32(b, 12);
    const uint64_t listEnd = uint64_t{kPlayList} + 4 + Get32(b, kPlayList);
    if (listEnd > marks || uint64_t{marks} + 6 > b.size()) {
        return "its play list or marks lie outside the file";
    }
    size_t at = kFirstItem;
    for (uint32_t i = 0; i < items; ++i) {
        if (at + 22 > listEnd) {
            return "its play items run past the play list";
        }
        const uint32_t length = Get16(b, at);
        if (length < 20) {
            return "play item " + std::to_string(i) + " is damaged";
        }
        at += length + 2;
    }
    if (at > listEnd) {
        return "its play items run past the play list";
    }
    const uint32_t count = Get16(b, marks + 4);
    if (count == 0) {
        return "it has no marks";
    }
    if (count == 0xFFFF || uint64_t{marks} + 6 + uint64_t{count} * kMarkLength > b.size()) {
        return "its marks lie outside the file";
    }
    for (uint32_t i = 0; i < count; ++i) {
        const size_t mark = marks + 6 + i * kMarkLength;
        if (Get16(b, mark + 2) >= items) {
            return "mark " + std::to_string(i) + " is damaged";
        }
    }
    return {};
}

}  // namespace

PatchResult patchmpls(const std::string& mpls, const std::string& m2ts, const std::string& res) {
    if (!IsClipName(m2ts)) {
        return Left(mpls, "\"" + m2ts + "\" is not a clip number");
    }
    const std::string old = ReadWholeFile(mpls);
    if (old.empty()) {
        return Left(mpls, "cannot be read");
    }
    if (const std::string why = CheckPlaylist(old); !why.empty()) {
        return Left(mpls, why);
    }
    const uint32_t oldMarks = Get32(old, 12);

    std::string b = old.substr(0, kFirstItem + 1);
    b += LeadInItem(m2ts, res == "720p");
    b.append(old, kFirstItem + 1);
    const uint32_t marks = oldMarks + kItemLength;
    Put32(b, 12, marks);
    Put32(b, kPlayList, Get32(old, kPlayList) + kItemLength);
    const uint32_t items = Get16(old, 64) + 1;
    Put16(b, 64, items);
    // The extension data, where there is any, lies behind what moved.
    if (const uint32_t extension = Get32(old, 16); extension != 0) {
        const uint32_t markEntries = oldMarks + 6;
        Put32(b, 16,
              extension + (extension >= markEntries ? kPlaylistGrowth
                           : extension > kFirstItem ? kItemLength
                                                    : 0));
    }

    // The film's items keep their IN and OUT times: these are times on each item's own clip
    // (its STC sequence), not on the playlist's time line, so the lead-in in front moves none
    // of them. Moved by the lead-in's 0.96 s they would start every clip of the film 0.96 s
    // late and that much of it would never play.

    // An entry mark (chapter) on the lead-in at its IN_time, then the old marks, which keep
    // their times on their clips and now point at the item one further on. (A mark must lie
    // inside its item: the lead-in's mark at the film's first mark time would be read as a
    // chapter about 26 hours before the playlist starts.)
    const uint32_t count = Get16(b, marks + 4);
    Put32(b, marks, Get32(b, marks) + kMarkLength);
    Put16(b, marks + 4, count + 1);
    std::string entry(kMarkLength, '\0');
    entry[1] = 0x01;  // mark_type: entry mark
    Put32(entry, 4, kLeadInInTime);
    Put16(entry, 8, 0xFFFF);  // entry_ES_PID: none
    b.insert(marks + 6, entry);
    for (uint32_t i = 1; i <= count; ++i) {
        const size_t mark = marks + 6 + i * kMarkLength;
        Put16(b, mark + 2, Get16(b, mark + 2) + 1);
    }

    if (!ReplaceWholeFile(mpls, b)) {
        return Left(mpls, "cannot be rewritten");
    }
    return {true, {}};
}

PatchResult fixclpi(const std::string& brpath, const std::string& m2tsfile) {
    const std::string clpi = brpath + "/BDMV/CLIPINF/" + m2tsfile + ".clpi";
    const std::string stream = brpath + "/BDMV/STREAM/" + m2tsfile + ".m2ts";
    if (!FileExists(stream)) {
        return Left(stream, "is missing");
    }
    // Nearest whole number of 192-byte packets, halves to even (the default rounding mode).
    const double packets = std::nearbyint(BigFileSize(stream) / 192);
    if (packets > UINT32_MAX) {
        return Left(stream, "has more packets than a clip-info file can count");
    }
    const int fd = ::open(clpi.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return Left(clpi, "cannot be opened");
    }
    // ClipInfo at byte 40: length 32, reserved 16, clip_stream_type 8, application_type 8,
    // reserved 31, is_ATC_delta 1, TS_recording_rate 32, number_of_source_packets 32 at 56.
    char head[60];
    std::string bytes(4, '\0');
    Put32(bytes, 0, static_cast<uint32_t>(packets));
    const bool good = ::pread(fd, head, sizeof head, 0) == sizeof head &&
                      std::memcmp(head, "HDMV", 4) == 0 && ::pwrite(fd, bytes.data(), 4, 56) == 4;
    ::close(fd);
    if (!good) {
        return Left(clpi, "is not a clip-info file that can be written");
    }
    // A tree without backups stays without them.
    const std::string backup = brpath + "/BDMV/BACKUP/CLIPINF";
    if (FolderExists(backup) && !CopyOver(clpi, backup + "/" + m2tsfile + ".clpi")) {
        return Left(backup + "/" + m2tsfile + ".clpi", "cannot be written");
    }
    return {true, {}};
}

}  // namespace korvane
