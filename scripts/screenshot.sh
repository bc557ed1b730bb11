#!/usr/bin/env bash
# Writes a PNG of korvane's main window under a virtual X server: a queue with jobs of every
# ending, one running with the time left, and the row menu of a failed job that kept its log.
# Builds nothing: it runs docs/screenshot's tool from a finished build.
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT]     (defaults: build, docs/screenshot.png)
# Needs xvfb-run (package xvfb). The user's own settings, queue and logs are not touched: the
# run gets settings and state folders of its own, in which korvane counts as installed and
# already started once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/screenshot.png}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config/korvane" "$home/state" "$(dirname "$out")"
version=$(sed -n 's/^project(korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
printf '[config]\ninstalled=1\nlastver=%s\n' "${version:-0}" >"$home/config/korvane/korvane.conf"

XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/docs/screenshot/korvane_screenshot" "$build/bin" "$out"
echo "wrote $out"
