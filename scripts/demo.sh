#!/usr/bin/env bash
# The main job: a fresh simulated device, shown through the device tool.
set -euo pipefail
build=${1:-build}
tool="$build/platform/devicetool/dorvane-device-tool"
"$tool" create
"$tool" info
