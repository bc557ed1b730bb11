#!/usr/bin/env bash
# A 10-bit HEVC film through korvane's whole job (File output, x264) against the plain ffmpeg
# command that does the same decode, 8-bit 4:2:0 conversion and libx264 encode at the same bit
# rate, level and buffer, run in alternating order (timing.sh). Not a test: run it by hand.
#
#   benchmarks/hevc10_transcode.sh [BUILD_DIR] [SECONDS] [RUNS]
#
# Defaults: ./build, a 10 s 1080p source, 3 rounds. Prints the medians of the wall time (until
# the output is on disk) and of the CPU time, their ratios (target: at most 1.05), each side's
# peak memory (largest resident set of any one process) and the machine's load.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
runs=${3:-3}
korvane=$build/bin/korvane
[ -x "$korvane" ] || { echo "no korvane at $korvane; build it first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/hevc10-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
source "$(dirname "$0")/timing.sh"
mkdir -p "$work/src" "$work/dest" "$work/temp" "$work/config"
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/config"

ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=24000/1001:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
    -c:v libx265 -preset fast -pix_fmt yuv420p10le -b:v 6M -x265-params log-level=error \
    -c:a ac3 -b:a 384k "$work/src/film.mkv"
cat "$work/src/film.mkv" > /dev/null
new_results

# korvane's encoder settings (converter/output/video_command_lines.cpp), said to libx264.
x264_params="ref=1:bframes=16:b-pyramid=none:weightb=1:me=dia:subme=5:ipratio=1.1:pbratio=1.1"
x264_params="$x264_params:direct=auto:level=4.1:vbv-maxrate=40000:vbv-bufsize=40000"
run_one() {
    case $1 in
        korvane)
            measure korvane "$work/dest/film.mpg" "$korvane" --batch --temp "$work/temp" \
                --dest "$work/dest" --set vcodec=2 "$work/src/film.mkv"
            ;;
        ffmpeg)
            measure ffmpeg "$work/plain.h264" ffmpeg -hide_banner -loglevel error -nostdin -y \
                -i "$work/src/film.mkv" -map 0:v:0 -vf format=yuv420p -c:v libx264 \
                -b:v 6000k -x264-params "$x264_params" "$work/plain.h264"
            ;;
    esac
}
measured() {
    if [ "$1" = korvane ]; then
        grep -q "Completed" "$work/korvane.log" || { cat "$work/korvane.log" >&2; exit 1; }
    fi
}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rounds korvane ffmpeg
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

for name in korvane ffmpeg; do
    printf '%-8s wall %6.2f s (synced, median), cpu %6.2f s (median), peak RSS %6.1f MiB\n' \
        "$name" "$(median "$name" 2)" "$(median "$name" 3)" \
        "$(echo "$(most "$name" 4) / 1024" | bc -l)"
done
printf 'ratio korvane/ffmpeg: wall %.3f, cpu %.3f (target: at most 1.05)\n' \
    "$(echo "$(median korvane 2) / $(median ffmpeg 2)" | bc -l)" \
    "$(echo "$(median korvane 3) / $(median ffmpeg 3)" | bc -l)"
echo "load average before: $load_before, after: $load_after ($(nproc) cores)"
