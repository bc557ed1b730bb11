/*
 * Builds the bytes of small playlists and clip-info files in memory and reads a playlist back with
 * strict checks. The builders append sections to a string and fill in the header's addresses once
 * the sections' places are known. ParsePlaylist follows those addresses and compares the lengths
 * with what they cover, so a patch that moves bytes but forgets a length or an address gets a
 * message saying what disagrees. Numbers are big-endian throughout.
 */
#include "mpls_fixture.h"

namespace korvane::test {

namespace {

void Add16(std::string& b, uint32_t v) {
    b += static_cast<char>(v >> 8 & 0xFF);
    b += static_cast<char>(v & 0xFF);
}

void Add32(std::string& b, uint32_t v) {
    Add16(b, v >> 16);
    Add16(b, v & 0xFFFF);
}

void Set32(std::string& b, size_t at, uint32_t v) {
    std::string four;
    Add32(four, v);
    b.replace(at, 4, four);
}

uint32_t Be16(const std::string& b, size_t at) {
    // Without the casts a byte such as 0x90 could be negative as a char and spoil the upper bits.
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at]) << 8 |
                                 static_cast<unsigned char>(b[at + 1]));
}

// The body is 64 bytes plus 16 for each audio stream, so one stream gives 80. The 2-byte length in
// front does not count itself, so that item takes up 82.
std::string Item(const FixtureItem& item) {
    std::string stn;
    Add16(stn, 0);  // reserved
    stn += static_cast<char>(1);
    stn += static_cast<char>(item.audio);
    stn += std::string(5, '\0');  // PG, IG, secondary audio and video, PiP PG
    stn += std::string(5, '\0');  // reserved
    // Video on 0x1011: H.264 1080p 23.976; audio from 0x1100: AC3, 5.1 48 kHz, "eng".
    stn += std::string("\x09\x01\x10\x11\0\0\0\0\0\0\x05\x1B\x61\0\0\0", 16);
    for (int a = 0; a < item.audio; ++a) {
        stn += std::string("\x09\x01\x11", 3) + static_cast<char>(a) + std::string(6, '\0');
        // The language code is a literal of its own because a hex escape runs on over hex digits:
        // in one literal, \x61 would swallow the e.
        stn += std::string("\x05\x81\x61", 3) + "eng";
    }
    std::string body = item.clip + "M2TS";
    Add16(body, 0x0001);  // connection_condition 1
    body += '\0';         // ref_to_STC_id
    Add32(body, item.in);
    Add32(body, item.out);
    body += std::string(8, '\0');  // UO mask
    body += std::string(4, '\0');  // random access, still mode and time
    Add16(body, static_cast<uint32_t>(stn.size()));
    body += stn;
    std::string b;
    Add16(b, static_cast<uint32_t>(body.size()));
    return b + body;
}

}  // namespace

uint32_t Be32(const std::string& b, size_t at) {
    return Be16(b, at) << 16 | Be16(b, at + 2);
}

std::string BuildPlaylist(const std::vector<FixtureItem>& items,
                          const std::vector<FixtureMark>& marks, bool extension) {
    std::string b = "MPLS0100";
    b += std::string(32, '\0');  // addresses, set below, and reserved
    Add32(b, 14);                // AppInfoPlayList
    // The explicit length matters: the text begins with a zero byte, and a plain C string would
    // end there.
    b += std::string("\0\x01\0\0", 4);
    b += std::string(10, '\0');
    std::string list;
    Add16(list, 0);
    Add16(list, static_cast<uint32_t>(items.size()));
    Add16(list, 0);  // sub-paths
    for (const FixtureItem& item : items) {
        list += Item(item);
    }
    // The address is that of the list's length field, so it is taken before that field is added.
    // With this header it is 58: 8 + 32 + 4 + 14.
    Set32(b, 8, static_cast<uint32_t>(b.size()));
    Add32(b, static_cast<uint32_t>(list.size()));
    b += list;
    Set32(b, 12, static_cast<uint32_t>(b.size()));
    // The length covers 2 bytes of mark count and 14 for each mark, so one mark gives 16.
    Add32(b, static_cast<uint32_t>(2 + 14 * marks.size()));
    Add16(b, static_cast<uint32_t>(marks.size()));
    for (const FixtureMark& mark : marks) {
        b += '\0';
        b += '\x01';
        Add16(b, mark.item);
        Add32(b, mark.time);
        Add16(b, 0xFFFF);
        Add32(b, 0);
    }
    if (extension) {
        Set32(b, 16, static_cast<uint32_t>(b.size()));
        b += "EXTDATA!";
    }
    return b;
}

