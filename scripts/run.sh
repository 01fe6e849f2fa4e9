#!/usr/bin/env bash
# Builds the suite and runs the simulated phone headless on a fresh device.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${DORVANE_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

export DORVANE_DEVICE=${DORVANE_DEVICE:-$PWD/device}
exec bash scripts/demo.sh "$build"
