#!/usr/bin/env bash
# Every row of the speed table in one run, from a warm page cache, with the machine's state
# beside the figures. Not a test: run it by hand.
#
#   benchmarks/speed_table.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to ./build (needs tsmuxer; korvane, catenor, unrar and make_benchmark_rar
# for their rows), WORK_DIR (sources, outputs; 12 GiB free) to /tmp/korvane-speed-bench.
# Environment:
#   RUNS=7            runs of each command (medians are printed)
#   SOURCE_MIB=2048   size of each of the two sources (small sizes try the script out)
#   SOURCES="qp12 filmlike"  the sources: qp12 is a 20 s `-qp 12 -g 24` encode looped, filmlike
#                     one that looks like a film (key picture every 250 frames, B-pyramid,
#                     4 references, 30 Mbit/s, 5.1 AC3; benchmarks/make_film_mkv.sh)
#   TSMUXER=path      another tsmuxer binary for the mux rows, e.g. an older build
#   SEGMENT_MIB=1024  size of each of the three segments catenor joins (0 leaves that row out)
#   RAR_MIB=1024      size of the stored RAR member for the extraction row (0 leaves it out)
#
# The commands of a group run in turn, the order rotating every round, each output removed
# before its run; every command has a wall time until it exits, one until its output is on disk,
# and its CPU time (timing.sh tells how and why). The RUNS of each group make one record per
# command in WORK_DIR (NAME.runs), new for every invocation; the printed table is kept in
# WORK_DIR/speed_table-DATE.txt.
#
# Goals: TS mux <= 0.5 x ffmpeg, <= 1.5 x cat; --blu-ray <= 1.02 x TS mux; the whole job
# <= 1.05 x the mux alone, the AVCHD job <= 1.05 x its --blu-ray mux; catenor <= 1.0 x cat;
# unrar <= 1.0 x bsdtar; tsmuxer's peak memory < 64 MiB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
work=${2:-/tmp/korvane-speed-bench}
runs=${RUNS:-7}
source_mib=${SOURCE_MIB:-2048}
sources=${SOURCES:-qp12 filmlike}
segment_mib=${SEGMENT_MIB:-1024}
rar_mib=${RAR_MIB:-1024}
tsmuxer=${TSMUXER:-$build/bin/tools/tsmuxer}
korvane=$build/bin/korvane
catenor=$build/bin/tools/catenor
unrar=$build/bin/tools/unrar
rar_maker=$build/tests/make_benchmark_rar
[ -x "$tsmuxer" ] || { echo "no tsmuxer at $tsmuxer (build the tsmuxer target)" >&2; exit 1; }
source "$here/timing.sh"
mkdir -p "$work/out" "$work/temp" "$work/config"
# What the run prints is also kept in a file of its own, one per invocation.
report=$work/speed_table-$(date -u +%Y%m%dT%H%M%SZ).txt
exec > >(tee "$report")
started=$(date +%s)
new_results

machine() {
    printf '%s cores, load average %s, %s MiB memory available\n' "$(nproc)" \
        "$(cut -d' ' -f1-3 /proc/loadavg)" "$(awk '/MemAvailable/ {print int($2 / 1024)}' /proc/meminfo)"
}

# The source of the rows being run: its name (qp12, filmlike), file and mux descriptions.
src=
source_mkv=
stem=