std::string BuildClipInfo(uint32_t start, uint32_t end, uint32_t packets) {
    std::string b = "HDMV0200" + std::string(32, '\0');
    // Appends a length and a body and returns the address of the length. The padding to a multiple
    // of 4 is not counted in the length: a 22-byte body in a section at 220 ends at 246, and the
    // next section starts at 248.
    const auto section = [&b](const std::string& body) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        Add32(b, static_cast<uint32_t>(body.size()));
        b += body;
        while (b.size() % 4 != 0) {
            b += '\0';
        }
        return at;
    };
    // ClipInfo: stream type 1, application type 1 (movie), 6000000 B/s, the packet count,
    // 128 reserved bytes, TS_type_info_block.
    std::string info("\0\0\x01\x01\0\0\0\0", 8);
    Add32(info, 6000000);
    // Lands at byte 56 of the file, the field that fixclpi rewrites: 40 header bytes, 4 of section
    // length, then 12 of this body.
    Add32(info, packets);
    info += std::string(128, '\0');
    Add16(info, 30);
    info += "\x80HDMV" + std::string(25, '\0');
    section(info);
    // SequenceInfo: one ATC sequence with one STC sequence, PCR on 0x1001.
    std::string sequence("\0\x01\0\0\0\0\x01\0", 8);
    Add16(sequence, 0x1001);
    Add32(sequence, 0);
    Add32(sequence, start);
    Add32(sequence, end);
    const uint32_t sequenceAt = section(sequence);
    // ProgramInfo: one program, PMT 0x0100, one stream: H.264 1080p 23.976 16:9.
    std::string program("\0\x01\0\0\0\0\x01\0\x01\0", 10);
    Add16(program, 0x1011);
    program += std::string("\x15\x1B\x61\x30", 4) + std::string(18, '\0');
    const uint32_t programAt = section(program);
    const uint32_t cpiAt = section({});
    const uint32_t markAt = section({});
    Set32(b, 8, sequenceAt);
    Set32(b, 12, programAt);
    Set32(b, 16, cpiAt);
    Set32(b, 20, markAt);
    return b;
}

ReadPlaylist ParsePlaylist(const std::string& b) {
    ReadPlaylist pl;
    const auto fail = [&pl](const std::string& why) {
        pl.error = why;
        return pl;
    };
    if (b.size() < 68 || b.compare(0, 4, "MPLS") != 0) {
        return fail("no playlist header");
    }
    const uint32_t start = Be32(b, 8);
    const uint32_t marks = Be32(b, 12);
    const uint32_t extension = Be32(b, 16);
    if (start + 10 > b.size()) {
        return fail("play list address past the end");
    }
    const uint32_t listEnd = start + 4 + Be32(b, start);
    const uint32_t count = Be16(b, start + 6);
    size_t at = start + 10;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 22 > listEnd) {
            return fail("play item " + std::to_string(i) + " runs past the play list");
        }
        ReadItem item;
        item.length = Be16(b, at);
        item.clip = b.substr(at + 2, 5);
        item.in = Be32(b, at + 14);
        item.out = Be32(b, at + 18);
        // The STN table must end where the item's length says.
        const uint32_t stn = at + 34;
        // The STN length field is 34 bytes in. For an item at 68 with one audio stream, 102 + 2 +
        // 46 and 68 + 2 + 80 both give 150.
        if (stn + 2 + Be16(b, stn) != at + 2 + item.length) {
            return fail("play item " + std::to_string(i) + ": STN length disagrees");
        }
        pl.items.push_back(item);
        at += item.length + 2;
    }
    // Sub-paths are not read, so a list that holds their bytes after the items fails here too.
    if (at != listEnd) {
        return fail("play list length disagrees with its items");
    }
    if (marks != listEnd) {
        return fail("marks do not follow the play list");
    }
    const uint32_t markCount = Be16(b, marks + 4);
    const uint32_t markEnd = marks + 4 + Be32(b, marks);
    if (markEnd != marks + 6 + 14 * markCount || markEnd > b.size()) {
        return fail("mark length disagrees with the mark count");
    }
    for (uint32_t i = 0; i < markCount; ++i) {
        const size_t m = marks + 6 + 14 * i;
        pl.marks.push_back({static_cast<uint8_t>(b[m + 1]), static_cast<uint16_t>(Be16(b, m + 2)),
                            Be32(b, m + 4)});
    }
    // Address 0 stands for no extension data; then the marks have to end the file.
    if (extension != 0) {
        if (extension != markEnd) {
            return fail("extension data does not follow the marks");
        }
        pl.extension = b.substr(extension);
    } else if (markEnd != b.size()) {
        return fail("bytes after the marks");
    }
    // Set only after the checks have passed; a failed read returns the items found so far, with
    // the reason in error.
    pl.ok = true;
    return pl;
}

}  // namespace korvane::test
