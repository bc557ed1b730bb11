// make_benchmark_rar ARCHIVE SIZE [NAME]: writes a single stored RAR 4 archive with one member
// of SIZE bytes (default name "Film.mkv") for benchmarks/unrar_vs_bsdtar.sh. The member is made
// on the fly, so its size is not bounded by memory.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixture_member.h"
#include "rar_bytes.h"

namespace {

constexpr size_t kChunk = size_t(1) << 20;

// Chunk `index` of the member: a fixed pseudo-random block with the index written over its
// start, so that no two chunks are alike.
void FillChunk(std::string& chunk, const std::string& base, uint64_t index) {
    chunk = base;
    for (int i = 0; i < 8; ++i) {
        chunk[size_t(i)] = char(index >> (8 * i));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_benchmark_rar ARCHIVE SIZE [NAME]\n");
        return 2;
    }
    const uint64_t size = std::strtoull(argv[2], nullptr, 10);
    const std::string name = argc == 4 ? argv[3] : "Film.mkv";

    std::string base(kChunk, '\0');
    uint32_t state = 12345;
    for (char& c : base) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    std::string chunk;
    uint32_t crc = 0;
    for (uint64_t done = 0, index = 0; done < size; done += kChunk, ++index) {
        FillChunk(chunk, base, index);
        crc = korvane::test::rar::Crc32(
            std::string_view(chunk).substr(0, size_t(std::min<uint64_t>(kChunk, size - done))),
            crc);
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const korvane::test::Rar4Frame frame = korvane::test::StoredRar4Frame(name, size, crc);
    bool ok = std::fwrite(frame.head.data(), 1, frame.head.size(), out) == frame.head.size();
    for (uint64_t done = 0, index = 0; ok && done < size; done += kChunk, ++index) {
        FillChunk(chunk, base, index);
        const size_t n = size_t(std::min<uint64_t>(kChunk, size - done));
        ok = std::fwrite(chunk.data(), 1, n, out) == n;
    }
    ok = ok && std::fwrite(frame.tail.data(), 1, frame.tail.size(), out) == frame.tail.size();
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
