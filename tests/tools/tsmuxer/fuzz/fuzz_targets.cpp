/*
 * Feeds raw bytes to one of three parsers, picked by name in RunTarget, for both the libFuzzer
 * entry point and the corpus test. The description parser takes the bytes as a string, while the
 * Matroska and WAV readers get them through a temp file. A MuxError counts as a proper refusal for
 * descriptions and WAV files and is swallowed; other exceptions reach the caller.
 */
#include "fuzz/fuzz_targets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "es/es_lpcm.h"
#include "input/reader_mkv_tracks.h"
#include "mux_description.h"
#include "mux_error.h"

namespace tsmuxer_fuzz {

namespace {

// The readers take paths: the bytes go into a private temp file, removed afterwards.
class TempFile {
  public:
    TempFile(const uint8_t* data, size_t size) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/tsmuxer-fuzz.XXXXXX";
        // mkstemp overwrites the X's in place, so path_ then holds the real name.
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) {
            std::abort();
        }
        // write may take fewer bytes than asked, so the loop goes on from `done`; an empty input
        // leaves an empty file.
        for (size_t done = 0; done < size;) {
            const ssize_t put = ::write(fd, data + done, size - done);
            if (put <= 0) {
                std::abort();
            }
            done += size_t(put);
        }
        ::close(fd);
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

void FuzzDescription(const uint8_t* data, size_t size) {
    try {
        const auto description =
            tsmuxer::ParseMuxDescription(std::string(reinterpret_cast<const char*>(data), size));
        // What the run does with the values next: a shifted start must stay representable.
        int64_t earliest = 0;
        for (const auto& stream : description.streams) {
            earliest = std::min(earliest, stream.timeshift);
        }
        // A shift of -3600 ticks gives 90000 + 3600 = 93600. The volatile keeps the subtraction
        // from being optimized away, so UBSan can see an overflow.
        volatile int64_t start = description.options.startTime.value_or(90000) - earliest;
        (void)start;
    } catch (const tsmuxer::MuxError&) {
    }
}

void FuzzMkvTracks(const uint8_t* data, size_t size) {
    TempFile file(data, size);
    volatile size_t n = tsmuxer::ReadMkvTracks(file.path()).size();
    (void)n;
}

void FuzzWav(const uint8_t* data, size_t size) {
    TempFile file(data, size);
    try {
        tsmuxer::LpcmTrack track(file.path());
        tsmuxer::EsFrame frame;
        // Eight frames at most bound the time spent per input.
        for (int i = 0; i < 8 && track.next(frame); ++i) {
        }
    } catch (const tsmuxer::MuxError&) {
    }
}

bool RunTarget(const std::string& name, const uint8_t* data, size_t size) {
    if (name == "description") {
        FuzzDescription(data, size);
    } else if (name == "mkv_tracks") {
        FuzzMkvTracks(data, size);
    } else if (name == "wav") {
        FuzzWav(data, size);
    } else {
        // False means no target ran; a refused input still returns true.
        return false;
    }
    return true;
}

}  // namespace tsmuxer_fuzz
