#!/bin/sh
# Fuzzes the own tools' parsers (RAR headers, DTS frames, code-page names and text, the tools'
# command lines and numbers, the subtitle text steps) with clang's libFuzzer under the address
# and undefined-behaviour sanitizers. Run by hand:
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 60 s, every target)
#
# Needs clang (Debian: apt-get install clang). Builds into build-fuzz/ next to the sources.
# Every target starts from the inputs kept in tests/fuzz/regressions/<target>/ and grows a
# working corpus in build-fuzz/corpus/<target>/. A crash is written to build-fuzz/crashes/ and
# the run stops there; fix it, then copy the input (or its minimised form, libFuzzer's -minimize_crash=1)
# into tests/fuzz/regressions/<target>/ so that the normal test suite keeps running it.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"rar dts win_iconv command_line subtitle_text mkvmerge_json mediainfo_report"}

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2; exit 2; }

cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
for target in $targets; do
    cmake --build "$build" -j2 --target "fuzz_$target"
done

mkdir -p "$build/crashes"
status=0
for target in $targets; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target: $seconds s"
    # The /proc paths of the RAR and DTS targets need no files on disk; leaks are checked too.
    if ! "$build/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 \
        "$corpus" "$root/tests/fuzz/regressions/$target" 2>"$build/$target.log"; then
        echo "fuzz.sh: $target found a fault; see $build/$target.log and $build/crashes/" >&2
        status=1
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb|cov:" "$build/$target.log" | tail -3
done
exit $status
