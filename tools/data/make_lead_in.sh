#!/bin/sh
# Makes a lead-in clip of the tool folder: a second of black H.264 at 23.976 frames per second
# and the given size, muxed by the project's own multiplexer into a Blu-ray tree whose first
# picture is shown at 600 s (27000000 in 45 kHz units), so that the clip covers 27000000 to
# 27043168, the span the converter's playlist patch plays. Copies the clip and its clip info out
# of the tree as NAME.m2ts and NAME.clpi.
#   make_lead_in.sh FFMPEG TSMUXER WIDTHxHEIGHT OUTDIR NAME
set -eu
ffmpeg=$1 tsmuxer=$2 size=$3 outdir=$4 name=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-leadin.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 24 pictures (23 cover the span, one more so that its end is inside the clip); one IDR
# picture and P pictures, the level and frame rate of a Blu-ray/AVCHD film.
"$ffmpeg" -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "color=c=black:size=$size:rate=24000/1001" -frames:v 24 \
    -pix_fmt yuv420p -c:v libx264 -profile:v high -level 4.1 -bf 0 -g 24 \
    -x264-params "keyint=24:min-keyint=24:scenecut=0" "$work/black.mkv"

printf 'MUXOPT --no-pcr-on-video-pid --vbr --start-time=600s --blu-ray\r\n' > "$work/lead.meta"
printf 'V_MPEG4/ISO/AVC, "%s", fps=23.976, level=4.1, insertSEI, contSPS, track=1\r\n\r\n' \
    "$work/black.mkv" >> "$work/lead.meta"
"$tsmuxer" "$work/lead.meta" "$work/tree" > /dev/null

mkdir -p "$outdir"
cp "$work/tree/BDMV/STREAM/00001.m2ts" "$outdir/$name.m2ts.tmp"
cp "$work/tree/BDMV/CLIPINF/00001.clpi" "$outdir/$name.clpi.tmp"
mv "$outdir/$name.m2ts.tmp" "$outdir/$name.m2ts"
mv "$outdir/$name.clpi.tmp" "$outdir/$name.clpi"
