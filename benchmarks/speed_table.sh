#!/usr/bin/env bash
# Every row of the multiplexer's speed table in one run, from a warm page cache, with the
# machine's state beside the figures. Not a test: run it by hand.
#
#   benchmarks/speed_table.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to ./build (needs tsmuxer; korvane and catenor for their rows), WORK_DIR
# (source, outputs; 8 GiB free) to /tmp/korvane-speed-bench. Environment:
#   RUNS=7         runs of each command (medians are printed)
#   TSMUXER=path   another tsmuxer binary for the TS rows, e.g. an older build for a before/after
#   SEGMENT_MIB=1024  size of each of the three segments catenor joins (0 leaves that row out)
#
# The commands of a group run in turn, the order rotating every round, each output removed
# before its run; every command has a wall time until it exits, one until its output is on disk,
# and its CPU time (timing.sh tells how and why).
#
# Goals: TS mux <= 0.8 x ffmpeg, <= 1.5 x cat; --blu-ray <= 1.05 x TS mux; the whole job
# <= 1.10 x the mux alone; catenor <= 1.0 x cat; tsmuxer's peak memory < 64 MiB.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
work=${2:-/tmp/korvane-speed-bench}
runs=${RUNS:-7}
segment_mib=${SEGMENT_MIB:-1024}
tsmuxer=${TSMUXER:-$build/bin/tools/tsmuxer}
korvane=$build/bin/korvane
catenor=$build/bin/tools/catenor
[ -x "$tsmuxer" ] || { echo "no tsmuxer at $tsmuxer (build the tsmuxer target)" >&2; exit 1; }
source "$(dirname "$0")/timing.sh"
mkdir -p "$work/out" "$work/temp" "$work/config"
source_mkv=$work/film.mkv
"$(dirname "$0")/make_2gib_mkv.sh" "$source_mkv" "$work/bench.meta"
sed '1s/^MUXOPT /MUXOPT --blu-ray /' "$work/bench.meta" > "$work/bluray.meta"
new_results

machine() {
    printf '%s cores, load average %s, %s MiB memory available\n' "$(nproc)" \
        "$(cut -d' ' -f1-3 /proc/loadavg)" "$(awk '/MemAvailable/ {print int($2 / 1024)}' /proc/meminfo)"
}

# One command of the table by name.
run_one() {
    case $1 in
        tsmuxer) measure tsmuxer "$work/out/mux.ts" "$tsmuxer" "$work/bench.meta" "$work/out/mux.ts" ;;
        bluray) measure bluray "$work/out/tree" "$tsmuxer" "$work/bluray.meta" "$work/out/tree" ;;
        ffmpeg)
            measure ffmpeg "$work/out/ffmpeg.ts" ffmpeg -hide_banner -loglevel error -nostdin \
                -i "$source_mkv" -map 0 -c copy -f mpegts "$work/out/ffmpeg.ts"
            ;;
        cat) measure cat "$work/out/cat.mkv" sh -c 'cat "$1" > "$2"' sh "$source_mkv" "$work/out/cat.mkv" ;;
        job)
            rm -rf "$work/temp"/*
            measure job "$work/out/film.mpg" env XDG_CONFIG_HOME="$work/config" "$korvane" --batch \
                --dest "$work/out" --temp "$work/temp" "$source_mkv"
            grep -q "film.mkv: Completed" "$work/job.log" || { cat "$work/job.log" >&2; exit 1; }
            ;;
        catenor)
            measure catenor "$work/out/joined.ts" "$catenor" "$work/seg/rec.0001.ts" \
                "$work/out/joined.ts" "$work/out/progress"
            rm -f "$work/out/progress"
            ;;
        catjoin)
            measure catjoin "$work/out/catjoin.ts" sh -c 'cat "$@" > "$0"' "$work/out/catjoin.ts" \
                "$work"/seg/rec.000?.ts
            ;;
    esac
}

echo "before: $(machine)"
cat "$source_mkv" > /dev/null  # warm the cache once
group=(tsmuxer ffmpeg cat bluray)
if [ -x "$korvane" ]; then group+=(job); else echo "no korvane at $korvane: no job row" >&2; fi
rounds "${group[@]}"

if [ "$segment_mib" -gt 0 ] && [ -x "$catenor" ]; then
    mkdir -p "$work/seg"
    if [ "$(stat -c %s "$work/seg/rec.0003.ts" 2>/dev/null || echo 0)" != $((segment_mib << 20)) ]; then
        head -c "${segment_mib}M" /dev/urandom > "$work/seg/rec.0001.ts"
        cp "$work/seg/rec.0001.ts" "$work/seg/rec.0002.ts"
        cp "$work/seg/rec.0001.ts" "$work/seg/rec.0003.ts"
    fi
    cat "$work"/seg/rec.000?.ts > /dev/null
    rounds catenor catjoin
fi
echo "after:  $(machine)"

# row LABEL A B: medians of A against B, and their ratios.
row() {
    local a=$2 b=$3
    [ -s "$work/$a.runs" ] && [ -s "$work/$b.runs" ] || return 0
    local aw as ac bw bs bc
    aw=$(median "$a" 1) as=$(median "$a" 2) ac=$(median "$a" 3)
    bw=$(median "$b" 1) bs=$(median "$b" 2) bc=$(median "$b" 3)
    printf '%-28s %-8s %6.2f %6.2f %6.2f | %-8s %6.2f %6.2f %6.2f | %5.2f %5.2f %5.2f\n' "$1" \
        "$a" "$aw" "$as" "$ac" "$b" "$bw" "$bs" "$bc" \
        "$(echo "$aw / $bw" | bc -l)" "$(echo "$as / $bs" | bc -l)" "$(echo "$ac / $bc" | bc -l)"
}
echo
echo "source: $source_mkv, $(stat -c %s "$source_mkv") bytes; medians of $runs runs; tsmuxer: $tsmuxer"
printf '%-28s %-8s %6s %6s %6s | %-8s %6s %6s %6s | %5s %5s %5s\n' work A wall synced cpu B wall \
    synced cpu wall synced cpu
row "TS mux vs ffmpeg" tsmuxer ffmpeg
row "TS mux vs cat (I/O limit)" tsmuxer cat
row "--blu-ray vs TS mux" bluray tsmuxer
row "whole job vs mux alone" job tsmuxer
row "catenor vs cat (3 segments)" catenor catjoin
printf 'peak memory: tsmuxer %.1f MiB, --blu-ray %.1f MiB\n' \
    "$(echo "$(median tsmuxer 4) / 1024" | bc -l)" "$(echo "$(median bluray 4) / 1024" | bc -l)"
