// The mux path's own Matroska block reader against libavformat's demuxer and parser, packet by
// packet, on files made by ffmpeg and mkvmerge in the shapes found in the wild: laced audio
// (Xiph, EBML, fixed size), BlockGroups, DTS, H.264 whose random-access pictures are recovery
// points rather than IDR pictures, and files the own reader must leave to libavformat.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input/mkv_block_reader.h"
#include "input/reader_lavf.h"
#include "media.h"

namespace {

using korvane::test::Ffmpeg;
using korvane::test::RunResult;
using korvane::test::TempDir;
using tsmuxer::LavfSource;
using tsmuxer::PacketPtr;

struct Packet {
    std::vector<uint8_t> data;
    int64_t pts = 0;
    bool key = false;
};

// Every packet of every H.264, AC3 and DTS stream of the file, stream by stream, as the mux path
// reads them.
std::vector<std::vector<Packet>> ReadAll(const std::string& path, bool own, bool* ownUsed) {
    LavfSource source(path);
    source.preferOwnReader(own);
    std::vector<int> streams;
    for (unsigned i = 0; i < source.context()->nb_streams; ++i) {
        const AVCodecID codec = source.context()->streams[i]->codecpar->codec_id;
        if (codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_AC3 || codec == AV_CODEC_ID_DTS) {
            source.want(int(i));
            streams.push_back(int(i));
        }
    }
    std::vector<std::vector<Packet>> all(streams.size());
    for (size_t s = 0; s < streams.size(); ++s) {
        while (PacketPtr packet = source.next(streams[s])) {
            all[s].push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size),
                              packet->pts, (packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
    }
    *ownUsed = source.ownReaderUsed();
    return all;
}

void RunOk(const std::vector<std::string>& command) {
    const RunResult result = korvane::test::Run(command);
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

struct ReaderCase {
    const char* name;
    // ffmpeg arguments after the lavfi inputs (video input 0, 5.1 sine input 1).
    std::vector<std::string> encode;
    // mkvmerge options for a remux of the encode ({} keeps ffmpeg's file).
    std::vector<std::string> remux;
    bool ownReads;  // false: the file is left to libavformat
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class OwnReaderCase : public testing::TestWithParam<ReaderCase> {};

TEST_P(OwnReaderCase, GivesLibavformatsPacketsOrLeavesTheFileToIt) {
    const ReaderCase& c = GetParam();
    TempDir dir;
    const std::string encoded = dir.path() + "/encoded.mkv";
    std::vector<std::string> ffmpeg = {
        "-f",   "lavfi",  "-i",       "testsrc2=size=320x240:rate=24000/1001",
        "-f",   "lavfi",  "-i",       "sine=frequency=440:sample_rate=48000",
        "-t",   "4",      "-pix_fmt", "yuv420p",
        "-c:v", "libx264"};
    ffmpeg.insert(ffmpeg.end(), c.encode.begin(), c.encode.end());
    ffmpeg.push_back(encoded);
    ASSERT_TRUE(Ffmpeg(ffmpeg));
    std::string film = encoded;
    if (!c.remux.empty()) {
        film = dir.path() + "/remuxed.mkv";
        std::vector<std::string> mkvmerge = {"/usr/bin/mkvmerge", "-q", "-o", film};
        mkvmerge.insert(mkvmerge.end(), c.remux.begin(), c.remux.end());
        mkvmerge.push_back(encoded);
        ASSERT_NO_FATAL_FAILURE(RunOk(mkvmerge));
    }
    bool lavfUsedOwn = true, ownUsed = false;
    const auto expected = ReadAll(film, false, &lavfUsedOwn);
    const auto got = ReadAll(film, true, &ownUsed);
    EXPECT_FALSE(lavfUsedOwn);
    EXPECT_EQ(ownUsed, c.ownReads);
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_EQ(expected.size(), 2u) << "a video and an audio stream";
    int keys = 0;
    for (size_t s = 0; s < expected.size(); ++s) {
        ASSERT_GT(expected[s].size(), 10u);
        ASSERT_EQ(got[s].size(), expected[s].size()) << "stream " << s;
        for (size_t i = 0; i < expected[s].size(); ++i) {
            ASSERT_EQ(got[s][i].data, expected[s][i].data) << "stream " << s << " packet " << i;
            ASSERT_EQ(got[s][i].pts, expected[s][i].pts) << "stream " << s << " packet " << i;
            ASSERT_EQ(got[s][i].key, expected[s][i].key) << "stream " << s << " packet " << i;
            keys += s == 0 && got[s][i].key;
        }
    }
    EXPECT_GE(keys, 2) << "the film has random-access pictures after its first";
}

const std::vector<std::string> kAc3 = {"-g", "24", "-bf", "3", "-c:a", "ac3", "-ac", "2"};

INSTANTIATE_TEST_SUITE_P(
    Files, OwnReaderCase,
    testing::Values(
        ReaderCase{"FfmpegAc3", kAc3, {}, true},
        ReaderCase{
            "FfmpegDts51", {"-g", "24", "-c:a", "dca", "-strict", "-2", "-ac", "6"}, {}, true},
        // mkvmerge laces audio frames, eight to a block, by default.
        ReaderCase{"MkvmergeLaced", kAc3, {"--engage", "lacing_ebml"}, true},
        ReaderCase{"MkvmergeXiphLaced", kAc3, {"--engage", "lacing_xiph"}, true},
        ReaderCase{"MkvmergeFixedLacedDefault", kAc3, {"--disable-track-statistics-tags"}, true},
        ReaderCase{"MkvmergeBlockGroups", kAc3, {"--engage", "no_simpleblocks"}, true},
        // Random access at recovery points: open groups of pictures, and intra refresh with no
        // IDR picture after the first.
        ReaderCase{"OpenGop",
                   {"-g", "24", "-bf", "3", "-x264-params", "open-gop=1:scenecut=0", "-c:a", "ac3"},
                   {},
                   true},
        ReaderCase{"IntraRefresh",
                   {"-g", "24", "-bf", "0", "-x264-params", "intra-refresh=1", "-c:a", "ac3"},
                   {},
                   true},
        // zlib-compressed frames: libavformat's to read.
        ReaderCase{"ZlibAudio", kAc3, {"--compression", "1:zlib"}, false}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// A file cut short in the middle of a block: both readers stop at the last whole block.
TEST(OwnReader, AFileCutInsideABlockEndsWithTheLastWholeBlock) {
    TempDir dir;
    const std::string whole = tsmuxer_test::Media("h264_ac3.mkv");
    const std::string cut = dir.path() + "/cut.mkv";
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * 2 / 3);
    bool lavfUsedOwn = true, ownUsed = false;
    const auto expected = ReadAll(cut, false, &lavfUsedOwn);
    const auto got = ReadAll(cut, true, &ownUsed);
    EXPECT_TRUE(ownUsed);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t s = 0; s < expected.size(); ++s) {
        ASSERT_GT(expected[s].size(), 5u);
        ASSERT_EQ(got[s].size(), expected[s].size()) << "stream " << s;
        EXPECT_EQ(got[s].back().data, expected[s].back().data) << "stream " << s;
    }
}

// A stretch of damage in the middle of the file (a bad sector, a broken download): both readers
// skip to the next cluster and read on to the end.
TEST(OwnReader, ADamagedStretchIsSkippedToTheNextCluster) {
    TempDir dir;
    std::string bytes = korvane::test::ReadFile(tsmuxer_test::Media("h264_ac3.mkv"));
    const size_t middle = bytes.size() / 2;
    for (size_t i = 0; i < 4096; ++i) {
        bytes[middle + i] = char(i * 37 % 251);
    }
    const std::string film = dir.path() + "/damaged.mkv";
    korvane::test::WriteFile(film, bytes);
    bool lavfUsedOwn = true, ownUsed = false;
    const auto expected = ReadAll(film, false, &lavfUsedOwn);
    std::vector<std::vector<Packet>> got;
    ASSERT_NO_THROW(got = ReadAll(film, true, &ownUsed));
    EXPECT_TRUE(ownUsed);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t s = 0; s < expected.size(); ++s) {
        ASSERT_GT(expected[s].size(), 10u);
        // The same packets up to the damage, the same last packet, and at most the damaged
        // cluster's packets missing (a cluster of this film holds about a second).
        EXPECT_EQ(got[s].front().data, expected[s].front().data) << "stream " << s;
        EXPECT_EQ(got[s].back().data, expected[s].back().data) << "stream " << s;
        EXPECT_EQ(got[s].back().pts, expected[s].back().pts) << "stream " << s;
        EXPECT_GT(got[s].size(), expected[s].size() * 3 / 4) << "stream " << s;
    }
}

// Bytes changed at random all over the clusters: the own reader never fails, never hangs and
// reads on to the end of the file, whatever it meets.
TEST(OwnReader, RandomDamageIsReadThroughToTheEnd) {
    TempDir dir;
    const std::string original = korvane::test::ReadFile(tsmuxer_test::Media("h264_ac3.mkv"));
    const std::string film = dir.path() + "/damaged.mkv";
    uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    bool ownUsed = false;
    const int64_t lastPts =
        ReadAll(tsmuxer_test::Media("h264_ac3.mkv"), true, &ownUsed)[0].back().pts;
    int read = 0, reachedTheEnd = 0;
    for (int round = 0; round < 60; ++round) {
        std::string bytes = original;
        // Past the headers (the first few KiB), so that both readers take the file.
        for (int i = 0; i < 40; ++i) {
            const size_t at = 8192 + random() % (bytes.size() - 8192);
            bytes[at] = char(random());
        }
        korvane::test::WriteFile(film, bytes);
        std::vector<std::vector<Packet>> got;
        ASSERT_NO_THROW(got = ReadAll(film, true, &ownUsed)) << "round " << round;
        if (!ownUsed) {
            continue;
        }
        ASSERT_EQ(got.size(), 2u) << "round " << round;
        EXPECT_GT(got[0].size(), 5u) << "round " << round;
        reachedTheEnd += !got[0].empty() && got[0].back().pts == lastPts;
        ++read;
    }
    // The last picture is found again after the damage before it, unless the damage hit the
    // last cluster's own header or that picture: most rounds read on to it.
    EXPECT_GT(read, 40);
    EXPECT_GT(reachedTheEnd, read * 3 / 4);
}

// An EBML element's ID or size at `at`: its length, 0 when it is not one.
size_t Vint(const std::vector<uint8_t>& file, size_t at, uint64_t& value, bool keepMarker) {
    if (at >= file.size() || file[at] == 0) {
        return 0;
    }
    size_t length = 1;
    while (!(file[at] & (0x80 >> (length - 1)))) {
        ++length;
    }
    value = keepMarker ? file[at] : file[at] & (0xFF >> length);
    for (size_t i = 1; i < length; ++i) {
        value = value << 8 | file[at + i];
    }
    return length;
}

// Sets the key flag of every SimpleBlock of track 1 (the video) in a file as ffmpeg writes it
// (sized segment and clusters); the sizes stay, so the file stays whole. Returns the blocks
// changed.
int MarkEveryVideoBlockKey(std::vector<uint8_t>& file) {
    int changed = 0;
    size_t at = 0;
    const size_t end = file.size();
    while (at < end) {
        uint64_t id = 0, size = 0;
        const size_t idLength = Vint(file, at, id, true);
        const size_t sizeLength = idLength ? Vint(file, at + idLength, size, false) : 0;
        if (!sizeLength) {
            break;
        }
        const size_t data = at + idLength + sizeLength;
        if (id == 0x18538067 || id == 0x1F43B675) {  // Segment, Cluster: step inside
            at = data;
            continue;
        }
        if (id == 0xA3 && file[data] == 0x81) {  // SimpleBlock of track 1
            file[data + 3] |= 0x80;
            ++changed;
        }
        at = data + size;
    }
    return changed;
}

// A muxer that marks every video block a key frame does not make every picture a place to start
// decoding: the key flags still come from the pictures, as libavformat's parser gives them.
TEST(OwnReader, KeyPicturesComeFromThePicturesNotTheBlockFlags) {
    TempDir dir;
    const std::string film = dir.path() + "/marked.mkv";
    const std::string original = korvane::test::ReadFile(tsmuxer_test::Media("h264_ac3.mkv"));
    std::vector<uint8_t> bytes(original.begin(), original.end());
    ASSERT_GT(MarkEveryVideoBlockKey(bytes), 50);
    korvane::test::WriteFile(film, std::string(bytes.begin(), bytes.end()));
    bool lavfUsedOwn = true, ownUsed = false;
    const auto expected = ReadAll(film, false, &lavfUsedOwn);
    const auto got = ReadAll(film, true, &ownUsed);
    EXPECT_TRUE(ownUsed);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].size(), expected[0].size());
    int keys = 0;
    for (size_t i = 0; i < expected[0].size(); ++i) {
        ASSERT_EQ(got[0][i].key, expected[0][i].key) << "packet " << i;
        keys += got[0][i].key;
    }
    EXPECT_GE(keys, 2);
    EXPECT_LT(keys, int(expected[0].size()) / 4);
}

// An EBML size written in exactly `length` bytes.
void PutSize(std::vector<uint8_t>& out, uint64_t size, size_t length) {
    ASSERT_LT(size, (uint64_t(1) << (7 * length)) - 1);
    out.push_back(uint8_t((0x80 >> (length - 1)) | (size >> (8 * (length - 1)))));
    for (size_t i = length - 1; i-- > 0;) {
        out.push_back(uint8_t(size >> (8 * i)));
    }
}

// Header stripping (ContentCompAlgo 3) for track 1, the video, written into a file as mkvmerge
// lays it out: the track entry grows, the Void element after the Tracks shrinks by as much, so
// that nothing after it moves. The stripped bytes are a whole access unit delimiter NAL unit
// (length-prefixed), so that every frame stays valid H.264 with it put back.
std::vector<uint8_t> WithHeaderStripping(const std::vector<uint8_t>& file) {
    const std::vector<uint8_t> encodings = {0x6D, 0x80, 0x93, 0x62, 0x40, 0x90, 0x50, 0x34,
                                            0x8D, 0x42, 0x54, 0x81, 0x03, 0x42, 0x55, 0x86,
                                            0x00, 0x00, 0x00, 0x02, 0x09, 0xF0};
    struct Element {
        size_t at = 0, idLength = 0, sizeLength = 0;
        uint64_t id = 0, size = 0;
        size_t data() const { return at + idLength + sizeLength; }
        size_t end() const { return data() + size_t(size); }
    };
    auto element = [&](size_t at) {
        Element e;
        e.at = at;
        e.idLength = Vint(file, at, e.id, true);
        e.sizeLength = Vint(file, at + e.idLength, e.size, false);
        return e;
    };
    const Element header = element(0);
    const Element segment = element(header.end());
    Element tracks;
    for (size_t at = segment.data(); at < file.size();) {
        const Element e = element(at);
        if (e.id == 0x1654AE6B) {
            tracks = e;
            break;
        }
        at = e.end();
    }
    const Element gap = element(tracks.end());
    if (tracks.id == 0 || gap.id != 0xEC || gap.size < encodings.size()) {
        ADD_FAILURE() << "no Tracks followed by a Void element";
        return {};
    }
    std::vector<uint8_t> out(file.begin(), file.begin() + long(tracks.at + tracks.idLength));
    PutSize(out, tracks.size + encodings.size(), tracks.sizeLength);
    for (size_t at = tracks.data(); at < tracks.end();) {
        const Element entry = element(at);
        bool video = false;
        for (size_t c = entry.data(); c < entry.end();) {
            const Element child = element(c);
            video = video || (child.id == 0xD7 && file[child.data()] == 1);
            c = child.end();
        }
        if (video) {
            out.insert(out.end(), file.begin() + long(entry.at),
                       file.begin() + long(entry.at + entry.idLength));
            PutSize(out, entry.size + encodings.size(), entry.sizeLength);
            out.insert(out.end(), file.begin() + long(entry.data()),
                       file.begin() + long(entry.end()));
            out.insert(out.end(), encodings.begin(), encodings.end());
        } else {
            out.insert(out.end(), file.begin() + long(entry.at), file.begin() + long(entry.end()));
        }
        at = entry.end();
    }
    out.push_back(0xEC);
    PutSize(out, gap.size - encodings.size(), gap.sizeLength);
    out.insert(out.end(), file.begin() + long(gap.data() + encodings.size()), file.end());
    EXPECT_EQ(out.size(), file.size());
    return out;
}

// A header-stripped track is read by the own reader, with the stripped bytes put back in front
// of every frame as libavformat puts them.
TEST(OwnReader, HeaderStrippedFramesGetTheirBytesBack) {
    TempDir dir;
    const std::string remuxed = dir.path() + "/remuxed.mkv";
    ASSERT_NO_FATAL_FAILURE(
        RunOk({"/usr/bin/mkvmerge", "-q", "-o", remuxed, tsmuxer_test::Media("h264_ac3.mkv")}));
    const std::string original = korvane::test::ReadFile(remuxed);
    const std::vector<uint8_t> stripped =
        WithHeaderStripping(std::vector<uint8_t>(original.begin(), original.end()));
    ASSERT_FALSE(stripped.empty());
    const std::string film = dir.path() + "/stripped.mkv";
    korvane::test::WriteFile(film, std::string(stripped.begin(), stripped.end()));
    bool lavfUsedOwn = true, ownUsed = false;
    const auto expected = ReadAll(film, false, &lavfUsedOwn);
    const auto got = ReadAll(film, true, &ownUsed);
    EXPECT_TRUE(ownUsed);
    ASSERT_EQ(got.size(), 2u);
    int keys = 0;
    for (size_t s = 0; s < 2; ++s) {
        ASSERT_GT(expected[s].size(), 10u);
        ASSERT_EQ(got[s].size(), expected[s].size()) << "stream " << s;
        for (size_t i = 0; i < expected[s].size(); ++i) {
            ASSERT_EQ(got[s][i].data, expected[s][i].data) << "stream " << s << " packet " << i;
            ASSERT_EQ(got[s][i].pts, expected[s][i].pts) << "stream " << s << " packet " << i;
            ASSERT_EQ(got[s][i].key, expected[s][i].key) << "stream " << s << " packet " << i;
            keys += s == 0 && got[s][i].key;
        }
    }
    EXPECT_GE(keys, 2);
    // Every picture begins with the delimiter put back.
    const std::vector<uint8_t> delimiter = {0x00, 0x00, 0x00, 0x02, 0x09, 0xF0};
    for (const auto& packet : got[0]) {
        ASSERT_TRUE(std::equal(delimiter.begin(), delimiter.end(), packet.data.begin()));
    }
}

// The key-picture rule on hand-made access units: length-prefixed and with start codes.
TEST(OwnReader, H264KeyPicturesAreIdrOrARecoveryPointBeforeTheFirstSlice) {
    const std::vector<uint8_t> idr = {0x65, 0x88, 0x84};
    const std::vector<uint8_t> slice = {0x41, 0x9A, 0x02};
    // SEI: payload type 6, size 1, recovery_frame_cnt ue(v) = 0 ("1" bit) then flags, stop bit.
    const std::vector<uint8_t> recovery = {0x06, 0x06, 0x01, 0x84, 0x80};
    // SEI: user data unregistered (type 5) of 1 byte, no recovery point.
    const std::vector<uint8_t> userData = {0x06, 0x05, 0x01, 0x00, 0x80};
    auto prefixed = [](std::initializer_list<std::vector<uint8_t>> nals) {
        std::vector<uint8_t> out;
        for (const auto& nal : nals) {
            out.insert(out.end(), {0, 0, 0, uint8_t(nal.size())});
            out.insert(out.end(), nal.begin(), nal.end());
        }
        return out;
    };
    auto annexB = [](std::initializer_list<std::vector<uint8_t>> nals) {
        std::vector<uint8_t> out;
        for (const auto& nal : nals) {
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), nal.begin(), nal.end());
        }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> unit;
        int lengthSize;
        bool key;
    } cases[] = {
        {"IDR", prefixed({idr}), 4, true},
        {"P slice", prefixed({slice}), 4, false},
        {"recovery point then slice", prefixed({recovery, slice}), 4, true},
        {"other SEI then slice", prefixed({userData, slice}), 4, false},
        {"recovery point after the first slice", prefixed({slice, recovery, slice}), 4, false},
        {"IDR after a slice", prefixed({slice, idr}), 4, false},
        {"start codes, IDR", annexB({idr}), 0, true},
        {"start codes, recovery point", annexB({userData, recovery, slice}), 0, true},
        {"length past the end", {0, 0, 0, 9, 0x65, 0x88}, 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tsmuxer::H264AccessUnitIsKey(c.unit.data(), c.unit.size(), c.lengthSize), c.key)
            << c.what;
    }
}

}  // namespace
