#!/usr/bin/env bash
# Extracts a 1 GiB member from a stored RAR archive with korvane's unrar (which reads stored
# members straight from the volumes and checks their CRC) and with bsdtar (libarchive, no CRC
# check of stored data) and prints the wall times and their ratio; the target is a ratio
# of at most 1.0. Each tool runs RUNS times, alternating, on a warm page cache; the medians
# are compared. Usage: benchmarks/unrar_vs_bsdtar.sh [BUILD_DIR] [SIZE_BYTES]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
size=${2:-$((1024 * 1024 * 1024))}
runs=${RUNS:-5}
unrar="$build/bin/tools/unrar"
maker="$build/tests/make_benchmark_rar"

if ! command -v bsdtar >/dev/null; then
    echo "bsdtar missing: installing libarchive-tools" >&2
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q libarchive-tools >&2
fi
if [ ! -x "$unrar" ] || [ ! -x "$maker" ]; then
    cmake --build "$build" --target unrar make_benchmark_rar >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/unrar-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
archive="$work/film.rar"
"$maker" "$archive" "$size" "Film.mkv"
mkdir "$work/ours" "$work/bsdtar"
cat "$archive" >/dev/null  # warm the page cache for both

seconds() {  # runs the command, prints its wall time in seconds
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

ours=()
theirs=()
for ((i = 0; i < runs; i++)); do
    rm -f "$work/ours/Film.mkv" "$work/bsdtar/Film.mkv"
    sync
    ours+=("$(seconds "$unrar" e -dh "$archive" Film.mkv "$work/ours")")
    sync
    theirs+=("$(seconds bsdtar -x -f "$archive" -C "$work/bsdtar" Film.mkv)")
done
cmp "$work/ours/Film.mkv" "$work/bsdtar/Film.mkv"

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m_ours=$(median "${ours[@]}")
m_theirs=$(median "${theirs[@]}")
printf 'member size      %d bytes, %d runs each\n' "$size" "$runs"
printf 'unrar   runs     %s\n' "${ours[*]}"
printf 'bsdtar  runs     %s\n' "${theirs[*]}"
printf 'unrar   median   %.3f s\n' "$m_ours"
printf 'bsdtar  median   %.3f s\n' "$m_theirs"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "ratio unrar/bsdtar  %.3f (target <= 1.0)\n", a / b }'
