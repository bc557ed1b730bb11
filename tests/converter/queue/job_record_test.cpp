/*
 * Checks the texts that pass between the settings, their stored form and the queue's rows, and
 * also how RAR volumes are named. Settings keep list choices as positions. FileJobColumns and
 * DirectoryJobColumns turn those into the words, codes and sizes a row carries, while
 * JobSettingsFromStore makes settings out of stored text.
 */
#include "converter/queue/job_record.h"

#include <gtest/gtest.h>

#include <map>

#include "converter/queue/language_list.h"
#include "converter/queue/source_names.h"

namespace korvane {
namespace {

TEST(LanguageList, HoldsEveryEntryWithItsCodeAndEnglishAtPosition109) {
    EXPECT_EQ(kLanguageEntries[kEnglishPosition], "English (ENG)");
    EXPECT_EQ(kLanguageEntries.front(), "Abkhazian (ABK)");
    EXPECT_EQ(kLanguageEntries.back(), "Zuni (ZUN)");
    // The codes the iso-codes data no longer carries still have names.
    for (std::string_view code : {"SCR", "SCC", "MOL", "QTZ"}) {
        bool found = false;
        for (std::string_view entry : kLanguageEntries) {
            if (LanguageCodeOf(entry) == code) {
                found = true;
                // The ending " (SCR)" is six characters long, so a longer entry has a name in
                // front of it.
                EXPECT_GT(entry.size(), 6u) << entry;
            }
        }
        EXPECT_TRUE(found) << code;
    }
    for (std::string_view entry : kLanguageEntries) {
        const std::string code = LanguageCodeOf(entry);
        // An entry shorter than six characters would make the subtraction wrap around and substr
        // throw. "Zuni (ZUN)" yields " (ZUN)", which must agree with the code found.
        EXPECT_EQ(entry.substr(entry.size() - 6), " (" + code + ")") << entry;
        for (char c : code) {
            EXPECT_TRUE(c >= 'A' && c <= 'Z') << entry;
        }
    }
}

JobSettings Sample() {
    JobSettings s;
    s.audlang = kEnglishPosition;
    // The subtitle list has None at 0, so a language sits one place later there than in audlang:
    // German is 136 in audlang and 137 here.
    s.sublang = 1 + 136;  // German in the subtitle list
    s.splitsize = 2;      // DVD-5
    s.transcode = 1;
    s.newfileext = 2;
    s.vcodec = 3;
    s.outputtype = 2;
    s.usepcm = true;
    s.subalways = true;
    s.largesubs = true;
    s.nodtsinpcm = true;
    s.tempdir = "/var/tmp/work";
    s.destdir = "/media/out";
    return s;
}

// File mode leaves both ignore columns and the source folder empty, and the last argument ends up
// in colDeleteAfter. splitsize 2 is written as the size it selects, 4590207, not as the position,
// and nodtsinpcm appears as "1" in colTranscodeDts.
TEST(JobRecord, FileModeRowCarriesTheWholeSnapshot) {
    const JobColumns c = FileJobColumns("/films/Big Film.mkv", Sample(), true);
    const std::map<int, std::string> expected = {
        {colFileName, "Big Film.mkv"},
        {colFullPath, "/films/Big Film.mkv"},
        {colDestDir, "/media/out"},
        {colTranscode, "Always"},
        {colSubtitles, "GER"},
        {colLanguage, "ENG"},
        {colSplit, "4590207"},
        {colStatus, "Queued"},
        {colMode, "File"},
        {colIgnoreSample, ""},
        {colIgnoreConverted, ""},
        {colDeleteAfter, "1"},
        {colTempDir, "/var/tmp/work"},
        {colOutputExt, "m2ts"},
        {colSourceDir, ""},
        {colUsePcm, "1"},
        {colUse448, "0"},
        {colAlwaysEncodeSubs, "1"},
        {colSubsFromFile, "0"},
        {colOverscan, "0"},
        {colTranscodeCodec, "x264 High Bitrate"},
        {colLargeSubs, "1"},
        {colRepairAc3, "0"},
        {colOutputType, "2"},
        {colOldFileFormat, "0"},
        {colTranscodeDts, "1"},
    };
    // Checked before the loop, because a column with no entry in the map would otherwise go
    // untested.
    ASSERT_EQ(expected.size(), size_t(kJobColumns));
    for (const auto& [column, text] : expected) {
        EXPECT_EQ(c[static_cast<size_t>(column)], text) << "column " << column;
    }
}

// The two flags land in different columns: true gives "1" in colIgnoreConverted, false gives "0"
// in colDeleteAfter. colSourceDir holds the folder passed last, /top, not the file's own folder
// /top/sub.
TEST(JobRecord, DirectoryModeRowNamesTheScanAndKeepsColumnNineEmpty) {
    const JobColumns c = DirectoryJobColumns("/top/sub/a.ts", Sample(), true, false, "/top");
    EXPECT_EQ(c[colFileName], "a.ts");
    EXPECT_EQ(c[colMode], "Directory");
    EXPECT_EQ(c[colIgnoreSample], "");
    EXPECT_EQ(c[colIgnoreConverted], "1");
    EXPECT_EQ(c[colDeleteAfter], "0");
    EXPECT_EQ(c[colSourceDir], "/top");
}

TEST(JobRecord, ListTextsTravelAsTheColumnsExpect) {
    struct Case {
        int vcodec, splitsize, sublang;
        const char *codec, *split, *subtitles;
    };
    // Both ends of the subtitle list are covered: 1 is the first language, ABK, and 452 the last,
    // ZUN.
    const Case cases[] = {
        {0, 0, 0, "MPEG-2", "0", "None"},
        {1, 1, 1, "XviD", "4194303", "ABK"},
        {2, 5, 1 + kEnglishPosition, "x264", "976562", "ENG"},
        {3, 7, 452, "x264 High Bitrate", "3906248", "ZUN"},
    };
    for (const Case& k : cases) {
        JobSettings s;
        s.vcodec = k.vcodec;
        s.splitsize = k.splitsize;
        s.sublang = k.sublang;
        const JobColumns c = FileJobColumns("/a.mkv", s, false);
        EXPECT_EQ(c[colTranscodeCodec], k.codec);
        EXPECT_EQ(c[colSplit], k.split);
        EXPECT_EQ(c[colSubtitles], k.subtitles);
        EXPECT_EQ(sublangcode(s), k.subtitles);
    }
}

TEST(JobRecord, StoredTextsBecomePositionsOrFallBackToTheDefault) {
    struct Case {
        const char* text;
        int entries, fallback, expected;
    };
    // A position must lie between 0 and entries - 1, so "3" of 3 falls back. Halves round to the
    // even neighbour: 1.5 and 2.5 both give 2. Spaces around the number are accepted but trailing
    // letters are not: "7x" gives the fallback 0, although 7 would fit in 8 entries.
    const Case cases[] = {
        {"109", 452, 109, 109}, {"0", 3, 0, 0},  {" 2 ", 3, 0, 2}, {"1.5", 8, 0, 2},
        {"2.5", 8, 0, 2},       {"3", 3, 0, 0},  {"-1", 3, 1, 1},  {"abc", 452, 109, 109},
        {"", 6, 0, 0},          {"7x", 8, 0, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(StoredListPosition(k.text, k.entries, k.fallback), k.expected) << k.text;
    }
    EXPECT_TRUE(StoredBox("1", false));
    EXPECT_FALSE(StoredBox("0", true));
    EXPECT_TRUE(StoredBox("2", true));
    EXPECT_FALSE(StoredBox("yes", false));
}

TEST(JobRecord, SettingsFromTheStoreFeedTheSameColumns) {
    const std::map<std::string, std::string, std::less<>> stored = {
        {"audlang", "136"}, {"sublang", "110"}, {"vcodec", "1"},   {"use448", "1"},
        {"repairac3", "1"}, {"tempdir", "/t"},  {"destdir", "/d"}, {"splitsize", "99"},
    };
    // A key missing from the map is read as empty text, which stands for a setting that was not
    // stored. The map's std::less<> lets find take the string_view without building a string.
    const JobSettings s = JobSettingsFromStore([&](std::string_view key) {
        const auto it = stored.find(key);
        return it == stored.end() ? std::string() : it->second;
    });
    const JobColumns c = FileJobColumns("/x.rar", s, false);
    EXPECT_EQ(c[colLanguage], "GER");
    EXPECT_EQ(c[colSubtitles], "ENG");
    EXPECT_EQ(c[colTranscodeCodec], "XviD");
    EXPECT_EQ(c[colUse448], "1");
    EXPECT_EQ(c[colRepairAc3], "1");
    EXPECT_EQ(c[colSplit], "0");  // 99 names no entry: the default
    EXPECT_EQ(c[colTempDir], "/t");
    EXPECT_EQ(c[colDestDir], "/d");
}

TEST(JobRecord, QueuedRowsKeepTheirSnapshot) {
    JobQueue queue;
    JobSettings s = Sample();
    const std::string key = *doaddfile(queue, "/a.mkv", s, false);
    // The row was filled when doaddfile ran, so changing s from here on must not show in it.
    s.transcode = 2;
    s.destdir = "/elsewhere";
    EXPECT_EQ(queue.column(key, colTranscode), "Always");
    EXPECT_EQ(queue.column(key, colDestDir), "/media/out");
    EXPECT_EQ(*doaddfile(queue, "/b.mkv", s, false), "key1");
}

TEST(SourceNames, LaterVolumesAndTheirFirstVolume) {
    struct Case {
        const char* path;
        bool later;
        const char* first;
    };
    // The number keeps its width when it is turned into the first one: 07 gives 01 and 013 gives
    // 001. For a later volume the ending is rebuilt as lower case .rar whatever the path had, and
    // "party" counts as one even without a digit. The other paths come back unchanged.
    const Case cases[] = {
        {"/v/show.part2.rar", true, "/v/show.part1.rar"},
        {"/v/show.part1.rar", false, "/v/show.part1.rar"},
        {"/v/show.PART07.RAR", true, "/v/show.part01.rar"},
        {"/v/show.part01.rar", false, "/v/show.part01.rar"},
        {"/v/show.part013.rar", true, "/v/show.part001.rar"},
        {"/v/show.part001.rar", false, "/v/show.part001.rar"},
        {"/v/x.part2.mkv", true, "/v/x.part1.rar"},
        {"/v/x.party.mkv", true, "/v/x.part1.rar"},
        {"/v/film.mkv", false, "/v/film.mkv"},
        {"/v/show.rar", false, "/v/show.rar"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(IsLaterRarVolume(k.path), k.later) << k.path;
        EXPECT_EQ(FirstRarVolume(k.path), k.first) << k.path;
    }
}

}  // namespace
}  // namespace korvane