# The korvane job of one output type; its output is OUT (a file or a tree folder).
job() {
    local name=$1 out=$2
    shift 2
    rm -rf "$work/temp"/*
    measure "$name" "$out" env XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
        "$korvane" --batch --dest "$work/out" --temp "$work/temp" "$@" "$source_mkv"
    grep -q "$stem.mkv: Completed" "$work/$name.log" || { cat "$work/$name.log" >&2; exit 1; }
}

# One command of the table by name; the mux and job rows carry the source's name.
run_one() {
    case $1 in
        tsmuxer.*) measure "$1" "$work/out/mux.ts" "$tsmuxer" "$work/$src.meta" "$work/out/mux.ts" ;;
        bluray.*) measure "$1" "$work/out/tree" "$tsmuxer" "$work/$src.bluray.meta" "$work/out/tree" ;;
        ffmpeg.*)
            measure "$1" "$work/out/ffmpeg.ts" ffmpeg -hide_banner -loglevel error -nostdin \
                -i "$source_mkv" -map 0 -c copy -f mpegts "$work/out/ffmpeg.ts"
            ;;
        cat.*) measure "$1" "$work/out/cat.mkv" sh -c 'cat "$1" > "$2"' sh "$source_mkv" "$work/out/cat.mkv" ;;
        job.*) job "$1" "$work/out/$stem.mpg" ;;
        avchd.*) job "$1" "$work/out/$stem" --set outputtype=1 ;;
        catenor)
            measure catenor "$work/out/joined.ts" "$catenor" "$work/seg/rec.0001.ts" \
                "$work/out/joined.ts" "$work/out/progress"
            rm -f "$work/out/progress"
            ;;
        catjoin)
            measure catjoin "$work/out/catjoin.ts" sh -c 'cat "$@" > "$0"' "$work/out/catjoin.ts" \
                "$work"/seg/rec.000?.ts
            ;;
        unrar) measure unrar "$work/out/unrar/Film.mkv" "$unrar" e -dh "$work/film.rar" Film.mkv "$work/out/unrar" ;;
        bsdtar)
            mkdir -p "$work/out/bsdtar"
            measure bsdtar "$work/out/bsdtar/Film.mkv" bsdtar -x -f "$work/film.rar" -C "$work/out/bsdtar" Film.mkv
            ;;
    esac
}

# The commands that need korvane's own job.
have_korvane() { [ -x "$korvane" ]; }
have_korvane || echo "no korvane at $korvane: no job rows" >&2

echo "before: $(machine)"
for src in $sources; do
    source_mkv=$work/$src.mkv
    stem=$src
    case $src in
        qp12) SIZE_MIB=$source_mib "$here/make_2gib_mkv.sh" "$source_mkv" "$work/$src.meta" ;;
        filmlike) "$here/make_film_mkv.sh" "$source_mkv" "$work/$src.meta" "$source_mib" ;;
        *) echo "unknown source $src" >&2; exit 1 ;;
    esac
    sed '1s/^MUXOPT /MUXOPT --blu-ray /' "$work/$src.meta" > "$work/$src.bluray.meta"
    cat "$source_mkv" > /dev/null  # warm the cache once
    echo "$src: $(machine)"
    group=(tsmuxer.$src ffmpeg.$src cat.$src bluray.$src)
    if have_korvane; then group+=(job.$src avchd.$src); fi
    rounds "${group[@]}"
done

if [ "$segment_mib" -gt 0 ] && [ -x "$catenor" ]; then
    mkdir -p "$work/seg"
    if [ "$(stat -c %s "$work/seg/rec.0003.ts" 2>/dev/null || echo 0)" != $((segment_mib << 20)) ]; then
        head -c "${segment_mib}M" /dev/urandom > "$work/seg/rec.0001.ts"
        cp "$work/seg/rec.0001.ts" "$work/seg/rec.0002.ts"
        cp "$work/seg/rec.0001.ts" "$work/seg/rec.0003.ts"
    fi
    cat "$work"/seg/rec.000?.ts > /dev/null
    echo "catenor: $(machine)"
    rounds catenor catjoin
fi

if [ "$rar_mib" -gt 0 ] && [ -x "$unrar" ] && [ -x "$rar_maker" ] && command -v bsdtar > /dev/null; then
    if [ "$(cat "$work/film.rar.size" 2>/dev/null)" != "$rar_mib" ]; then
        "$rar_maker" "$work/film.rar" $((rar_mib << 20)) Film.mkv
        echo "$rar_mib" > "$work/film.rar.size"
    fi
    cat "$work/film.rar" > /dev/null
    mkdir -p "$work/out/unrar" "$work/out/bsdtar"
    echo "rar: $(machine)"
    rounds unrar bsdtar
else
    echo "no RAR row (needs $unrar, $rar_maker and bsdtar from libarchive-tools)" >&2
fi
echo "after:  $(machine)"

# row LABEL A B: medians of A against B, and their ratios.
row() {
    local a=$2 b=$3
    [ -s "$work/$a.runs" ] && [ -s "$work/$b.runs" ] || return 0
    local aw as ac bw bs bc
    aw=$(median "$a" 1) as=$(median "$a" 2) ac=$(median "$a" 3)
    bw=$(median "$b" 1) bs=$(median "$b" 2) bc=$(median "$b" 3)
    printf '%-34s %-16s %6.2f %6.2f %6.2f | %-16s %6.2f %6.2f %6.2f | %5.2f %5.2f %5.2f\n' "$1" \
        "$a" "$aw" "$as" "$ac" "$b" "$bw" "$bs" "$bc" \
        "$(echo "$aw / $bw" | bc -l)" "$(echo "$as / $bs" | bc -l)" "$(echo "$ac / $bc" | bc -l)"
}
echo
echo "medians of $runs runs; tsmuxer: $tsmuxer; $(($(date +%s) - started)) s in all"
for src in $sources; do
    echo "source $src: $work/$src.mkv, $(stat -c %s "$work/$src.mkv") bytes"
done
printf '%-34s %-16s %6s %6s %6s | %-16s %6s %6s %6s | %5s %5s %5s\n' work A wall synced cpu B \
    wall synced cpu wall synced cpu
for src in $sources; do
    row "TS mux vs ffmpeg ($src)" "tsmuxer.$src" "ffmpeg.$src"
    row "TS mux vs cat ($src)" "tsmuxer.$src" "cat.$src"
    row "--blu-ray vs TS mux ($src)" "bluray.$src" "tsmuxer.$src"
    row "whole job vs mux ($src)" "job.$src" "tsmuxer.$src"
    row "AVCHD job vs --blu-ray ($src)" "avchd.$src" "bluray.$src"
done
row "catenor vs cat (3 segments)" catenor catjoin
row "RAR extraction vs bsdtar" unrar bsdtar
# What a job costs beyond its mux is mostly fixed (the media report, the program starts), so
# its share shrinks as films grow: say it in seconds too.
for src in $sources; do
    [ -s "$work/job.$src.runs" ] && [ -s "$work/avchd.$src.runs" ] || continue
    printf 'job beyond its mux (%s): %.2f s (TS job), %.2f s (AVCHD job), wall medians\n' "$src" \
        "$(echo "$(median "job.$src" 1) - $(median "tsmuxer.$src" 1)" | bc -l)" \
        "$(echo "$(median "avchd.$src" 1) - $(median "bluray.$src" 1)" | bc -l)"
done
for src in $sources; do
    printf 'peak memory (%s): tsmuxer %.1f MiB, --blu-ray %.1f MiB\n' "$src" \
        "$(echo "$(median "tsmuxer.$src" 4) / 1024" | bc -l)" \
        "$(echo "$(median "bluray.$src" 4) / 1024" | bc -l)"
done
