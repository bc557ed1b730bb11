#!/usr/bin/env bash
# Installs every Debian package korvane needs (as root, or through sudo), then configures and
# builds it into ./build. The runnable program folder is build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev libgl-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
    libarchive-dev libarchive-tools libdeflate-dev zlib1g-dev libass-dev libfontconfig-dev fontconfig iso-codes
    mediainfo mkvtoolnix mencoder ffmpeg libbluray-bin
    googletest libgtest-dev
    fonts-liberation2 fonts-wqy-zenhei fonts-arphic-ukai
    xvfb xauth desktop-file-utils dbus-daemon
    python3 openssl ca-certificates
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
# What korvane's installer does: mark it installed for the user who runs it.
build/bin/korvane --installed
