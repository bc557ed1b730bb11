#!/usr/bin/env bash
# Where a no-transcode job's time goes: runs one `korvane --batch` job on the benchmarks' 2 GiB
# MKV under strace (program starts and exits only) and prints every program the job ran, when
# it started and how long it took, and the time between them that belongs to korvane itself.
# Not a test: run it by hand.
#
#   benchmarks/job_timeline.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
work=${2:-/tmp/korvane-speed-bench}
korvane=$build/bin/korvane
[ -x "$korvane" ] || { echo "build korvane first ($build)" >&2; exit 1; }
command -v strace > /dev/null || { echo "needs strace" >&2; exit 1; }
mkdir -p "$work/out" "$work/temp" "$work/config"
source_mkv=$work/film.mkv
"$(dirname "$0")/make_2gib_mkv.sh" "$source_mkv" "$work/bench.meta"
cat "$source_mkv" > /dev/null

rm -rf "$work/out/film.mpg" "$work/temp"/*
sync
# With a seccomp filter strace stops the job only at these calls, so the programs run at speed.
strace -f --seccomp-bpf -ttt -e trace=execve,exit_group -e signal=none -o "$work/job.trace" \
    env XDG_CONFIG_HOME="$work/config" "$korvane" --batch --dest "$work/out" --temp "$work/temp" \
    "$source_mkv" > "$work/job.log" 2>&1
grep -q "film.mkv: Completed" "$work/job.log" || { cat "$work/job.log" >&2; exit 1; }
rm -rf "$work/out/film.mpg"

# Trace lines: "PID SECONDS execve("path", [...]) = 0" and "PID SECONDS +++ exited with N +++".
awk '
    / execve\(/ && / = 0$/ {
        pid = $1; t = $2
        match($0, /execve\("[^"]*"/); path = substr($0, RSTART + 8, RLENGTH - 9)
        n = split(path, parts, "/"); name = parts[n]
        if (!(pid in start) || name != "env") { start[pid] = t; prog[pid] = name; kit[pid] = index(path, "/bin/tools/") > 0 }
        if (first == "") first = t
        if (!(pid in seen)) { seen[pid] = 1; order[++count] = pid }
    }
    / \+\+\+ exited with / { end[$1] = $2; last = $2 }
    END {
        printf "%-22s %9s %9s\n", "program", "start s", "seconds"
        for (i = 1; i <= count; i++) {
            pid = order[i]
            if (prog[pid] == "env") continue
            d = end[pid] - start[pid]
            # Programs of the tool kit are the steps of the job; others (helpers the tools run) nest.
            printf "%-22s %9.3f %9.3f\n", (kit[pid] || prog[pid] == "korvane" ? "" : "  ") prog[pid], start[pid] - first, d
            if (kit[pid]) {
                busy += d; per[prog[pid]] += d
                if (d > mux) { mux = d; muxEnd = end[pid] }
            }
        }
        total = last - first
        printf "\nwhole job %.3f s, the mux %.3f s (job/mux %.3f)\n", total, mux, total / mux
        printf "steps of the tool kit %.3f s (", busy
        sep = ""
        for (p in per) { printf "%s%s %.3f", sep, p, per[p]; sep = ", " }
        printf "); korvane itself and waits between them %.3f s, of which after the mux %.3f s\n", total - busy, last - muxEnd
    }' "$work/job.trace"
