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
# What a job pays is measured too: JOBS (default ROUNDS) `korvane --batch` jobs on the same
# source, each traced (program exits and renames only, at full speed) for its mux's time and
# the time from the muxer's exit to the output's move into the destination, which is the output
# check and little else. Where korvane checks the file while the muxer writes it (a machine
# with a core to spare beside the muxer), little is left after the mux, but the mux may be
# slower: the cost a job pays is its mux and what follows, less the mux on its own.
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

# The jobs: after-mux time and mux time of each, one line per job in $work/job.times.
jobs=${JOBS:-$runs}
: > "$work/job.times"
if command -v strace > /dev/null; then
    mkdir -p "$work/out" "$work/temp" "$work/config"
    for ((j = 0; j < jobs; ++j)); do
        rm -f "$work/out/source.mpg"
        sync
        strace -f --seccomp-bpf -ttt -e trace=execve,exit_group,rename,renameat,renameat2 \
            -e signal=none -o "$work/job.trace" \
            env XDG_CONFIG_HOME="$work/config" "$korvane" --batch --dest "$work/out" \
            --temp "$work/temp" "$work/source.mkv" > "$work/job.log" 2>&1
        grep -q "source.mkv: Completed" "$work/job.log" || { cat "$work/job.log" >&2; exit 1; }
        # The mux is the longest tsmuxer run; the output is placed by the rename whose target
        # is the destination's source.mpg.
        awk -v dest="$work/out/source.mpg" '
            / execve\(/ && / = 0$/ && /bin\/tools\/tsmuxer"/ { start[$1] = $2 }
            / \+\+\+ exited with / && ($1 in start) {
                d = $2 - start[$1]
                if (d > mux) { mux = d; muxend = $2 }
            }
            /rename/ && index($0, "\"" dest "\"") { placed = $2 }
            END { if (mux > 0 && placed > 0) printf "%.4f %.4f\n", placed - muxend, mux }
        ' "$work/job.trace" >> "$work/job.times"
        rm -f "$work/out/source.mpg"
    done
fi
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
    printf 'ratio (check - start-up)/mux, the check on its own after the mux: %.3f wall, %.3f CPU\n' \
        "$(echo "($check_wall - $startup_wall) / $mux_wall" | bc -l)" \
        "$(echo "($check_cpu - $startup_cpu) / $mux_cpu" | bc -l)"
    if [ -s "$work/job.times" ]; then
        after=$(sort -n -k1 "$work/job.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
        jobmux=$(sort -n -k2 "$work/job.times" | awk '{ v[NR] = $2 } END { print v[int((NR + 1) / 2)] }')
        printf 'jobs:    %s; the mux %.2f s (median), from its end to the output placed %.3f s\n' \
            "$(wc -l < "$work/job.times")" "$jobmux" "$after"
        printf '         (median; %s .. %s)\n' "$(sort -n -k1 "$work/job.times" | head -1 | cut -d' ' -f1)" \
            "$(sort -n -k1 "$work/job.times" | tail -1 | cut -d' ' -f1)"
        printf 'ratio (job mux + after - mux alone) / mux alone, the cost a job pays: %.3f (target: at most 0.100)\n' \
            "$(echo "($jobmux + $after - $mux_wall) / $mux_wall" | bc -l)"
    else
        echo "jobs:    not measured (needs strace)"
    fi
} | tee "$summary"
echo "summary kept in $summary; run records in $work/*.runs"
