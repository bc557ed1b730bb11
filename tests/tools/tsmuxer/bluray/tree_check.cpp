/*
 * Reads a finished disc tree back from its bytes and checks that its files agree with each other
 * and with the clips. CheckTree drives the work and gathers everything in one TreeReport: faults
 * are appended as text instead of ending the run, and the parsed items, marks and clips stay
 * available to the caller. Order matters, since the movie object count is needed for the index,
 * and the play items name the clips to open. CheckEntryPoints is a separate step that takes a clip
 * from such a report and looks into the stream itself.
 */
#include "bluray/tree_check.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace tsmuxer_test {

namespace {

namespace fs = std::filesystem;

// Bounds-checked big-endian reads; a read past the end records one error and gives 0.
class Bytes {
  public:
    // The error list is held by reference, so faults land directly in the caller's report, which
    // has to outlive the reader.
    Bytes(std::string data, std::string name, std::vector<std::string>& errors)
        : d_(std::move(data)), name_(std::move(name)), errors_(errors) {}
    size_t size() const { return d_.size(); }
    uint32_t u8(size_t at) { return ok(at, 1) ? uint8_t(d_[at]) : 0; }
    uint32_t u16(size_t at) { return u8(at) << 8 | u8(at + 1); }
    // Wider reads are built from single checked bytes, so one that straddles the end mixes real
    // bytes with zeros. A count that lies wholly past the end reads as 0 and its loop does not
    // run.
    uint32_t u32(size_t at) { return u16(at) << 16 | u16(at + 2); }
    std::string text(size_t at, size_t n) { return ok(at, n) ? d_.substr(at, n) : std::string(); }
    void fail(const std::string& what) { errors_.push_back(name_ + ": " + what); }
    void expect(bool condition, const std::string& what) {
        if (!condition) {
            fail(what);
        }
    }

