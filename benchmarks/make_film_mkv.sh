#!/usr/bin/env bash
# Makes the benchmarks' film-like source once: 1080p H.264 as films are encoded (a key picture
# every 250 frames, three B-frames as a pyramid, four reference frames, about 30 Mbit/s on a
# noisy picture so the bit rate is real) with 5.1 AC3, a 30 s encode looped with -c copy up to
# the size asked for; and the mux description that muxes it whole.
#
#   make_film_mkv.sh MKV META [SIZE_MIB]     (SIZE_MIB defaults to 2048)
#
# A file already there of the asked size is kept.
set -euo pipefail
source_mkv=$1
meta=$2
size_mib=${3:-2048}
bytes=$((size_mib << 20))
have=$(stat -c %s "$source_mkv" 2> /dev/null || echo 0)
# The loop stops at the first packet past the size: keep a file within 16 MiB of it.
if [ "$have" -lt $((bytes - (16 << 20))) ] || [ "$have" -gt $((bytes + (16 << 20))) ]; then
    echo "making the film-like source $source_mkv ($size_mib MiB) ..."
    clip=$(dirname "$source_mkv")/film-clip.mkv
    ffmpeg -hide_banner -loglevel error -nostdin -y \
        -f lavfi -i testsrc2=size=1920x1080:rate=24000/1001 \
        -f lavfi -i "sine=frequency=440:sample_rate=48000,aformat=channel_layouts=5.1" -t 30 \
        -vf noise=alls=12:allf=t -pix_fmt yuv420p \
        -c:v libx264 -preset veryfast -b:v 30M -maxrate 40M -bufsize 30M \
        -g 250 -keyint_min 24 -bf 3 -refs 4 -x264-params b-pyramid=normal:level=4.1 \
        -c:a ac3 -b:a 640k "$clip"
    ffmpeg -hide_banner -loglevel error -nostdin -y -stream_loop -1 -i "$clip" \
        -c copy -fs "$bytes" "$source_mkv"
    rm -f "$clip"
fi
printf 'MUXOPT --no-pcr-on-video-pid --new-audio-pes --vbr \r\nV_MPEG4/ISO/AVC, "%s", fps=23.976, level=4.1, insertSEI, contSPS, track=1\r\nA_AC3, "%s", track=2\r\n\r\n' \
    "$source_mkv" "$source_mkv" > "$meta"
