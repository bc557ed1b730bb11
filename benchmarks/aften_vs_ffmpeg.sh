#!/bin/sh
# Wall time of the tool kit's aften against ffmpeg's own AC3 encoding of the same PCM.
#
# Usage: benchmarks/aften_vs_ffmpeg.sh [BUILD_DIR] [MINUTES] [KBPS]
# Defaults: build-audio next to this folder, 10 minutes, 640 kbit/s (the converter's rate for
# 5.1). Encodes MINUTES of 5.1 PCM (48 kHz, 16-bit) with both, each from a file on disk into a
# file in the same temp folder, and prints both times and their ratio (target: at most 1.1).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-audio}
minutes=${2:-10}
kbps=${3:-640}
aften=$build/bin/tools/aften
[ -x "$aften" ] || { echo "no aften at $aften; build the target first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/aften-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

seconds=$((minutes * 60))
# Six different tones plus a little noise, so that the encoder has real work in every channel.
ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "sine=f=440:sample_rate=48000:d=$seconds" \
    -f lavfi -i "anoisesrc=c=pink:r=48000:a=0.05:d=$seconds" \
    -filter_complex "[0][1]amix=inputs=2,asplit=6[a][b][c][d][e][f];\
[b]asetrate=52800,aresample=48000[b2];[c]asetrate=57600,aresample=48000[c2];\
[d]lowpass=f=120[d2];[e]asetrate=43200,aresample=48000[e2];[f]asetrate=38400,aresample=48000[f2];\
[a][b2][c2][d2][e2][f2]join=inputs=6:channel_layout=5.1(side)" \
    -f s16le -c:a pcm_s16le "$work/in.pcm"

now() { date +%s.%N; }

# Best of RUNS wall times of a command, in seconds: the machine may be busy with other work.
RUNS=3
best() {
    best_time=""
    i=0
    while [ $i -lt $RUNS ]; do
        t0=$(now)
        "$@"
        t1=$(now)
        best_time=$(echo "$t0 $t1 ${best_time:-999999}" |
            awk '{ d = $2 - $1; print (d < $3 ? d : $3) }')
        i=$((i + 1))
    done
    echo "$best_time"
}

run_aften() { "$aften" -raw_ch 6 -b "$kbps" -v 0 -wmax 30 - "$work/aften.ac3" < "$work/in.pcm"; }
run_ffmpeg() {
    ffmpeg -hide_banner -loglevel error -nostdin -y -f s16le -ar 48000 -ac 6 -i "$work/in.pcm" \
        -c:a ac3 -b:a "${kbps}k" "$@" "$work/ffmpeg.ac3"
}

# Warm the page cache so that no run pays for the first read from disk.
cat "$work/in.pcm" > /dev/null

aften_time=$(best run_aften)
ffmpeg_time=$(best run_ffmpeg)
# aften -wmax 30 codes up to about 15.3 kHz; ffmpeg with the same cut-off does the same work.
ffmpeg_cut_time=$(best run_ffmpeg -cutoff 15282)

echo "$aften_time $ffmpeg_time $ffmpeg_cut_time $(stat -c %s "$work/aften.ac3")" |
    awk -v m="$minutes" -v k="$kbps" -v r="$RUNS" '{
        printf "%s min of 5.1 PCM at %s kbit/s, best of %s runs\n", m, k, r;
        printf "aften -wmax 30:          %6.2f s (%d bytes)\n", $1, $4;
        printf "ffmpeg -c:a ac3:         %6.2f s\n", $2;
        printf "ffmpeg, same bandwidth:  %6.2f s\n", $3;
        printf "ratio aften/ffmpeg:      %6.3f (target <= 1.1)\n", $1 / $2;
        printf "ratio, same bandwidth:   %6.3f\n", $1 / $3 }'
