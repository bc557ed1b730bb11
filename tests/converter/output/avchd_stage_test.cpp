/*
 * Runs FixAvchdTree over small made-up disc trees and checks the files it leaves, its status texts
 * and its warnings. TreeFixture writes a tool folder and a film tree, inputs() points the stage at
 * both, and Fix() runs it and gathers the status texts in call order. The tests then read the tree
 * back from disk and compare it with the fixture's own bytes. Streams differ in length and
 * filling, so a wrong copy or a stale packet count shows up.
 */
#include "converter/output/avchd_stage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "converter/output/number_base.h"
#include "mpls_fixture.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// n packets of 192 bytes, each a 4-byte arrival time stamp and a TS packet, marked with tag.
std::string M2ts(int packets, char tag) {
    std::string bytes;
    for (int i = 0; i < packets; ++i) {
        std::string packet(192, tag);
        // Byte 4, right after the stamp, holds the TS sync byte. The LPCM test expects it to
        // survive the marking of the first packet.
        packet[4] = 0x47;
        bytes += packet;
    }
    return bytes;
}

// The packet count at byte 56 starts at zero, so any other count in a later check must have been
// written by the stage.
std::string Clpi() {
    return "HDMV0200" + std::string(120, '\0');
}

// A tool folder with the prepared movie object and lead-in clips, and a muxer's tree of
// `clips` clips with one play item each and a mark on the first.
struct TreeFixture {
    // Must stay the first member: tools and root are initialised from it, and members are
    // initialised in the order they are declared.
    TempDir dir;
    std::string tools = dir.file("tools");
    std::string root = dir.file("film");

    // Clip names are four zeros and the number, so they have the five characters of a play item's
    // clip name for 1 to 9 clips. Without marks the playlist is one that patchmpls refuses.
    explicit TreeFixture(int clips, bool marks = true) {
        fs::create_directories(tools);
        WriteFile(tools + "/subfix.bdmv", "MOBJ0200 with the text track on");
        // The two lead-ins differ in filling ('H' or 'h') and in length (5 or 4 packets), so both
        // the copied bytes and the corrected count tell which one was taken.
        WriteFile(tools + "/1080p.m2ts", M2ts(5, 'H'));
        WriteFile(tools + "/1080p.clpi", Clpi());
        WriteFile(tools + "/720p.m2ts", M2ts(4, 'h'));
        WriteFile(tools + "/720p.clpi", Clpi());
        for (const char* sub :
             {"STREAM", "CLIPINF", "PLAYLIST", "BACKUP/CLIPINF", "BACKUP/PLAYLIST"}) {
            fs::create_directories(root + "/BDMV/" + sub);
        }
        fs::create_directories(root + "/CERTIFICATE/BACKUP");
        std::vector<test::FixtureItem> items;
        for (int i = 1; i <= clips; ++i) {
            const std::string clip = "0000" + std::to_string(i);
            items.push_back({clip, 90000, 900000});
            // Clip 1 gets 10 packets, clip 2 gets 20 and clip 3 gets 30, so a count taken from
            // another clip's stream would not match.
            WriteFile(root + "/BDMV/STREAM/" + clip + ".m2ts", M2ts(10 * i, 'F'));
            WriteFile(root + "/BDMV/CLIPINF/" + clip + ".clpi", Clpi());
            WriteFile(root + "/BDMV/BACKUP/CLIPINF/" + clip + ".clpi", Clpi());
        }
        playlist = test::BuildPlaylist(items, marks ? std::vector<test::FixtureMark>{{0, 90000}}
                                                    : std::vector<test::FixtureMark>{});
        for (const char* place :
             {"/BDMV/PLAYLIST/00000.mpls", "/BDMV/BACKUP/PLAYLIST/00000.mpls"}) {
            WriteFile(root + place, playlist);
        }
        for (const char* place : {"/BDMV/MovieObject.bdmv", "/BDMV/BACKUP/MovieObject.bdmv"}) {
            WriteFile(root + place, "MOBJ0200 from the muxer");
        }
        WriteFile(root + "/BDMV/index.bdmv", "INDX0200");
        WriteFile(root + "/BDMV/BACKUP/index.bdmv", "INDX0200");
    }

    AvchdInputs inputs(int width, int height) const {
        AvchdInputs in;
        in.brpath = root;
        in.appdir = tools;
        // Stands for copied video; the table test turns it off for its re-encoded cases. The text
        // track, LPCM and USB settings stay as AvchdInputs has them.
        in.nompeg2 = true;
        in.vwidth = width;
        in.vheight = height;
        return in;
    }

    std::string playlist;
};

uint32_t Packets(const std::string& clpi) {
    return test::Be32(clpi, 56);
}

struct StageRun {
    AvchdResult result;
    std::vector<std::string> statuses;
};

