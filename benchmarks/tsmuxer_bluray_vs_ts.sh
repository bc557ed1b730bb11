#!/usr/bin/env bash
# Mux a 2 GiB MKV (H.264 + AC3) with the tool kit's tsmuxer once into a transport-stream file
# and once into a Blu-ray tree (--blu-ray, split into clips as the USB output does), both writing
# to the same disk, and print the ratio of their wall times and the tree run's peak memory.
# Not a test: run it by hand.
#
#   benchmarks/tsmuxer_bluray_vs_ts.sh [BUILD_DIR] [WORK_DIR] [SPLIT]
#
# BUILD_DIR defaults to ./build, WORK_DIR (source, outputs) to /tmp/tsmuxer-bench, SPLIT (the
# tree's --split-size) to 700MiB so that the run cuts clips, as a 4 GB split does on a film.
# Targets: tree wall time at most 1.05 times the TS file's, peak memory under 64 MiB.
set -euo pipefail

build=${1:-build}
work=${2:-/tmp/tsmuxer-bench}
split=${3:-700MiB}
tsmuxer=$build/bin/tools/tsmuxer
[ -x "$tsmuxer" ] || { echo "no tsmuxer at $tsmuxer (build the tsmuxer target)" >&2; exit 1; }
runs=2
source "$(dirname "$0")/timing.sh"
mkdir -p "$work"
source_mkv=$work/source.mkv

"$(dirname "$0")/make_2gib_mkv.sh" "$source_mkv" "$work/bench.meta"
# The same streams for the tree, with the options the converter's AVCHD outputs use.
sed "1s/\$/--auto-chapters=5 --blu-ray --split-size=$split /; 1s/  */ /g" "$work/bench.meta" \
    > "$work/tree.meta"

# Both runs read the source from the page cache: warm it once.
cat "$source_mkv" > /dev/null
new_results

# Two rounds in alternating order (timing.sh); each kind keeps its best time until its output is
# on disk, and its peak memory.
run_one() {
    case $1 in
        ts) measure ts "$work/out.m2ts" "$tsmuxer" "$work/bench.meta" "$work/out.m2ts" ;;
        tree) measure tree "$work/tree" "$tsmuxer" "$work/tree.meta" "$work/tree" ;;
    esac
}
measured() {
    if [ "$1" = ts ]; then
        ts_size=$(stat -c %s "$2")
    else
        bd_size=$(du -sb "$2" | cut -f1)
        clips=$(ls "$2/BDMV/STREAM" | wc -l)
    fi
}
rounds ts tree
ts_wall=$(least ts 2) bd_wall=$(least tree 2)

printf 'source:   %s (%s bytes)\n' "$source_mkv" "$(stat -c %s "$source_mkv")"
printf 'TS file:  %6.2f s wall, peak RSS %6.1f MiB, output %s bytes (.m2ts)\n' "$ts_wall" \
    "$(echo "$(most ts 4) / 1024" | bc -l)" "$ts_size"
printf 'tree:     %6.2f s wall, peak RSS %6.1f MiB, output %s bytes in %s clips\n' "$bd_wall" \
    "$(echo "$(most tree 4) / 1024" | bc -l)" "$bd_size" "$clips"
printf 'ratio tree/TS wall time: %.3f (goal <= 1.05)\n' "$(echo "$bd_wall / $ts_wall" | bc -l)"
