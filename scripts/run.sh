#!/usr/bin/env bash
# Builds the suite and runs the simulated phone on a fresh device (headless, or in a desktop
# window where a display exists). Run it again at any time: a phone still running from the last
# run is stopped first.
#   scripts/run.sh [--screen qvga|vga] [--orientation portrait|landscape] [--clock TIME]
# Without them the device keeps the screen and orientation it had (qvga, portrait at first);
# --clock YYYY-MM-DDTHH:MM:SS sets the device's clock to that UTC time, a minute on at each step.
set -euo pipefail
cd "$(dirname "$0")/.."

for arg in "$@"; do
    if [ "$arg" = "--help" ] || [ "$arg" = "-h" ]; then
        sed -n '2,7s/^# \{0,1\}//p' "$0"
        exit 0
    fi
done
# The options are checked before the build starts.
bash scripts/demo.sh --check "$@"

bash scripts/setup.sh

build=${DORVANE_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

export DORVANE_DEVICE=${DORVANE_DEVICE:-$PWD/device}
exec bash scripts/demo.sh "$@" "$build"