StageRun Fix(const AvchdInputs& in) {
    StageRun run;
    run.result = FixAvchdTree(in, [&run](const std::string& s) { run.statuses.push_back(s); });
    return run;
}

TEST(AvchdStage, LeadInClipOnlyForCopiedFramesOfOtherSizes) {
    const struct {
        int width;
        int height;
        bool reencoded;
        std::string leadin;   // "" for none
        std::string tagfrom;  // the lead-in data file it must be a copy of
    } cases[] = {
        {1920, 1080, false, "", ""},
        {1280, 720, false, "", ""},
        {1920, 800, false, "00002", "1080p"},
        {1280, 544, false, "00002", "720p"},
        {1440, 1080, false, "00002", "1080p"},
        {1440, 1080, true, "", ""},  // re-encoded: padded to 1920x1080 already
        {720, 576, true, "", ""},
    };
    for (const auto& c : cases) {
        // The tree has one clip, 00001, so a lead-in takes the next number, 00002.
        TreeFixture s(1);
        AvchdInputs in = s.inputs(c.width, c.height);
        in.nompeg2 = !c.reencoded;
        const StageRun run = Fix(in);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        // The message after << is evaluated only when the expectation fails, and then warnings has
        // at least one entry to read.
        EXPECT_TRUE(run.result.warnings.empty()) << what << ": " << run.result.warnings[0];
        EXPECT_EQ(run.result.leadin, c.leadin) << what;
        const std::string playlist = ReadFile(s.root + "/BDMV/PLAYLIST/00000.mpls");
        EXPECT_EQ(ReadFile(s.root + "/BDMV/BACKUP/PLAYLIST/00000.mpls"), playlist) << what;
        if (c.leadin.empty()) {
            EXPECT_EQ(run.statuses, (std::vector<std::string>{"Fix CLPI"})) << what;
            EXPECT_EQ(playlist, s.playlist) << what;
            EXPECT_FALSE(fs::exists(s.root + "/BDMV/STREAM/00002.m2ts")) << what;
            continue;
        }
        EXPECT_EQ(run.statuses, (std::vector<std::string>{"Patching", "Fix CLPI"})) << what;
        const test::ReadPlaylist pl = test::ParsePlaylist(playlist);
        ASSERT_TRUE(pl.ok) << pl.error;
        ASSERT_EQ(pl.items.size(), 2u) << what;
        EXPECT_EQ(pl.items[0].clip, c.leadin);
        // The 80 bytes are the new play item, 2 for its length and 64 of body, plus one 14-byte
        // mark.
        EXPECT_EQ(playlist.size(), s.playlist.size() + 80);
        EXPECT_EQ(ReadFile(s.root + "/BDMV/STREAM/" + c.leadin + ".m2ts"),
                  ReadFile(s.tools + "/" + c.tagfrom + ".m2ts"))
            << what;
        // The lead-in's clip info is corrected like every other one, backup included.
        const std::string info = ReadFile(s.root + "/BDMV/CLIPINF/" + c.leadin + ".clpi");
        // The tool folder's clip info has a count of zero, so 4 or 5 must come from the copied
        // stream: 5 packets are 960 bytes, and 960 / 192 = 5.
        EXPECT_EQ(Packets(info), c.tagfrom == "720p" ? 4u : 5u) << what;
        EXPECT_EQ(ReadFile(s.root + "/BDMV/BACKUP/CLIPINF/" + c.leadin + ".clpi"), info);
    }
}

