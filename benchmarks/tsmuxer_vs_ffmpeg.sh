#!/usr/bin/env bash
# Remux a 2 GiB MKV (H.264 + AC3) to a transport stream with the tool kit's tsmuxer and with
# `ffmpeg -c copy -f mpegts`, both writing to the same disk, and print the ratio of their wall
# times and tsmuxer's peak memory. Not a test: run it by hand.
#
#   benchmarks/tsmuxer_vs_ffmpeg.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to ./build, WORK_DIR (source, outputs) to /tmp/tsmuxer-bench. The source is
# made once: a 20 s 1080p x264 ultrafast encode at a high bit rate, looped with -c copy to 2 GiB.
# Targets: tsmuxer at least as fast as ffmpeg (ratio >= 1.0), peak memory under 64 MiB.
set -euo pipefail

build=${1:-build}
work=${2:-/tmp/tsmuxer-bench}
tsmuxer=$build/bin/tools/tsmuxer
[ -x "$tsmuxer" ] || { echo "no tsmuxer at $tsmuxer (build the tsmuxer target)" >&2; exit 1; }
mkdir -p "$work"
source_mkv=$work/source.mkv

"$(dirname "$0")/make_2gib_mkv.sh" "$source_mkv" "$work/bench.meta"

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

# Two rounds in alternating order; each tool keeps its best time.
ts_wall=999999 ff_wall=999999 ts_rss=0 ff_rss=0
for round in 1 2; do
    for tool in tsmuxer ffmpeg; do
        if [ "$round" = 2 ]; then
            tool=$([ "$tool" = tsmuxer ] && echo ffmpeg || echo tsmuxer)
        fi
        rm -f "$work/$tool.ts"
        if [ "$tool" = tsmuxer ]; then
            run tsmuxer "$tsmuxer" "$work/bench.meta" "$work/tsmuxer.ts"
            ts_size=$(stat -c %s "$work/tsmuxer.ts")
            ts_wall=$(echo "if ($wall < $ts_wall) $wall else $ts_wall" | bc -l)
            ts_rss=$((rss > ts_rss ? rss : ts_rss))
        else
            run ffmpeg ffmpeg -hide_banner -loglevel error -nostdin -y -i "$source_mkv" -map 0 \
                -c copy -f mpegts "$work/ffmpeg.ts"
            ff_size=$(stat -c %s "$work/ffmpeg.ts")
            ff_wall=$(echo "if ($wall < $ff_wall) $wall else $ff_wall" | bc -l)
            ff_rss=$((rss > ff_rss ? rss : ff_rss))
        fi
        rm -f "$work/$tool.ts"
    done
done

printf 'source:   %s (%s bytes)\n' "$source_mkv" "$(stat -c %s "$source_mkv")"
printf 'tsmuxer:  %6.2f s wall, peak RSS %6.1f MiB, output %s bytes\n' "$ts_wall" \
    "$(echo "$ts_rss / 1024" | bc -l)" "$ts_size"
printf 'ffmpeg:   %6.2f s wall, peak RSS %6.1f MiB, output %s bytes\n' "$ff_wall" \
    "$(echo "$ff_rss / 1024" | bc -l)" "$ff_size"
printf 'ratio ffmpeg/tsmuxer wall time: %.2f (>= 1.00 means tsmuxer is at least as fast)\n' \
    "$(echo "$ff_wall / $ts_wall" | bc -l)"
