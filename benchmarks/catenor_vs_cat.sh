#!/usr/bin/env bash
# Joins three 1 GiB segments with catenor and with cat onto the same disk, from a warm cache,
# and prints the ratio of wall times and catenor's peak memory. Run by hand:
#   benchmarks/catenor_vs_cat.sh [FOLDER] [BUILD]
# Targets: catenor at least as fast as cat (ratio <= 1.0), peak memory under 8 MiB.
set -euo pipefail
folder=${1:-${TMPDIR:-/tmp}}
build=${2:-$(cd "$(dirname "$0")/.." && pwd)/build}
catenor=$build/bin/tools/catenor
[ -x "$catenor" ] || { echo "build catenor first ($catenor)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "$folder/catenor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c 1G /dev/urandom > "$work/rec.0001.ts"
cp "$work/rec.0001.ts" "$work/rec.0002.ts"
cp "$work/rec.0001.ts" "$work/rec.0003.ts"
cat "$work"/rec.000?.ts > /dev/null  # warm the cache

best_cat=999999 best_catenor=999999 peak=0
for round in 1 2 3; do
    # Each run starts with no dirty pages of the previous one still being written back.
    s=$(date +%s.%N)
    cat "$work/rec.0001.ts" "$work/rec.0002.ts" "$work/rec.0003.ts" > "$work/cat.ts"
    e=$(date +%s.%N)
    best_cat=$(echo "t = $e - $s; if (t < $best_cat) t else $best_cat" | bc -l)
    sync; rm -f "$work/cat.ts"; sync

    s=$(date +%s.%N)
    /usr/bin/time -f %M -o "$work/mem" "$catenor" "$work/rec.0001.ts" "$work/out.ts" "$work/progress"
    e=$(date +%s.%N)
    best_catenor=$(echo "t = $e - $s; if (t < $best_catenor) t else $best_catenor" | bc -l)
    m=$(cat "$work/mem"); [ "$m" -gt "$peak" ] && peak=$m
    [ "$(stat -c %s "$work/out.ts")" -eq $((3 * 1024 * 1024 * 1024)) ] || { echo "catenor output has the wrong size" >&2; exit 1; }
    sync; rm -f "$work/out.ts"; sync
done
printf 'cat:      %.2f s (best of 3)\n' "$best_cat"
printf 'catenor:  %.2f s (best of 3)\n' "$best_catenor"
printf 'ratio catenor/cat: %.2f (target <= 1.00)\n' "$(echo "$best_catenor / $best_cat" | bc -l)"
printf 'catenor peak memory: %d KiB (target < 8192 KiB)\n' "$peak"
printf 'progress file: %s\n' "$(tail -c 12 "$work/progress")"
