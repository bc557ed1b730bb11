#!/usr/bin/env bash
# The output check's cost beside the mux's: a 2 GiB MKV (make_2gib_mkv.sh) muxed by the tool
# kit's tsmuxer into a TS file, and that TS file read by `korvane --check` from the page cache
# right after, as a job's check reads the file its mux has just written. Not a test: run it by
# hand.
#
#   benchmarks/output_check.sh [BUILD_DIR] [WORK_DIR] [ROUNDS] [OTHER_KORVANE]
#
# BUILD_DIR defaults to ./build, WORK_DIR to /tmp/check-bench (the source is kept there),
# ROUNDS to 3. OTHER_KORVANE, another build's korvane (say, of the commit
# before a change), checks the same file in the same rounds, for a before/after figure. The
# commands run in turn (timing.sh: rotating order, every run recorded), and the figures are the
# medians of wall time until each command exits and of its CPU time. Every invocation starts
# new run records and writes its summary to a new file, WORK_DIR/output_check-DATE.txt, beside
# the machine's load at start and end.
# Target: the check at most a tenth of the mux's wall time. korvane's start-up (Qt and the
# rest of its libraries) is timed on its own, on the first MiB of the output: a job checks
# inside korvane and does not pay it, so the summary gives the ratio with and without it.
#
# The file just written matters: a file that has sat in the page cache for a while (or was
# read back into it) took the check twice the system time to copy out, 0.31 s instead of
# 0.16 s on this 2 GiB output, so each round checks the mux's own output.
#
# The check reads its file on two threads. On a machine whose cores are busy with other work,
# Linux shares the CPU between sessions (autogroups): the check's threads then split one
# session's share, and its wall time follows its CPU time, most of which is the copy out of
# the page cache.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/check-bench}
runs=${3:-3}
korvane=$build/bin/korvane
tsmuxer=$build/bin/tools/tsmuxer
other=${4:-}
[ -x "$korvane" ] && [ -x "$tsmuxer" ] || {
    echo "build korvane and tsmuxer in $build first" >&2
    exit 1
}
source "$here/timing.sh"
mkdir -p "$work"
"$here/make_2gib_mkv.sh" "$work/source.mkv" "$work/bench.meta"

checked=$work/mux.ts
summary=$work/output_check-$(date -u +%Y%m%dT%H%M%SZ).txt
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
new_results

# The mux reads from the page cache: warm the source once.
cat "$work/source.mkv" > /dev/null

run_one() {
    case $1 in
        mux) measure mux "$work/mux.ts" "$tsmuxer" "$work/bench.meta" "$work/mux.ts" ;;
        # The check writes nothing; what it says is kept in its log. Exit 1 (a breach found) is
        # a finished check too.
        check)
            measure check "$work/check.out" sh -c '"$0" --check "$1" || [ $? -eq 1 ]' \
                "$korvane" "$checked"
            ;;
        # korvane's own start-up, which a job's check does not pay: the same command on the
        # first MiB of the output.
        startup)
            measure startup "$work/startup.out" sh -c '"$0" --check "$1" || [ $? -eq 1 ]' \
                "$korvane" "$work/head.ts"
            ;;
        other)
            measure other "$work/other.out" sh -c '"$0" --check "$1" || [ $? -eq 1 ]' \
                "$other" "$checked"
            ;;
    esac
}
# Each mux's output is checked before it is removed; with another korvane the two checks
# take turns going first.
checks=0 outsize=0
measured() {
    [ "$1" = mux ] || return 0
    outsize=$(stat -c %s "$2")
    head -c $((5577 * 188)) "$2" > "$work/head.ts"
    run_one startup
    if [ -z "$other" ]; then
        run_one check
    elif ((checks++ % 2)); then
        run_one other
        run_one check
    else
        run_one check
        run_one other
    fi
}
rounds mux
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

mux_wall=$(median mux 1) check_wall=$(median check 1)
mux_cpu=$(median mux 3) check_cpu=$(median check 3)
{
    printf 'date:    %s, %s rounds, %s cores\n' "$(date -u '+%F %T UTC')" "$runs" "$(nproc)"
    printf 'load:    %s at start, %s at end (1, 5, 15 min)\n' "$load_start" "$load_end"
    printf 'output:  %s bytes\n' "$outsize"
    printf 'mux:     %7.2f s wall (median; %.2f..%.2f), %7.2f s CPU\n' "$mux_wall" \
        "$(least mux 1)" "$(most mux 1)" "$mux_cpu"
    printf 'check:   %7.2f s wall (median; %.2f..%.2f), %7.2f s CPU, peak RSS %.1f MiB\n' \
        "$check_wall" "$(least check 1)" "$(most check 1)" "$check_cpu" \
        "$(echo "$(most check 4) / 1024" | bc -l)"
    printf 'said:    %s\n' "$(head -c 300 "$work/check.log" | tr '\n' ' ')"
    if [ -n "$other" ]; then
        printf 'other:   %7.2f s wall (median; %.2f..%.2f), %7.2f s CPU (%s)\n' \
            "$(median other 1)" "$(least other 1)" "$(most other 1)" "$(median other 3)" "$other"
        printf 'ratio check/other: %.3f wall, %.3f CPU\n' \
            "$(echo "$check_wall / $(median other 1)" | bc -l)" \
            "$(echo "$check_cpu / $(median other 3)" | bc -l)"
    fi
    printf 'ratio check/mux: %.3f wall, %.3f CPU (target: at most 0.100)\n' \
        "$(echo "$check_wall / $mux_wall" | bc -l)" "$(echo "$check_cpu / $mux_cpu" | bc -l)"
    startup_wall=$(median startup 1) startup_cpu=$(median startup 3)
    printf 'start-up: %6.2f s wall, %.2f s CPU (korvane --check on the first MiB)\n' \
        "$startup_wall" "$startup_cpu"
    printf 'ratio (check - start-up)/mux, the cost a job pays: %.3f wall, %.3f CPU\n' \
        "$(echo "($check_wall - $startup_wall) / $mux_wall" | bc -l)" \
        "$(echo "($check_cpu - $startup_cpu) / $mux_cpu" | bc -l)"
} | tee "$summary"
echo "summary kept in $summary; run records in $work/*.runs"
