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
runs=2
source "$(dirname "$0")/timing.sh"
mkdir -p "$work"
source_mkv=$work/source.mkv

"$(dirname "$0")/make_2gib_mkv.sh" "$source_mkv" "$work/bench.meta"

# Both runs read the source from the page cache: warm it once.
cat "$source_mkv" > /dev/null
new_results

# Two rounds in alternating order (timing.sh); each tool keeps its best time until its output is
# on disk, and its peak memory.
run_one() {
    case $1 in
        tsmuxer) measure tsmuxer "$work/tsmuxer.ts" "$tsmuxer" "$work/bench.meta" "$work/tsmuxer.ts" ;;
        ffmpeg)
            measure ffmpeg "$work/ffmpeg.ts" ffmpeg -hide_banner -loglevel error -nostdin -y \
                -i "$source_mkv" -map 0 -c copy -f mpegts "$work/ffmpeg.ts"
            ;;
    esac
}
measured() {
    if [ "$1" = tsmuxer ]; then ts_size=$(stat -c %s "$2"); else ff_size=$(stat -c %s "$2"); fi
}
rounds tsmuxer ffmpeg
ts_wall=$(least tsmuxer 2) ff_wall=$(least ffmpeg 2)

printf 'source:   %s (%s bytes)\n' "$source_mkv" "$(stat -c %s "$source_mkv")"
printf 'tsmuxer:  %6.2f s wall, peak RSS %6.1f MiB, output %s bytes\n' "$ts_wall" \
    "$(echo "$(most tsmuxer 4) / 1024" | bc -l)" "$ts_size"
printf 'ffmpeg:   %6.2f s wall, peak RSS %6.1f MiB, output %s bytes\n' "$ff_wall" \
    "$(echo "$(most ffmpeg 4) / 1024" | bc -l)" "$ff_size"
printf 'ratio ffmpeg/tsmuxer wall time: %.2f (>= 1.00 means tsmuxer is at least as fast)\n' \
    "$(echo "$ff_wall / $ts_wall" | bc -l)"
