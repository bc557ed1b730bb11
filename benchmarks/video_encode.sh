#!/usr/bin/env bash
# A job that re-encodes its video against the encoder alone: `korvane --batch` converts a 1080p
# H.264 film with 6 reference frames (too many for level 4.1) with the codec "x264", and the
# very mencoder command line that the job ran is then run by itself. For information, ffmpeg's
# libx264 with the closest settings encodes the same film. Runs alternate; each figure is the
# median of its runs. Not a test: run it by hand.
#
#   benchmarks/video_encode.sh [BUILD_DIR] [WORK_DIR] [SECONDS] [ROUNDS]
#
# SECONDS is the film's length (60 by default), ROUNDS the runs of each (3 by default).
# Target: the whole job at most 1.05 times the encoder's own time.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
work=${2:-/tmp/korvane-video-bench}
length=${3:-60}
rounds=${4:-3}
korvane=$build/bin/korvane
tools=$build/bin/tools
[ -x "$korvane" ] && [ -x "$tools/mencoder" ] || { echo "build korvane first ($build)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/out" "$work/temp" "$work/config" "$work/spy/tools"
film=$work/film.mkv

ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=24000/1001:duration=$length" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$length" \
    -c:v libx264 -preset veryfast -refs 6 -b:v 8M -c:a ac3 -b:a 448k "$film"
cat "$film" > /dev/null

# The job's own encoder command line, caught once by a program folder whose mencoder writes
# down its arguments before it runs the real one.
cp "$korvane" "$work/spy/korvane"
for tool in "$tools"/*; do ln -s "$(readlink -f "$tool")" "$work/spy/tools/$(basename "$tool")"; done
rm "$work/spy/tools/mencoder"
cat > "$work/spy/tools/mencoder" <<EOF
#!/bin/sh
case "\$*" in *x264encopts*) printf '%s\0' "\$@" > "$work/mencoder.args";; esac
exec "$(readlink -f "$tools/mencoder")" "\$@"
EOF
chmod +x "$work/spy/tools/mencoder"
XDG_CONFIG_HOME="$work/config" "$work/spy/korvane" --batch --dest "$work/out" \
    --temp "$work/temp" --set vcodec=2 "$film" > "$work/spy.log" 2>&1
grep -q "film.mkv: Completed" "$work/spy.log" || { cat "$work/spy.log"; exit 1; }
mapfile -d '' arguments < "$work/mencoder.args"
encoder=("$(readlink -f "$tools/mencoder")" "${arguments[@]}")
# The same line writing a file of its own.
for i in "${!encoder[@]}"; do
    if [ "${encoder[$i]}" = "-o" ]; then encoder[$((i + 1))]=$work/alone.h264; fi
done
bitrate=$(printf '%s\n' "${encoder[@]}" | sed -n 's/.*bitrate=\([0-9]*\):.*/\1/p' | head -1)
echo "encoder: ${encoder[*]}"

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" > "$work/last.log" 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
job_times=() alone_times=() ffmpeg_times=()
job() {
    rm -f "$work/out/film.mpg"
    job_times+=("$(seconds env XDG_CONFIG_HOME="$work/config" "$korvane" --batch \
        --dest "$work/out" --temp "$work/temp" --set vcodec=2 "$film")")
    grep -q "film.mkv: Completed" "$work/last.log" || { cat "$work/last.log"; exit 1; }
}
alone() {
    rm -f "$work/alone.h264"
    alone_times+=("$(seconds "${encoder[@]}")")
}
libx264() {
    ffmpeg_times+=("$(seconds ffmpeg -hide_banner -loglevel error -y -threads 0 -i "$film" -an \
        -c:v libx264 -b:v "${bitrate}k" -x264-params \
        "ref=1:bframes=16:b-pyramid=none:weightb=1:me=dia:subme=5:ipratio=1.1:pbratio=1.1:direct=auto:level=4.1:vbv-maxrate=40000:vbv-bufsize=40000:psnr=0:ssim=0" \
        -f h264 "$work/ffmpeg.h264")")
}
for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 1 ]; then job; alone; libx264; else libx264; alone; job; fi
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
j=$(median "${job_times[@]}") a=$(median "${alone_times[@]}") f=$(median "${ffmpeg_times[@]}")
frames=$(echo "$length * 24000 / 1001" | bc)
printf 'film: %s s of 1080p (%s frames), x264 at %s kbit/s, %s rounds\n' "$length" "$frames" \
    "$bitrate" "$rounds"
printf 'korvane --batch:         %7.2f s (median)\n' "$j"
printf 'mencoder alone:          %7.2f s (median)   korvane / mencoder = %.3f (goal <= 1.05)\n' \
    "$a" "$(echo "$j / $a" | bc -l)"
printf 'ffmpeg -c:v libx264:     %7.2f s (median)   %.1f fps against mencoder %.1f fps\n' \
    "$f" "$(echo "$frames / $f" | bc -l)" "$(echo "$frames / $a" | bc -l)"
