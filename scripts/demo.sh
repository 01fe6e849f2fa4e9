#!/usr/bin/env bash
# The main job: a fresh simulated phone with Dialcore on it. A sample contact calls; the call
# is answered with TALK, the cheek guard comes up, and END hangs up. Screenshots of the
# incoming-call screen and of the cheek guard are written and their paths printed.
#   scripts/demo.sh [--screen qvga|vga] [--orientation portrait|landscape] [BUILD_DIR]
#   scripts/demo.sh --check [OPTIONS]   only checks the options
# The device is $DORVANE_DEVICE (else ./device), the screenshots go to $DORVANE_DEMO_OUT (else
# ./demo-out). The device is made afresh with the screen and orientation given, else with those
# it had. A phone still running on it (a server, Dialcore) is stopped first. Where a display
# exists the phone is shown in a desktop window and stays there afterwards, with Dialcore
# running, so that a person can place calls by hand (dorvane-device-tool call incoming NUMBER,
# then tap ANSWER or press the keys).
set -euo pipefail
usage() {
    echo "demo: $1" >&2
    echo "usage: scripts/run.sh [--screen qvga|vga] [--orientation portrait|landscape]" >&2
    exit 2
}
screen= orientation= build=build check=
while [ $# -gt 0 ]; do
    case $1 in
    --check) check=1 ;;
    --screen)
        [ "${2:-}" = qvga ] || [ "${2:-}" = vga ] || usage "--screen needs qvga or vga"
        screen=$2
        shift
        ;;
    --orientation)
        [ "${2:-}" = portrait ] || [ "${2:-}" = landscape ] || usage "--orientation needs portrait or landscape"
        orientation=$2
        shift
        ;;
    -*) usage "unknown option '$1'" ;;
    *) build=$1 ;;
    esac
    shift
done
[ -z "$check" ] || exit 0
tool="$build/devicetool/dorvane-device-tool"
dialcore="$build/Dialcore/Dialcore"
for program in "$tool" "$dialcore"; do
    if [ ! -x "$program" ]; then
        echo "demo: $program is missing; build first (bash scripts/run.sh builds and runs this)" >&2
        exit 1
    fi
done
export DORVANE_DEVICE=${DORVANE_DEVICE:-$PWD/device}
out=${DORVANE_DEMO_OUT:-$PWD/demo-out}
mkdir -p "$out"

# Waits until a command succeeds (every 0.1 s, at most 30 s).
wait_for() {
    local what=$1
    shift
    for _ in $(seq 300); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    echo "demo: timed out waiting for $what" >&2
    exit 1
}
window_is() {  # CLASS STATE: the window of that class is visible or hidden
    "$tool" windows | grep "\"$1\"" | grep -q " $2"
}
phone_is() {  # WORD in the phone's state line
    "$tool" call status | grep -i '^status' | grep -q "$1"
}
phone_idle() {
    ! "$tool" call status | grep -i '^status' | grep -qE 'incoming|calling|connected'
}
# A screenshot once the screen has settled.
settled_shot() {
    "$tool" wait >/dev/null
    "$tool" screenshot "$1"
}
# The screen and orientation the device had, unless given.
setting() {
    sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\([a-z]*\).*/\1/p" "$DORVANE_DEVICE/device.conf" 2>/dev/null | tail -1
}
screen=${screen:-$(setting screen)}
orientation=${orientation:-$(setting orientation)}

# The phone of an earlier run: its programs end and its server stops.
if "$tool" server status >/dev/null 2>&1; then "$tool" server stop; fi
# The device's server starts the programs of its start-up folder: the home screen and Dialcore.
if [ -z "${DORVANE_PROGRAMS:-}" ] && [ ! -d "$build/programs" ]; then
    export DORVANE_PROGRAMS="$build/Dialcore:$build/platform/standins"
fi
"$tool" create --replace ${screen:+--screen "$screen"} ${orientation:+--orientation "$orientation"}
"$tool" server start
"$tool" info

wait_for "Dialcore to start" window_is ClassCheekGuard hidden

echo "Ava Brown calls"
"$tool" call incoming "+1 (617) 555-0155"
wait_for "the incoming-call screen" window_is ClassCheekGuard visible
wait_for "the ring" phone_is incoming
echo "incoming-call screen: $(settled_shot "$out/incoming-call.png")"
"$tool" sound status || true

echo "TALK answers"
"$tool" key talk
wait_for "the connection" phone_is connected
wait_for "the cheek guard" window_is ClassCheekGuard visible
echo "cheek guard: $(settled_shot "$out/cheek-guard.png")"

echo "END hangs up"
"$tool" key end
wait_for "the end of the call" phone_idle
wait_for "the screen to go" window_is ClassCheekGuard hidden
"$tool" call status

# The device server opens a desktop window whenever a display is present.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "The phone stays on the desktop with Dialcore running."
    echo "Place a call with: DORVANE_DEVICE=$DORVANE_DEVICE $tool call incoming NUMBER"
    echo "In the window the mouse is the pen; F1/F2 are the soft keys, F3 TALK, F4 END. Screenshots in $out"
    exit 0
fi
# Headless: a second start asked to close the first copy ends Dialcore in the orderly way (the
# device does not start it again), then the server stops and its programs end with it.
DORVANE_MESSAGEBOX_ANSWER=yes "$dialcore"
wait_for "Dialcore to end" sh -c "! '$tool' windows | grep -q ClassDialcore"
"$tool" server stop
echo "screenshots in $out"
