#!/usr/bin/env bash
# The output check's cost beside the mux's: a 2 GiB MKV (make_2gib_mkv.sh) muxed by the tool
# kit's tsmuxer into a TS file, then read by `korvane --check` twice (the second read from the
# page cache, as a job's check reads the file its mux just wrote). Not a test: run it by hand.
#
# Usage: benchmarks/output_check.sh [BUILD_DIR] [WORK_DIR]
# BUILD_DIR defaults to ./build, WORK_DIR to /tmp/check-bench (the source is kept there).
# Target: the check at most a tenth of the mux's wall time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/check-bench}
korvane=$build/bin/korvane
tsmuxer=$build/bin/tools/tsmuxer
[ -x "$korvane" ] && [ -x "$tsmuxer" ] || { echo "build korvane and tsmuxer in $build first" >&2; exit 1; }
mkdir -p "$work"
"$here/make_2gib_mkv.sh" "$work/source.mkv" "$work/bench.meta"
rm -f "$work/out.ts"

now() { date +%s.%N; }
start=$(now)
"$tsmuxer" "$work/bench.meta" "$work/out.ts" > /dev/null
mux=$(echo "$(now) - $start" | bc -l)
"$korvane" --check "$work/out.ts" > "$work/check.txt" || true
start=$(now)
"$korvane" --check "$work/out.ts" > "$work/check.txt" || true
check=$(echo "$(now) - $start" | bc -l)

printf 'output:  %s bytes\n' "$(stat -c %s "$work/out.ts")"
printf 'mux:     %7.2f s wall\n' "$mux"
printf 'check:   %7.2f s wall (%s)\n' "$check" "$(head -c 200 "$work/check.txt" | tr '\n' ' ')"
printf 'ratio check/mux: %.3f (target: at most 0.100)\n' "$(echo "$check / $mux" | bc -l)"
rm -f "$work/out.ts"
