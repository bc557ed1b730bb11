#!/usr/bin/env bash
# Writes a PNG of korvane's main window under a virtual X server: a queue with jobs of every
# ending, one running with the time left, and a failed job's whole status in its tooltip.
# Builds nothing: it runs the program of a finished build.
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT]     (defaults: build, docs/screenshot.png)
# Needs xvfb-run (package xvfb). The user's own settings are not touched: the run gets a
# settings folder of its own in which korvane counts as installed and already started once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/screenshot.png}

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/korvane" "$(dirname "$out")"
printf '[config]\ninstalled=1\nlastver=2.4.9\n' >"$config/korvane/korvane.conf"

XDG_CONFIG_HOME=$config xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/bin/korvane" --screenshot --queue "$out"
echo "wrote $out"
