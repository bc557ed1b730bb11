#!/usr/bin/env bash
# Mux a 2 GiB MKV (H.264 + AC3) with the tool kit's tsmuxer once into a transport-stream file
# and once into a Blu-ray tree (--blu-ray, split into clips as the USB output does), both writing
# to the same disk, and `cat` the source into a file on that disk as the floor of any remux;
# print the ratios of their wall times and the tree run's peak memory. Not a test: run it by hand.
#
#   benchmarks/tsmuxer_bluray_vs_ts.sh [BUILD_DIR] [WORK_DIR] [SPLIT]
#
# BUILD_DIR defaults to ./build, WORK_DIR (source, outputs) to /tmp/tsmuxer-bench, SPLIT (the
# tree's --split-size) to 700MiB so that the run cuts clips, as a 4 GB split does on a film.
# SOURCE and META (environment) take a source and its mux description made before instead;
# RUNS (default 5) is the number of rounds.
# Figures are medians of the rounds, each round running the three in turn (timing.sh), and are
# given until the command exits (the source and the output in the page cache) and until the
# output is on disk. The machine's load average is printed with them: compare runs at like load.
# Targets, until exit: tree at most 1.02 times the TS file's wall time, the TS file at most 1.5
# times cat's; peak memory under 64 MiB.
set -euo pipefail

build=${1:-build}
work=${2:-/tmp/tsmuxer-bench}
split=${3:-700MiB}
tsmuxer=$build/bin/tools/tsmuxer
[ -x "$tsmuxer" ] || { echo "no tsmuxer at $tsmuxer (build the tsmuxer target)" >&2; exit 1; }
runs=${RUNS:-5}
source "$(dirname "$0")/timing.sh"
mkdir -p "$work"
source_mkv=${SOURCE:-$work/source.mkv}
meta=${META:-$work/bench.meta}

if [ -z "${SOURCE:-}" ]; then
    "$(dirname "$0")/make_2gib_mkv.sh" "$source_mkv" "$meta"
fi
# The same streams for the tree, with the options the converter's AVCHD outputs use.
sed "1s/\r\$//; 1s/\$/ --auto-chapters=5 --blu-ray --split-size=$split/; 1s/  */ /g" "$meta" \
    > "$work/tree.meta"

# Both runs read the source from the page cache: warm it once.
cat "$source_mkv" > /dev/null
new_results

run_one() {
    case $1 in
        # .m2ts: the same 192-byte packets as the tree's clips, so that the two differ only by
        # what the tree does besides.
        ts) measure ts "$work/out.m2ts" "$tsmuxer" "$meta" "$work/out.m2ts" ;;
        tree) measure tree "$work/tree" "$tsmuxer" "$work/tree.meta" "$work/tree" ;;
        cat)
            measure cat "$work/copy.mkv" sh -c 'cat "$1" > "$2"' cat "$source_mkv" "$work/copy.mkv"
            ;;
    esac
}
measured() {
    if [ "$1" = ts ]; then
        ts_size=$(stat -c %s "$2")
    elif [ "$1" = tree ]; then
        bd_size=$(du -sb "$2" | cut -f1)
        clips=$(ls "$2/BDMV/STREAM" | wc -l)
    fi
}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rounds ts tree cat
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

printf 'source:   %s (%s bytes), %d rounds, load %s before, %s after\n' "$source_mkv" \
    "$(stat -c %s "$source_mkv")" "$runs" "$load_before" "$load_after"
printf '%-9s %9s %9s %9s %10s\n' "" "exit (s)" "disk (s)" "CPU (s)" "peak MiB"
for name in ts tree cat; do
    printf '%-9s %9.2f %9.2f %9.2f %10.1f\n' "$name" "$(median $name 1)" "$(median $name 2)" \
        "$(median $name 3)" "$(echo "$(most $name 4) / 1024" | bc -l)"
done
printf 'TS file (.m2ts) %s bytes; tree %s bytes in %s clips\n' "$ts_size" "$bd_size" "$clips"
ratio() { echo "$(median "$1" "$3") / $(median "$2" "$3")" | bc -l; }
printf 'tree/TS:  %.3f until exit (goal <= 1.02), %.3f until on disk\n' "$(ratio tree ts 1)" \
    "$(ratio tree ts 2)"
printf 'TS/cat:   %.3f until exit (goal <= 1.5), %.3f until on disk\n' "$(ratio ts cat 1)" \
    "$(ratio ts cat 2)"
