#!/usr/bin/env bash
# The main job: a fresh simulated device, shown through the device tool.
#   scripts/demo.sh [BUILD_DIR]     (the device is $DORVANE_DEVICE, else ./device)
set -euo pipefail
build=${1:-build}
tool="$build/platform/devicetool/dorvane-device-tool"
if [ ! -x "$tool" ]; then
    echo "demo: $tool is missing; build first (bash scripts/run.sh builds and runs this)" >&2
    exit 1
fi
"$tool" create --replace
"$tool" info
