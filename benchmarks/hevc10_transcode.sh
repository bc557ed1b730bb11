#!/bin/sh
# A 10-bit HEVC film through the whole job against the plain ffmpeg command that does the same
# decode, 8-bit 4:2:0 conversion and libx264 encode at the same bit rate, run alternately.
#
# Usage: benchmarks/hevc10_transcode.sh [BUILD_DIR] [SECONDS] [RUNS]
# Defaults: build next to this folder, a 10 s 1080p source, 3 runs of each. Prints every run,
# the medians, their ratio (target: at most 1.05) and each side's peak memory (largest resident
# set of any one process, from GNU time).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
seconds=${2:-10}
runs=${3:-3}
korvane=$build/bin/korvane
[ -x "$korvane" ] || { echo "no korvane at $korvane; build it first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/hevc10-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/src" "$work/dest" "$work/temp" "$work/config"
export XDG_CONFIG_HOME="$work/config"

ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=24000/1001:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
    -c:v libx265 -preset fast -pix_fmt yuv420p10le -b:v 6M -x265-params log-level=error \
    -c:a ac3 -b:a 384k "$work/src/film.mkv"

now() { date +%s.%N; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

: >"$work/k.times"
: >"$work/f.times"
: >"$work/k.mem"
: >"$work/f.mem"
i=1
while [ "$i" -le "$runs" ]; do
    rm -rf "$work/dest/"* "$work/temp/"*
    start=$(now)
    /usr/bin/time -f %M -o "$work/k.m" "$korvane" --batch --temp "$work/temp" --dest "$work/dest" \
        --set vcodec=2 "$work/src/film.mkv" >/dev/null
    end=$(now)
    echo "$end - $start" | bc >>"$work/k.times"
    cat "$work/k.m" >>"$work/k.mem"

    start=$(now)
    /usr/bin/time -f %M -o "$work/f.m" ffmpeg -hide_banner -loglevel error -nostdin -y \
        -i "$work/src/film.mkv" -map 0:v:0 -vf format=yuv420p -c:v libx264 -preset veryfast \
        -b:v 6000k -level 4.1 -maxrate 40M -bufsize 40M "$work/plain.h264"
    end=$(now)
    echo "$end - $start" | bc >>"$work/f.times"
    cat "$work/f.m" >>"$work/f.mem"
    echo "run $i: korvane $(tail -n1 "$work/k.times") s, ffmpeg $(tail -n1 "$work/f.times") s"
    i=$((i + 1))
done

k=$(median <"$work/k.times")
f=$(median <"$work/f.times")
echo "median korvane: $k s"
echo "median ffmpeg:  $f s"
echo "ratio: $(echo "scale=3; $k / $f" | bc)"
echo "peak memory korvane (largest process): $(sort -n "$work/k.mem" | tail -n1) KiB"
echo "peak memory ffmpeg: $(sort -n "$work/f.mem" | tail -n1) KiB"
