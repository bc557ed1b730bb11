#!/usr/bin/env bash
# Makes the benchmarks' source once: a 2 GiB MKV of 1080p H.264 (a 20 s x264 ultrafast encode
# at a high bit rate, looped with -c copy) and stereo AC3, and the mux description that muxes it
# whole. Usage: make_2gib_mkv.sh MKV META; SIZE_MIB (default 2048) sets another size. A file
# already there of the asked size is kept.
set -euo pipefail
source_mkv=$1
meta=$2
bytes=$((${SIZE_MIB:-2048} << 20))
have=$(stat -c %s "$source_mkv" 2> /dev/null || echo 0)
# The loop stops at the first packet past the size: keep a file within 16 MiB of it.
if [ "$have" -lt $((bytes - (16 << 20))) ] || [ "$have" -gt $((bytes + (16 << 20))) ]; then
    echo "making the source $source_mkv ($((bytes >> 20)) MiB) ..."
    clip=$(dirname "$source_mkv")/clip.mkv
    ffmpeg -hide_banner -loglevel error -nostdin -y \
        -f lavfi -i testsrc2=size=1920x1080:rate=24000/1001 \
        -f lavfi -i sine=frequency=440:sample_rate=48000 -t 20 \
        -pix_fmt yuv420p -c:v libx264 -preset ultrafast -qp 12 -g 24 \
        -c:a ac3 -ac 2 -b:a 448k "$clip"
    ffmpeg -hide_banner -loglevel error -nostdin -y -stream_loop -1 -i "$clip" \
        -c copy -fs "$bytes" "$source_mkv"
    rm -f "$clip"
fi
printf 'MUXOPT --no-pcr-on-video-pid --new-audio-pes --vbr \r\nV_MPEG4/ISO/AVC, "%s", fps=23.976, level=4.1, insertSEI, contSPS, track=1\r\nA_AC3, "%s", track=2\r\n\r\n' \
    "$source_mkv" "$source_mkv" > "$meta"
