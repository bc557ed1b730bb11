# The timing loop of the benchmarks, sourced by them (bash). The sourcing script sets `work` (the
# folder of logs, run records and outputs) and `runs` (rounds of each group), and defines
# run_one NAME, which runs the command called NAME through measure.
#
# The commands of a group run in turn, the order rotating every round (with two commands they
# alternate), so that a change in the machine's load falls on all of them alike. Every output is
# removed before each run: a file truncated and written again is flushed at close on ext4, which
# would add seconds at random. Each run has two wall times: until the command exits (its data
# may still sit in the page cache) and until its output is on disk (fsync of each file it wrote,
# the figure a user with a film larger than memory sees). CPU is user+sys of the command and its
# children: on a shared machine it is the steadier figure.
#
# Each run appends "exit-wall synced-wall cpu peak-KiB" to $work/NAME.runs; median, least and
# most read a column (1 to 4) of those records.

[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

# new_results: a new record of every command for this invocation.
new_results() {
    rm -f "$work"/*.runs
}

# fsync every file under the given paths.
sync_outputs() {
    local path
    for path in "$@"; do
        [ -e "$path" ] && find "$path" -type f -exec sync {} +
    done
    return 0
}

# measure NAME OUTPUT COMMAND...: one run of COMMAND writing OUTPUT (a file or folder); appends
# its figures to $work/NAME.runs. A function `measured`, where the script defines one, is called
# as `measured NAME OUTPUT` once the output is on disk, before it is removed.
measure() {
    local name=$1 out=$2
    shift 2
    rm -rf "$out"
    sync  # no run pays for the dirty pages of another
    local start exited synced user sys rss
    start=$(date +%s.%N)
    if ! /usr/bin/time -f '%U %S %M' -o "$work/$name.time" "$@" > "$work/$name.log" 2>&1; then
        echo "$name failed:" >&2
        tail -20 "$work/$name.log" >&2
        exit 1
    fi
    exited=$(date +%s.%N)
    sync_outputs "$out"
    synced=$(date +%s.%N)
    read -r user sys rss < <(tail -1 "$work/$name.time")
    echo "$(echo "$exited - $start" | bc -l) $(echo "$synced - $start" | bc -l)" \
        "$(echo "$user + $sys" | bc -l) $rss" >> "$work/$name.runs"
    if declare -F measured > /dev/null; then
        measured "$name" "$out"
    fi
    rm -rf "$out"
}

# rounds NAME...: $runs rounds of the named commands, the order rotating by one each round.
rounds() {
    local names=("$@") n=$# round i
    for ((round = 0; round < runs; round++)); do
        for ((i = 0; i < n; i++)); do
            run_one "${names[(round + i) % n]}"
        done
    done
}

# median NAME COLUMN, least NAME COLUMN, most NAME COLUMN: of the runs of NAME so far.
median() {
    awk -v c="$2" '{print $c}' "$work/$1.runs" | sort -g |
        awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
least() {
    awk -v c="$2" '{print $c}' "$work/$1.runs" | sort -g | head -1
}
most() {
    awk -v c="$2" '{print $c}' "$work/$1.runs" | sort -g | tail -1
}