TEST(AvchdStage, UsbJobOfThreeClipsWithTextTrackAndLpcm) {
    TreeFixture s(3);
    AvchdInputs in = s.inputs(1920, 800);
    in.usb = true;
    in.texttrack = true;
    in.lpcm = true;
    const StageRun run = Fix(in);
    EXPECT_TRUE(run.result.warnings.empty());
    EXPECT_EQ(run.result.leadin, "00004");
    // The renaming comes after the two patches, so from here on the files are looked up under
    // their short names.
    EXPECT_EQ(run.statuses,
              (std::vector<std::string>{"Patching", "Fix CLPI", "AVCHD Disc to USB"}));

    const std::string bdmv = s.root + "/BDMV";
    EXPECT_EQ(ReadFile(bdmv + "/MOVIEOBJ.BDM"), "MOBJ0200 with the text track on");
    EXPECT_EQ(ReadFile(bdmv + "/BACKUP/MOVIEOBJ.BDM"), "MOBJ0200 with the text track on");
    EXPECT_EQ(ReadFile(bdmv + "/INDEX.BDM"), "INDX0200");
    const test::ReadPlaylist pl = test::ParsePlaylist(ReadFile(bdmv + "/PLAYLIST/00000.MPL"));
    ASSERT_TRUE(pl.ok) << pl.error;
    ASSERT_EQ(pl.items.size(), 4u);
    EXPECT_EQ(pl.items[0].clip, "00004");
    EXPECT_EQ(ReadFile(bdmv + "/BACKUP/PLAYLIST/00000.MPL"),
              ReadFile(bdmv + "/PLAYLIST/00000.MPL"));
    for (const std::string clip : {"00001", "00002", "00003", "00004"}) {
        const std::string stream = ReadFile(bdmv + "/STREAM/" + clip + ".MTS");
        ASSERT_FALSE(stream.empty()) << clip;
        // Every clip, the lead-in's included, is marked for LPCM audio in its first packet.
        EXPECT_EQ(stream[4], 0x47) << clip;
        // The fixture fills packets with 'F' (0x46) or 'H' (0x48), so neither value can be left
        // over from it. Byte 8 is the first after the 4-byte stamp and the 4-byte TS header.
        EXPECT_EQ(BytesToHex(stream.substr(8, 4)), "0000B011") << clip;
        EXPECT_EQ(BytesToHex(stream.substr(68, 4)), "FFFFFFFF") << clip;
        const std::string info = ReadFile(bdmv + "/CLIPINF/" + clip + ".CPI");
        EXPECT_EQ(Packets(info), stream.size() / 192) << clip;
        EXPECT_EQ(ReadFile(bdmv + "/BACKUP/CLIPINF/" + clip + ".CPI"), info) << clip;
    }
    EXPECT_FALSE(fs::exists(bdmv + "/STREAM/00001.m2ts"));
    EXPECT_TRUE(fs::is_directory(s.root + "/CERTIFICATE/BACKUP"));
}

TEST(AvchdStage, WithoutTextTrackTheMuxersMovieObjectStays) {
    TreeFixture s(1);
    const StageRun run = Fix(s.inputs(1920, 1080));
    EXPECT_EQ(ReadFile(s.root + "/BDMV/MovieObject.bdmv"), "MOBJ0200 from the muxer");
    EXPECT_EQ(ReadFile(s.root + "/BDMV/BACKUP/MovieObject.bdmv"), "MOBJ0200 from the muxer");
    // Without LPCM audio the clips are not marked.
    EXPECT_EQ(ReadFile(s.root + "/BDMV/STREAM/00001.m2ts"), M2ts(10, 'F'));
}

// Whatever keeps the lead-in out leaves the tree as the muxer made it, with a warning.
TEST(AvchdStage, LeadInThatCannotGoInLeavesNoTraceButAWarning) {
    const struct {
        const char* name;
        bool marks;
        const char* missing;  // tool-folder file taken away
    } cases[] = {
        {"playlist without marks", false, nullptr},
        {"no lead-in clip in the tool folder", true, "1080p.m2ts"},
        {"no lead-in clip info in the tool folder", true, "1080p.clpi"},
    };
    for (const auto& c : cases) {
        TreeFixture s(1, c.marks);
        if (c.missing != nullptr) {
            fs::remove(s.tools + "/" + c.missing);
        }
        // Copied 1920x800 video would take the 1080p lead-in if nothing stood in its way. In the
        // first case both of its files are at hand and it is the playlist that refuses, so neither
        // file may be left in the film's tree.
        const StageRun run = Fix(s.inputs(1920, 800));
        EXPECT_FALSE(run.result.warnings.empty()) << c.name;
        EXPECT_EQ(run.result.leadin, "") << c.name;
        EXPECT_EQ(ReadFile(s.root + "/BDMV/PLAYLIST/00000.mpls"), s.playlist) << c.name;
        EXPECT_EQ(ReadFile(s.root + "/BDMV/BACKUP/PLAYLIST/00000.mpls"), s.playlist) << c.name;
        for (const char* gone : {"/BDMV/STREAM/00002.m2ts", "/BDMV/CLIPINF/00002.clpi",
                                 "/BDMV/BACKUP/CLIPINF/00002.clpi"}) {
            EXPECT_FALSE(fs::exists(s.root + gone)) << c.name << gone;
        }
        // The other fix-ups still run.
        EXPECT_EQ(Packets(ReadFile(s.root + "/BDMV/CLIPINF/00001.clpi")), 10u) << c.name;
    }
}

TEST(AvchdStage, MissingMovieObjectForTheTextTrackIsAWarning) {
    TreeFixture s(1);
    fs::remove(s.tools + "/subfix.bdmv");
    AvchdInputs in = s.inputs(1920, 1080);
    in.texttrack = true;
    const StageRun run = Fix(in);
    // Exactly one: a 1920x1080 film takes no lead-in, so the absent movie object is the sole
    // reason for a warning.
    ASSERT_EQ(run.result.warnings.size(), 1u);
    EXPECT_EQ(ReadFile(s.root + "/BDMV/MovieObject.bdmv"), "MOBJ0200 from the muxer");
}

}  // namespace
}  // namespace korvane
