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
runs=3
source "$(dirname "$0")/timing.sh"
mkdir -p "$work/out" "$work/temp" "$work/config"
source_mkv=$work/film.mkv

"$(dirname "$0")/make_2gib_mkv.sh" "$source_mkv" "$work/bench.meta"
cat "$source_mkv" > /dev/null  # warm the cache once
new_results

# Three rounds in alternating order (timing.sh); each keeps its best time until its output is
# on disk.
run_one() {
    case $1 in
        job)
            measure job "$work/out/film.mpg" env XDG_CONFIG_HOME="$work/config" "$korvane" --batch \
                --dest "$work/out" --temp "$work/temp" "$source_mkv"
            grep -q "film.mkv: Completed" "$work/job.log" || { cat "$work/job.log"; exit 1; }
            ;;
        mux) measure mux "$work/mux.ts" "$tsmuxer" "$work/bench.meta" "$work/mux.ts" ;;
    esac
}
rounds job mux
best_job=$(least job 2) best_mux=$(least mux 2)

printf 'korvane --batch: %6.2f s (best of 3)\n' "$best_job"
printf 'tsmuxer alone:   %6.2f s (best of 3)\n' "$best_mux"
printf 'ratio job/mux:   %6.3f (target <= 1.15)\n' "$(echo "$best_job / $best_mux" | bc -l)"
