#!/usr/bin/env bash
# A whole job against the multiplexer alone: `korvane --batch` converts a 2 GiB MKV (H.264 +
# AC3, nothing to re-encode) and tsmuxer muxes the same file from the same description; both
# write to the same disk from a warm cache. Prints both wall times and their ratio. Not a test:
# run it by hand.
#
#   benchmarks/batch_vs_tsmuxer.sh [BUILD_DIR] [WORK_DIR]
#
# A WORK_DIR on a tmpfs (such as /dev/shm/kb, 5 GiB free) takes the disk's write-back noise out
# of the figures.
#
# Target: the whole job at most 1.15 times the multiplexer's time.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
work=${2:-/tmp/korvane-batch-bench}
korvane=$build/bin/korvane
tsmuxer=$build/bin/tools/tsmuxer
[ -x "$korvane" ] && [ -x "$tsmuxer" ] || { echo "build korvane first ($build)" >&2; exit 1; }
mkdir -p "$work/out" "$work/temp" "$work/config"
source_mkv=$work/film.mkv

"$(dirname "$0")/make_2gib_mkv.sh" "$source_mkv" "$work/bench.meta"
cat "$source_mkv" > /dev/null  # warm the cache once

# seconds COMMAND...: wall time with the written data synced, dirty pages of earlier runs first.
seconds() {
    local start end
    sync
    start=$(date +%s.%N)
    "$@" > "$work/last.log" 2>&1
    sync
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

best_job=999999 best_mux=999999
job() {
    rm -f "$work/out/film.mpg"
    local t
    t=$(seconds env XDG_CONFIG_HOME="$work/config" "$korvane" --batch --dest "$work/out" \
        --temp "$work/temp" "$source_mkv")
    grep -q "film.mkv: Completed" "$work/last.log" || { cat "$work/last.log"; exit 1; }
    best_job=$(echo "if ($t < $best_job) $t else $best_job" | bc -l)
    rm -f "$work/out/film.mpg"
}
mux() {
    rm -f "$work/mux.ts"
    local t
    t=$(seconds "$tsmuxer" "$work/bench.meta" "$work/mux.ts")
    best_mux=$(echo "if ($t < $best_mux) $t else $best_mux" | bc -l)
    rm -f "$work/mux.ts"
}
# Three rounds in alternating order; each keeps its best time.
for round in 1 2 3; do
    if [ $((round % 2)) = 1 ]; then job; mux; else mux; job; fi
done

printf 'korvane --batch: %6.2f s (best of 3)\n' "$best_job"
printf 'tsmuxer alone:   %6.2f s (best of 3)\n' "$best_mux"
printf 'ratio job/mux:   %6.3f (target <= 1.15)\n' "$(echo "$best_job / $best_mux" | bc -l)"
