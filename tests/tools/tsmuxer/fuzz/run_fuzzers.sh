#!/bin/sh
# Fuzzes the muxer's own parsers (mux description, Matroska Tracks reader, WAV reader) with
# libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer. Run by hand:
#   tests/tools/tsmuxer/fuzz/run_fuzzers.sh [SECONDS_PER_TARGET] [BUILD_DIR]
# It configures a separate clang build (default build-fuzz-tsmuxer), starts every fuzzer from the
# corpus, and leaves any crashing input as crash-* in the build dir's fuzz-findings folder:
# add such an input to the corpus (tests/tools/tsmuxer/fuzz/corpus/TARGET/) once it is fixed,
# so that the normal tests replay it.
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../../.." && pwd)
build=${2:-$source_dir/build-fuzz-tsmuxer}
CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANE_TSMUXER_FUZZ=ON > /dev/null
cmake --build "$build" -j2 --target tsmuxer_fuzz_description tsmuxer_fuzz_mkv_tracks tsmuxer_fuzz_wav
findings=$build/fuzz-findings
mkdir -p "$findings"
status=0
for target in description mkv_tracks wav; do
    work=$(mktemp -d)
    cp "$here/corpus/$target/"* "$work/"
    echo "== $target: $seconds s"
    if ! (cd "$findings" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
          "$build/tests/tsmuxer_fuzz_$target" -max_total_time="$seconds" -max_len=65536 "$work"); then
        status=1
    fi
    rm -rf "$work"
done
exit $status
