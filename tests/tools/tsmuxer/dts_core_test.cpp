// DTS-HD (Master Audio, High Resolution) goes out as its DTS core: the extension substream that
// follows every core frame is left out, the core frames pass unchanged.

#include <gtest/gtest.h>

#include "media.h"
#include "test_support.h"

namespace tsmuxer_test {
namespace {

using korvane::test::ReadFile;
using korvane::test::WriteFile;

const std::string kCoreSync("\x7F\xFE\x80\x01", 4);
const std::string kSubstreamSync("\x64\x58\x20\x25", 4);

// An extension substream of 64 bytes: the sync word, 8 user bits, index 0, the short header
// form with a header of 16 bytes and a substream of 64, then nothing but zeros.
std::string Substream() {
    std::string block = kSubstreamSync;
    // 00000000 | 00 0 00001111 0000000000111111 (header size and size, each less one) | padding
    block += std::string("\x00\x01\xE0\x07\xE0", 5);
    block.resize(64, '\0');
    return block;
}

// The core frames of a 16-bit big-endian DTS stream, each followed by a substream.
std::string WithSubstreams(const std::string& core) {
    std::string out;
    size_t pos = 0;
    while (pos + 10 <= core.size() && core.compare(pos, 4, kCoreSync) == 0) {
        uint64_t bits = 0;
        for (size_t i = 4; i < 10; ++i) {
            bits = bits << 8 | uint8_t(core[pos + i]);
        }
        const size_t size = size_t((bits >> 20) & 0x3FFF) + 1;  // FSIZE
        out += core.substr(pos, size) + Substream();
        pos += size;
    }
    EXPECT_EQ(pos, core.size());
    return out;
}

size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++n;
    }
    return n;
}

TEST(DtsCore, TheExtensionSubstreamIsLeftOutInEveryContainer) {
    korvane::test::TempDir dir;
    const std::string core = ReadFile(Media("audio.dts"));
    const std::string hd = dir.file("hd.dts");
    WriteFile(hd, WithSubstreams(core));
    ASSERT_GT(Count(ReadFile(hd), kSubstreamSync), 10u);
    // The same stream in an MKV, where every block holds a core frame and its substream.
    const std::string mkv = dir.file("hd.mkv");
    ASSERT_TRUE(korvane::test::Ffmpeg({"-i", Media("h264_ac3.mkv"), "-f", "dts", "-i", hd, "-map",
                                       "0:v", "-map", "1:a", "-c", "copy", mkv}));
    struct Case {
        std::string name, audioLine;
    };
    const Case cases[] = {{"raw", "A_DTS, " + Quoted(hd)},
                          {"mkv", "A_DTS, " + Quoted(mkv) + ", track=2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file(c.name + ".ts");
        const korvane::test::RunResult run = Mux(
            dir,
            {"V_MPEG4/ISO/AVC, " + Quoted(Media("h264_ac3.mkv")) + ", fps=23.976, contSPS, track=1",
             c.audioLine},
            out);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::string carried = dir.file(c.name + "-out.dts");
        ASSERT_TRUE(
            korvane::test::Ffmpeg({"-i", out, "-map", "0:a", "-c", "copy", "-f", "dts", carried}));
        // Every core frame, in order and unchanged, and nothing of the extension.
        EXPECT_EQ(Count(ReadFile(carried), kSubstreamSync), 0u);
        EXPECT_TRUE(ReadFile(carried) == core) << ReadFile(carried).size() << " " << core.size();
    }
}

}  // namespace
}  // namespace tsmuxer_test
