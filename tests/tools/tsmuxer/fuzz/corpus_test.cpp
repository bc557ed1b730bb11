// Replays the fuzzing corpus (seeds and every input that once found a fault) through the
// parsers in the normal test run: each must be refused with a MuxError or accepted, nothing
// else. The fuzzers themselves run by hand (run_fuzzers.sh) under ASan and UBSan.

#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fuzz_targets.h"
#include "mux_description.h"
#include "mux_error.h"
#include "test_support.h"

namespace tsmuxer_fuzz {
namespace {

TEST(FuzzCorpusTest, EveryInputIsAcceptedOrRefusedCleanly) {
    const std::filesystem::path corpus = TSMUXER_FUZZ_CORPUS;
    size_t inputs = 0;
    for (const char* target : {"description", "mkv_tracks", "wav"}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus / target)) {
            const std::string bytes = korvane::test::ReadFile(entry.path().string());
            EXPECT_NO_THROW(
                RunTarget(target, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
                << entry.path();
            ++inputs;
        }
    }
    EXPECT_GE(inputs, 9u) << "the corpus is missing";
}

// The fault that started the fuzzing: a shift of INT64_MIN milliseconds overflowed the 90 kHz
// count and the mux went on with a wrapped time.
TEST(FuzzCorpusTest, ExtremeTimeshiftIsRefused) {
    for (const char* shift : {"-9223372036854775808ms", "9223372036854775807ms", "-99999999999s"}) {
        const std::string text = "MUXOPT\nA_AC3, \"a.ac3\", timeshift=" + std::string(shift) + "\n";
        EXPECT_THROW(tsmuxer::ParseMuxDescription(text), tsmuxer::MuxError) << shift;
    }
}

}  // namespace
}  // namespace tsmuxer_fuzz