  private:
    bool ok(size_t at, size_t n) {
        if (at + n > d_.size()) {
            // Only the first overrun is reported, because one wrong length usually sends many
            // later reads past the end too.
            if (!overrun_) {
                fail("read past the end at byte " + std::to_string(at));
            }
            overrun_ = true;
            return false;
        }
        return true;
    }
    std::string d_;
    std::string name_;
    std::vector<std::string>& errors_;
    bool overrun_ = false;
};

std::string Hex(uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// stream attributes as the STN table and ProgramInfo hold them; returns the byte after them.
size_t ReadAttributes(Bytes& b, size_t at, TreeStreamInfo& info, size_t minLength) {
    // The length byte does not count itself. The return value relies on it alone, so the walk
    // reaches the next stream even when the coding type is unknown.
    const size_t length = b.u8(at);
    b.expect(length >= minLength, "attributes of PID " + Hex(info.pid) + " too short");
    info.codingType = uint8_t(b.u8(at + 1));
    switch (info.codingType) {
        case 0x1B:
        case 0x02:
            break;
        case 0x80:
        case 0x81:
        case 0x82:
            // For these audio types one format byte sits between the coding type and the language;
            // type 0x90 has none, so its language starts a byte earlier.
            info.lang = b.text(at + 3, 3);
            break;
        case 0x90:
            info.lang = b.text(at + 2, 3);
            break;
        default:
            b.fail("unknown coding type " + Hex(info.codingType));
    }
    return at + 1 + length;
}

// movieObjects is the count returned by CheckMovieObject and bounds the object numbers used here.
void CheckIndex(const std::string& root, TreeReport& report, int movieObjects) {
    Bytes b(korvane::test::ReadFile(root + "/BDMV/index.bdmv"), "index.bdmv", report.errors);
    b.expect(b.text(0, 8) == "INDX" + report.version, "signature " + b.text(0, 8));
    const size_t indexes = b.u32(8);
    b.expect(b.u32(12) == 0, "extension data announced but not written");
    b.expect(b.u32(40) == 34, "AppInfoBDMV length " + std::to_string(b.u32(40)));
    // The application info starts at 40 with a 4-byte length and 34 bytes of content, so the next
    // section has to start at 40 + 4 + 34 = 78.
    b.expect(indexes == 78, "Indexes at " + std::to_string(indexes));
    b.expect(indexes + 4 + b.u32(indexes) == b.size(), "Indexes length does not end the file");
    // FirstPlayback, TopMenu, then the titles: object_type 1 (HDMV), movie object reference.
    for (size_t at : {indexes + 4, indexes + 16}) {
        b.expect(b.u8(at) >> 6 == 1, "first play / top menu is not an HDMV object");
        b.expect(int(b.u16(at + 6)) < movieObjects, "first play / top menu names a missing object");
    }
    const uint32_t titles = b.u16(indexes + 28);
    b.expect(titles == 1, std::to_string(titles) + " titles");
    // The title table follows 4 bytes of length, two 12-byte entries and the 2-byte title count,
    // which makes 30. With one title the file is 78 + 30 + 12 = 120 bytes long.
    b.expect(b.size() == indexes + 30 + 12 * titles, "title table length");
    if (titles >= 1) {
        b.expect(b.u8(indexes + 30) >> 6 == 1, "title 1 is not an HDMV object");
        b.expect(b.u16(indexes + 36) == 0, "title 1 does not start movie object 0");
    }
}

// Walks the objects one after another, since their sizes vary: a 4-byte head whose second half is
// the command count, then 12 bytes for each command. The returned count is what CheckIndex needs.
int CheckMovieObject(const std::string& root, TreeReport& report) {
    Bytes b(korvane::test::ReadFile(root + "/BDMV/MovieObject.bdmv"), "MovieObject.bdmv",
            report.errors);
    b.expect(b.text(0, 8) == "MOBJ" + report.version, "signature " + b.text(0, 8));
    b.expect(b.u32(40) + 44 == b.size(), "MovieObjects length does not end the file");
    const int count = int(b.u16(48));
    size_t at = 50;
    bool playsPlaylist = false;
    for (int i = 0; i < count; ++i) {
        const uint32_t commands = b.u16(at + 2);
        at += 4;
        for (uint32_t c = 0; c < commands; ++c, at += 12) {
            const uint32_t op = b.u16(at);
            // Only object 0 is searched for the play command, because CheckIndex requires title 1
            // to start that object.
            if (i == 0 && op == 0x2280 && b.u32(at + 4) == 0) {
                playsPlaylist = true;
            }
            // SetStream with PG 1 shown (flag, display flag, number 1).
            if (i == 0 && op == 0x51C0 && (b.u32(at + 4) & 0xCFFF) == 0xC001) {
                // This is recorded and not reported as a fault when absent, so the caller decides
                // whether the tree needs it. The mask also drops the upper half of the operand,
                // which holds other settings.
                report.showsFirstPg = true;
            }
        }
    }
    b.expect(at == b.size(), "movie objects do not fill their section");
    b.expect(playsPlaylist, "movie object 0 does not play playlist 00000");
    return count;
}

void CheckPlaylist(const std::string& root, TreeReport& report) {
    Bytes b(korvane::test::ReadFile(root + "/BDMV/PLAYLIST/00000.mpls"), "00000.mpls",
            report.errors);
    b.expect(b.text(0, 8) == "MPLS" + report.version, "signature " + b.text(0, 8));
    const size_t playlist = b.u32(8), marks = b.u32(12);
    b.expect(b.u32(16) == 0, "extension data announced but not written");
    b.expect(b.u32(40) == 14, "AppInfoPlayList length");
    b.expect(playlist == 58, "PlayList at " + std::to_string(playlist));
    // Section lengths leave out their own 4 bytes, hence the + 4 here and in the later section
    // checks.
    b.expect(playlist + 4 + b.u32(playlist) == marks, "PlayList length does not reach the marks");
    const uint32_t count = b.u16(playlist + 6);
    b.expect(b.u16(playlist + 8) == 0, "sub-paths present");
    size_t at = playlist + 10;
    for (uint32_t i = 0; i < count; ++i) {
        TreePlayItem item;
        const size_t length = b.u16(at);
        // Stream entries start 50 bytes into the item and take at least 16 bytes each. Twelve of
        // the smallest give a length of 48 + 12 * 16 = 240, and a thirteenth would reach 256.
        b.expect(length < 256, "play item longer than 255 bytes");
        item.clip = b.text(at + 2, 5);
        b.expect(b.text(at + 7, 4) == "M2TS", "codec identifier");
        item.connection = int(b.u16(at + 11) & 0x0F);
        item.in = b.u32(at + 14);
        item.out = b.u32(at + 18);
        b.expect(item.in < item.out, "play item " + std::to_string(i) + " IN not before OUT");
        // STN table after UO mask (8), random access (1), still mode (1), still time (2).
        const size_t stn = at + 34;
        // The STN length is a 2-byte field that does not count itself, just like the play item's
        // own length in the next check.
        const size_t stnEnd = stn + 2 + b.u16(stn);
        b.expect(stnEnd == at + 2 + length, "STN table does not end its play item");
        const uint32_t counts[3] = {b.u8(stn + 4), b.u8(stn + 5), b.u8(stn + 6)};
        // Entries for these stream kinds are not parsed below, so a count other than 0 would also
        // leave the walk short of the table's end.
        for (size_t k = 7; k < 12; ++k) {
            b.expect(b.u8(stn + k) == 0, "IG or secondary streams announced");
        }
        size_t e = stn + 16;
        for (const uint32_t n : counts) {
            // The second condition stops a wrong count from running into the next play item; the
            // STN counts check afterwards reports the difference.
            for (uint32_t s = 0; s < n && e < stnEnd; ++s) {
                TreeStreamInfo info;
                b.expect(b.u8(e) == 9 && b.u8(e + 1) == 1, "stream entry form");
                info.pid = uint16_t(b.u16(e + 2));
                // The stream entry takes 1 length byte plus 9 bytes, so the attributes start 10
                // bytes in.
                e = ReadAttributes(b, e + 10, info, 5);
                item.stn.push_back(info);
            }
        }
        b.expect(e == stnEnd, "STN entries do not fill the table");
        b.expect(item.stn.size() == counts[0] + counts[1] + counts[2], "STN counts");
        b.expect(counts[0] == 1, "not one primary video");
        report.items.push_back(item);
        at += 2 + length;
    }
    b.expect(at == marks, "play items do not end where the PlayList length says");
    const uint32_t markCount = b.u16(marks + 4);
    // The length covers the 2-byte count and 14 bytes for each mark, so three marks give 2 + 42 =
    // 44.
    b.expect(b.u32(marks) == 2 + 14 * markCount, "PlayListMark length");
    b.expect(marks + 4 + b.u32(marks) == b.size(), "PlayListMark does not end the file");
    for (uint32_t m = 0; m < markCount; ++m) {
        const size_t e = marks + 6 + 14 * m;
        b.expect(b.u8(e + 1) == 1, "mark type");
        TreeMark mark{int(b.u16(e + 2)), b.u32(e + 4)};
        // The index is tested before it is used on the items. A mark that fails is still added to
        // the report, so users of the list have to check the item again.
        if (mark.item >= int(report.items.size())) {
            b.fail("mark on a missing play item");
        } else {
            const auto& item = report.items[size_t(mark.item)];
            // OUT is exclusive: a mark at exactly that time belongs to the following play item.
            b.expect(mark.time >= item.in && mark.time < item.out, "mark outside its play item");
        }
        report.marks.push_back(mark);
    }
}

void CheckClip(const std::string& root, const std::string& name, TreeReport& report) {
    const std::string stream = root + "/BDMV/STREAM/" + name + ".m2ts";
    Bytes b(korvane::test::ReadFile(root + "/BDMV/CLIPINF/" + name + ".clpi"), name + ".clpi",
            report.errors);
    TreeClip clip;
    clip.name = name;
    b.expect(b.text(0, 8) == "HDMV" + report.version, "signature " + b.text(0, 8));
    const size_t sequence = b.u32(8), program = b.u32(12), cpi = b.u32(16), mark = b.u32(20);
    b.expect(b.u32(24) == 0, "extension data announced but not written");
    // Sections in order, 4-byte aligned, each filling its room up to the alignment padding.
    const size_t starts[] = {40, sequence, program, cpi, mark, b.size()};
    for (size_t i = 0; i + 1 < std::size(starts); ++i) {
        // A section at 40 with length 9 ends at 53, and the next one starts at 56 after 3 bytes of
        // padding. Testing the order first keeps the unsigned subtraction below from wrapping.
        const size_t end = starts[i] + 4 + b.u32(starts[i]);
        b.expect(starts[i] % 4 == 0, "section " + std::to_string(i) + " not aligned");
        b.expect(end <= starts[i + 1] && starts[i + 1] - end < 4,
                 "section " + std::to_string(i) + " does not fill its room");
    }
    // The section is expected to be empty, so nothing but its length field remains.
    b.expect(mark + 4 == b.size(), "ClipMark does not end the file");
    clip.packets = b.u32(56);
    // file_size throws on a missing file. Using 0 instead turns that case into an ordinary fault
    // in the next check.
    const uint64_t fileSize = fs::exists(stream) ? fs::file_size(stream) : 0;
    b.expect(fileSize > 0 && fileSize % 6144 == 0, "clip not in whole aligned units");
    // An aligned unit is 32 packets of 192 bytes, or 6144 bytes. The product is taken in 64 bits
    // because a 32-bit one would overflow for clips above 4 GiB.
    b.expect(uint64_t(clip.packets) * 192 == fileSize, "number_of_source_packets " +
                                                           std::to_string(clip.packets) + " for " +
                                                           std::to_string(fileSize));
    // The terms are the sizes of the fields before the identifier and add up to byte 191. The
    // first seven give 56, where the packet count was read above.
    b.expect(b.text(40 + 4 + 2 + 1 + 1 + 4 + 4 + 4 + 128 + 2 + 1, 4) == "HDMV", "TS_type_info");
    b.expect(b.u8(sequence + 5) == 1 && b.u8(sequence + 10) == 1, "not one ATC and STC sequence");
    clip.start = b.u32(sequence + 18);
    clip.end = b.u32(sequence + 22);
    b.expect(clip.start < clip.end, "presentation start not before end");
    b.expect(b.u8(program + 5) == 1 && b.u16(program + 10) == 0x0100, "program / PMT PID");
    const uint32_t streams = b.u8(program + 12);
    size_t at = program + 14;
    for (uint32_t s = 0; s < streams; ++s) {
        TreeStreamInfo info;
        info.pid = uint16_t(b.u16(at));
        at = ReadAttributes(b, at + 2, info, 4);
        clip.streams.push_back(info);
    }
    b.expect(at == program + 4 + b.u32(program), "ProgramInfo streams do not fill it");
    // CPI: EP map of the video PID.
    b.expect((b.u16(cpi + 4) & 0x0F) == 1, "CPI type");
    const size_t map = cpi + 6;
    b.expect(b.u8(map + 1) == 1, "EP map for other than one PID");
    b.expect(b.u16(map + 2) == 0x1011, "EP map not on the video PID");
    // From the lowest bit up, the 48 bits hold 18 bits of fine count, 16 bits of coarse count and
    // 4 bits of stream type.
    const uint64_t packed = uint64_t(b.u16(map + 4)) << 32 | b.u32(map + 6);
    b.expect(((packed >> 34) & 0x0F) == 1, "EP_stream_type");
    const uint32_t coarseCount = uint32_t(packed >> 18) & 0xFFFF;
    const uint32_t fineCount = uint32_t(packed) & 0x3FFFF;
    // The block address counts from the map, the fine table address from the block.
    const size_t block = map + b.u32(map + 10);
    const size_t fine = block + b.u32(block);
    b.expect(fine == block + 4 + 8 * coarseCount, "fine table not right after the coarse table");
    b.expect(fine + 4 * fineCount == cpi + 4 + b.u32(cpi), "EP map does not end the CPI");
    b.expect(fineCount > 0 && coarseCount > 0, "empty EP map");
    // Starting from 0 makes the first coarse entry own fine entry 0, so no fine entry at the front
    // is left without a coarse one.
    uint32_t nextRef = 0;
    for (uint32_t c = 0; c < coarseCount; ++c) {
        const uint32_t word = b.u32(block + 4 + 8 * c);
        const uint32_t ref = word >> 14;
        const uint64_t coarsePts = word & 0x3FFF;
        const uint32_t coarseSpn = b.u32(block + 8 + 8 * c);
        b.expect(ref == nextRef || (c > 0 && ref > nextRef - 1), "coarse entries out of order");
        const uint32_t last =
            c + 1 < coarseCount ? b.u32(block + 4 + 8 * (c + 1)) >> 14 : fineCount;
        // The range runs from ref up to, but not including, last. As last is the next entry's ref,
        // this also forces the refs to rise strictly.
        b.expect(ref < last && last <= fineCount, "coarse entry without fine entries");
        // The extra bound on f keeps a damaged ref from reading beyond the fine table.
        for (uint32_t f = ref; f < last && f < fineCount; ++f) {
            const uint32_t e = b.u32(fine + 4 * f);
            const uint64_t finePts = (e >> 17) & 0x7FF;
            TreeEntryPoint entry;
            // The fine field carries bit 19 itself, so the coarse copy in bit 0 is cleared. A PTS
            // of 900000 has coarse 1 and fine 1757 and is rebuilt as 1757 << 9 = 899584, rounded
            // down to a step of 512.
            entry.pts = (coarsePts & ~uint64_t(1)) << 19 | finePts << 9;
            entry.spn = (coarseSpn & ~0x1FFFFu) | (e & 0x1FFFF);
            b.expect(((e >> 28) & 7) >= 1, "I_end_position_offset 0");
            if (f == ref) {
                // A coarse entry stores the full SPN of its first fine entry, while for the later
                // ones only the bits above 17 are used.
                b.expect(entry.spn == coarseSpn, "coarse SPN differs from its first fine entry");
            }
            b.expect(entry.spn < clip.packets, "entry point past the clip's end");
            if (!clip.entries.empty()) {
                b.expect(entry.spn > clip.entries.back().spn, "entry points not ascending");
            }
            clip.entries.push_back(entry);
        }
        nextRef = last;
    }
    // The clip is added even if checks failed, since CheckTree takes the last clip of the report
    // straight after this call.
    report.clips.push_back(clip);
}

bool SameFile(const std::string& a, const std::string& b) {
    return fs::exists(a) && fs::exists(b) &&
           korvane::test::ReadFile(a) == korvane::test::ReadFile(b);
}

}  // namespace

// Adds the lengths of the earlier play items to the mark's offset in its own item. With items of 1
// to 11 s and 11 to 21 s, a mark at 16 s in the second gives 10 + 16 - 11 = 15 s. Marks on a
// missing item are left out, so the result can be shorter than the mark list.
std::vector<uint32_t> TreeReport::markFilmTimes() const {
    std::vector<uint32_t> times;
    for (const auto& mark : marks) {
        uint32_t before = 0;
        for (int i = 0; i < mark.item && i < int(items.size()); ++i) {
            before += items[size_t(i)].out - items[size_t(i)].in;
        }
        if (mark.item < int(items.size())) {
            times.push_back(before + mark.time - items[size_t(mark.item)].in);
        }
    }
    return times;
}

uint32_t TreeReport::duration() const {
    uint32_t total = 0;
    for (const auto& item : items) {
        total += item.out - item.in;
    }
    return total;
}

TreeReport CheckTree(const std::string& root) {
    TreeReport report;
    for (const char* folder : {"/BDMV/STREAM", "/BDMV/CLIPINF", "/BDMV/PLAYLIST", "/BDMV/BACKUP",
                               "/CERTIFICATE", "/CERTIFICATE/BACKUP"}) {
        if (!fs::is_directory(root + folder)) {
            report.errors.push_back(std::string("missing folder ") + folder);
        }
    }
    // The checks below need the folders; directory_iterator, for one, throws if its folder is
    // missing.
    if (!report.errors.empty()) {
        return report;
    }
    const std::string signature = korvane::test::ReadFile(root + "/BDMV/index.bdmv").substr(0, 8);
    // The index sets the version for the whole tree: "INDX0200" gives "0200", and the other
    // signatures must end in the same four characters.
    report.version = signature.size() == 8 ? signature.substr(4) : "";
    const int objects = CheckMovieObject(root, report);
    CheckIndex(root, report, objects);
    CheckPlaylist(root, report);
    std::vector<std::string> backups = {"index.bdmv", "MovieObject.bdmv", "PLAYLIST/00000.mpls"};
    for (size_t i = 0; i < report.items.size(); ++i) {
        const auto& item = report.items[i];
        char expected[24];
        // Clips are numbered from 1 in playing order, so item 0 must play "00001". The buffer has
        // room for the 20 digits of the largest 64-bit index.
        std::snprintf(expected, sizeof expected, "%05zu", i + 1);
        if (item.clip != expected) {
            report.errors.push_back("play item " + std::to_string(i) + " plays " + item.clip);
            // An unexpected name skips the remaining checks of this item, including the comparison
            // of its clip info with the backup.
            continue;
        }
        CheckClip(root, item.clip, report);
        backups.push_back("CLIPINF/" + item.clip + ".clpi");
        const TreeClip& clip = report.clips.back();
        if (clip.start != item.in || clip.end != item.out) {
            report.errors.push_back(item.clip + ": play item span differs from the clip's");
        }
        // The first item has nothing to join and must carry 1; the following ones must carry 6,
        // which goes with the gapless clock tested next.
        if (item.connection != (i == 0 ? 1 : 6)) {
            report.errors.push_back(item.clip + ": connection condition " +
                                    std::to_string(item.connection));
        }
        if (i > 0 && item.in != report.items[i - 1].out) {
            report.errors.push_back(item.clip + ": starts at " + std::to_string(item.in) +
                                    ", the previous clip ends at " +
                                    std::to_string(report.items[i - 1].out));
        }
        // The search below goes only from the STN table to ProgramInfo. Equal counts cover the
        // other direction as long as no stream is listed twice.
        if (clip.streams.size() != item.stn.size()) {
            report.errors.push_back(item.clip + ": STN and ProgramInfo list different streams");
        } else {
            for (const auto& s : item.stn) {
                bool found = false;
                for (const auto& c : clip.streams) {
                    found = found ||
                            (c.pid == s.pid && c.codingType == s.codingType && c.lang == s.lang);
                }
                if (!found) {
                    report.errors.push_back(item.clip + ": STN stream " + Hex(s.pid) +
                                            " not in ProgramInfo");
                }
            }
        }
    }
    // The loop above opens only the clips named by the playlist, so counting the folder's entries
    // is what reveals a leftover stream file.
    size_t streamFiles = 0;
    for (const auto& entry : fs::directory_iterator(root + "/BDMV/STREAM")) {
        (void)entry;
        ++streamFiles;
    }
    if (streamFiles != report.items.size()) {
        report.errors.push_back(std::to_string(streamFiles) + " stream files for " +
                                std::to_string(report.items.size()) + " play items");
    }
    for (const auto& file : backups) {
        if (!SameFile(root + "/BDMV/" + file, root + "/BDMV/BACKUP/" + file)) {
            report.errors.push_back("BACKUP/" + file + " is not a copy");
        }
    }
    return report;
}

std::vector<std::string> CheckEntryPoints(const std::string& root, const TreeClip& clip,
                                          const std::vector<size_t>& which) {
    std::vector<std::string> faults;
    std::ifstream file(root + "/BDMV/STREAM/" + clip.name + ".m2ts", std::ios::binary);
    for (const size_t index : which) {
        // An index past the map is skipped without a fault, so a caller can ask for fixed
        // positions on a short clip.
        if (index >= clip.entries.size()) {
            continue;
        }
        const TreeEntryPoint& entry = clip.entries[index];
        const std::string where = clip.name + " entry " + std::to_string(index) + ": ";
        // The PES of the picture: from the entry's packet on, the video PID's payloads up to the
        // next payload start (at most 256 packets).
        std::string pes;
        char packet[192];
        // Reading up to the end of the file for an earlier entry leaves the stream in a failed
        // state, in which the seek would not work.
        file.clear();
        file.seekg(std::streamoff(entry.spn) * 192);
        for (int n = 0; n < 256 && file.read(packet, 192); ++n) {
            // Each 192-byte source packet has a 4-byte header before the 188-byte transport packet
            // that starts with 0x47.
            const uint8_t* p = reinterpret_cast<const uint8_t*>(packet) + 4;
            const uint16_t pid = uint16_t((p[1] & 0x1F) << 8 | p[2]);
            const bool start = p[1] & 0x40;
            if (n == 0 && (p[0] != 0x47 || pid != 0x1011 || !start)) {
                faults.push_back(where + "the packet does not start a video PES");
                break;
            }
            if (pid != 0x1011) {
                continue;
            }
            if (n > 0 && start) {
                break;
            }
            size_t at = 4;
            if (p[3] & 0x20) {
                // The adaptation field's length byte does not count itself. A length of 183 moves
                // the payload start to 4 + 1 + 183 = 188, which means no payload, and the test
                // below then skips the packet.
                at += 1 + p[4];
            }
            if (at < 188) {
                pes.append(reinterpret_cast<const char*>(p) + at, 188 - at);
            }
        }
        // The PTS occupies bytes 9 to 13, so 14 bytes are the least that can be decoded.
        if (pes.size() < 14) {
            // Looks for this entry's prefix at the start of the last fault, so that a rejected
            // first packet is not reported a second time as a lacking PES.
            if (faults.empty() || faults.back().rfind(where, 0) != 0) {
                faults.push_back(where + "no PES found");
            }
            continue;
        }
        const auto* h = reinterpret_cast<const uint8_t*>(pes.data());
        // The 33 bits are spread over five bytes as 3, 8, 7, 8 and 7 bits; the masks and the last
        // shift drop the marker bits between them.
        const uint64_t pts = uint64_t(h[9] & 0x0E) << 29 | uint64_t(h[10]) << 22 |
                             uint64_t(h[11] & 0xFE) << 14 | uint64_t(h[12]) << 7 | h[13] >> 1;
        // The EP map keeps no PTS bits below bit 9, so only the upper bits can be compared.
        if ((pts >> 9) != (entry.pts >> 9)) {
            faults.push_back(where + "PES PTS " + std::to_string(pts) + ", EP map says " +
                             std::to_string(entry.pts));
        }
        // The first slice of the access unit must be an IDR slice (nal_unit_type 5).
        const size_t payload = 9 + h[8];
        int firstSlice = 0;
        // Parameter sets and other units before the picture are passed over until type 1 or 5
        // turns up: a header byte of 0x65 gives 5, 0x41 gives 1. If no slice is found the value
        // stays 0, which is reported as well.
        for (size_t i = payload; i + 3 < pes.size() && !firstSlice; ++i) {
            if (h[i] == 0 && h[i + 1] == 0 && h[i + 2] == 1) {
                const int type = h[i + 3] & 0x1F;
                if (type == 1 || type == 5) {
                    firstSlice = type;
                }
            }
        }
        if (firstSlice != 5) {
            faults.push_back(where + "the picture is not an IDR picture");
        }
    }
    return faults;
}

}  // namespace tsmuxer_test
