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
mkdir -p "$work"
source_mkv=$work/source.mkv

"$(dirname "$0")/make_2gib_mkv.sh" "$source_mkv" "$work/bench.meta"
# The same streams for the tree, with the options the converter's AVCHD outputs use.
sed "1s/\$/--auto-chapters=5 --blu-ray --split-size=$split /; 1s/  */ /g" "$work/bench.meta" \
    > "$work/tree.meta"

# Both runs read the source from the page cache: warm it once.
cat "$source_mkv" > /dev/null

# run NAME COMMAND...: wall seconds (written data synced to disk included) into $wall, peak RSS
# (KiB) into $rss. Dirty pages of an earlier step are flushed first, so no run pays for another.
run() {
    local name=$1
    shift
    local start end
    sync
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/$name.time" "$@" > "$work/$name.log" 2>&1
    sync
    end=$(date +%s.%N)
    wall=$(echo "$end - $start" | bc -l)
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
}

# Two rounds in alternating order; each kind keeps its best time.
ts_wall=999999 bd_wall=999999 ts_rss=0 bd_rss=0 clips=0
for round in 1 2; do
    for kind in ts tree; do
        if [ "$round" = 2 ]; then
            kind=$([ "$kind" = ts ] && echo tree || echo ts)
        fi
        rm -rf "$work/out.m2ts" "$work/tree"
        if [ "$kind" = ts ]; then
            run ts "$tsmuxer" "$work/bench.meta" "$work/out.m2ts"
            ts_size=$(stat -c %s "$work/out.m2ts")
            ts_wall=$(echo "if ($wall < $ts_wall) $wall else $ts_wall" | bc -l)
            ts_rss=$((rss > ts_rss ? rss : ts_rss))
        else
            run tree "$tsmuxer" "$work/tree.meta" "$work/tree"
            bd_size=$(du -sb "$work/tree" | cut -f1)
            clips=$(ls "$work/tree/BDMV/STREAM" | wc -l)
            bd_wall=$(echo "if ($wall < $bd_wall) $wall else $bd_wall" | bc -l)
            bd_rss=$((rss > bd_rss ? rss : bd_rss))
        fi
        rm -rf "$work/out.m2ts" "$work/tree"
    done
done

printf 'source:   %s (%s bytes)\n' "$source_mkv" "$(stat -c %s "$source_mkv")"
printf 'TS file:  %6.2f s wall, peak RSS %6.1f MiB, output %s bytes (.m2ts)\n' "$ts_wall" \
    "$(echo "$ts_rss / 1024" | bc -l)" "$ts_size"
printf 'tree:     %6.2f s wall, peak RSS %6.1f MiB, output %s bytes in %s clips\n' "$bd_wall" \
    "$(echo "$bd_rss / 1024" | bc -l)" "$bd_size" "$clips"
printf 'ratio tree/TS wall time: %.3f (goal <= 1.05)\n' "$(echo "$bd_wall / $ts_wall" | bc -l)"
