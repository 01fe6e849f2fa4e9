#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the simulated phone need.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config python3 clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev libfreetype-dev libharfbuzz-dev libfribidi-dev libpng-dev libjpeg62-turbo-dev libsdl2-dev
    fonts-wine fonts-dejavu-core fonts-droid-fallback fonts-symbola librsvg2-bin xplanet-images binutils-mingw-w64-x86-64
    tzdata miscfiles python3-phonenumbers xvfb
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
