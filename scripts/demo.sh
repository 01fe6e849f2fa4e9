#!/usr/bin/env bash
# The main job: a fresh simulated phone with the whole suite on it. A sample contact calls;
# Dialcore's incoming-call screen comes up, TALK answers, the cheek guard shows, END hangs up.
# A text message arrives from her. Dialrules blocks a number, and the next call from it is
# rejected without a ring. Zonefinder looks up the caller's area code. Contacts shows the
# favourites, the contact list, a contact's page and History with those calls and the message.
# A screenshot of each screen is written and its path printed.
#   scripts/demo.sh [--screen qvga|vga] [--orientation portrait|landscape] [--clock TIME] [BUILD_DIR]
#   scripts/demo.sh --check [OPTIONS]   only checks the options
# The device is $DORVANE_DEVICE (else ./device), the screenshots go to $DORVANE_DEMO_OUT (else
# ./demo-out). The device is made afresh with the screen and orientation given, else with those
# it had; --clock YYYY-MM-DDTHH:MM:SS sets its clock (in the UTC zone) to that time at the first
# step and to the next whole minute at each later one, so that every run shows the same times;
# else it keeps the host's. A phone still running on it (a server, its programs) is stopped first.
# Where a display exists the phone is shown in a desktop window and stays there afterwards, with
# Dialcore running, so that a person can place calls by hand (dorvane-device-tool call incoming
# NUMBER, then tap ANSWER or press the keys) and start the programs; the script itself ends.
# The programs it starts keep none of its descriptors: what they write goes to the device's
# log/NAME.log, as for every program the device starts.
set -euo pipefail
usage() {
    echo "demo: $1" >&2
    echo "usage: scripts/run.sh [--screen qvga|vga] [--orientation portrait|landscape] [--clock TIME]" >&2
    exit 2
}
screen= orientation= clock= build=build check=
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
    --clock)
        [[ "${2:-}" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] &&
            date -u -d "${2/T/ }" +%s >/dev/null 2>&1 || usage "--clock needs a time YYYY-MM-DDTHH:MM:SS"
        clock=$2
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
dialrules="$build/Dialrules/Dialrules"
zonefinder="$build/Zonefinder/Zonefinder"
contacts="$build/Contacts/Contacts"
for program in "$tool" "$dialcore" "$dialrules" "$zonefinder" "$contacts"; do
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
# A screenshot once the screen has settled, and where it is: shot NAME FILE.
shot() {
    "$tool" wait >/dev/null
    "$tool" screenshot "$out/$2" >/dev/null
    echo "$1: $out/$2"
}
# The screen and orientation the device had, unless given.
setting() {
    [ -f "$DORVANE_DEVICE/device.conf" ] || return 0
    sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\([a-z]*\).*/\1/p" "$DORVANE_DEVICE/device.conf" | tail -1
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
# With --clock, the device's clock reads that time (UTC) at the first step and is set to the
# next whole minute at each later one: the screens show the same times at every run.
clock_step=0
next_clock_step() {
    [ -n "$clock" ] || return 0
    local conf="$DORVANE_DEVICE/device.conf"
    local at=$(($(date -u -d "${clock/T/ }" +%s) + clock_step * 60))
    clock_step=$((clock_step + 1))
    (
        umask 077
        grep -v -e '^[[:space:]]*clock_offset[[:space:]]*=' -e '^[[:space:]]*timezone[[:space:]]*=' "$conf" >"$conf.new" || true
        printf 'timezone = UTC\nclock_offset = %s\n' $((at - $(date -u +%s))) >>"$conf.new"
        mv "$conf.new" "$conf"
    )
}
next_clock_step
"$tool" server start
"$tool" info
mkdir -p "$out"

# Where the screens are tapped: the screen's size and icon size.
screen=$(setting screen)
orientation=$(setting orientation)
if [ "$screen" = vga ]; then I=64 s=32 width=480 height=640; else I=32 s=16 width=240 height=320; fi
if [ "$orientation" = landscape ]; then t=$width width=$height height=$t; fi

visible_screens() {  # PID: the visible windows of that program, its menus aside
    "$tool" windows | awk -v pid="$1" '$2 == pid && / visible/ && !/"ClassMenu"/' | wc -l
}
screens_are() {  # PID COUNT
    [ "$(visible_screens "$1")" -eq "$2" ]
}
# Taps X Y until the program shows COUNT screens (a tap within a second of a closing screen or
# menu is not taken as a press).
tap_until_screens() {
    local x=$1 y=$2 pid=$3 count=$4
    for _ in $(seq 10); do
        "$tool" tap "$x" "$y" >/dev/null
        for _ in $(seq 15); do
            if screens_are "$pid" "$count"; then return 0; fi
            sleep 0.1
        done
    done
    echo "demo: the tap at $x,$y did not open the screen" >&2
    exit 1
}
soft_key_y=$((height - I * 3 / 8))

# Starts a program of the suite in the background, as the device starts its programs: it keeps
# none of this script's descriptors (so that whoever reads the script's output sees its end once
# the script is done), and what it writes goes to its log on the device, log/NAME.log.
logs="$DORVANE_DEVICE/log"
mkdir -p -m 700 "$logs"
start_program() {
    local log="$logs/${1##*/}.log"
    (
        for fd in /proc/self/fd/*; do
            fd=${fd##*/}
            if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
        done
        exec "$@"
    ) </dev/null >>"$log" 2>&1 &
}

wait_for "Dialcore to start" window_is ClassCheekGuard hidden

next_clock_step
echo "Ava Brown calls"
"$tool" call incoming "+1 (617) 555-0155"
wait_for "the incoming-call screen" window_is ClassCheekGuard visible
wait_for "the ring" phone_is incoming
shot "incoming-call screen" incoming-call.png
"$tool" sound status || true

echo "TALK answers"
"$tool" key talk
wait_for "the connection" phone_is connected
wait_for "the cheek guard" window_is ClassCheekGuard visible
shot "cheek guard" cheek-guard.png
# She talks for two whole seconds at least, on a fast build too: a call of no talk time gets
# other options on the post-call screen.
talked() {
    local d
    d=$("$tool" call status | sed -n 's/.*connected \([0-9:]*\),.*/\1/p' | head -1)
    [ -n "$d" ] && [ "$d" != 00:00 ] && [ "$d" != 00:01 ]
}
wait_for "two seconds of talk" talked

echo "END hangs up"
"$tool" key end
# The post-call screen closes by itself after 20 s: it is looked at first.
wait_for "the post-call screen" window_is ClassPostCall visible
# A key the screen ignores, as a user looking at it would touch it: its close timer starts
# again, so a slow device still has the full time to show it.
"$tool" type t >/dev/null
shot "post-call screen" post-call.png
"$tool" key left # Close
wait_for "the post-call screen to go" window_is ClassPostCall hidden
wait_for "the end of the call" phone_idle
wait_for "the screen to go" window_is ClassCheekGuard hidden
"$tool" call status

# Each event whose time a screen shows comes at the start of a minute of its own, however long
# the steps before it took.
next_clock_step
echo "Ava Brown sends a text message"
"$tool" sms incoming "+1 (617) 555-0155" "Thanks for the call! See you at six."

next_clock_step
echo "Dialrules blocks (303) 555-0100"
blocklist="$DORVANE_DEVICE/fs/windows/kuvo_blocklist.dat"
start_program "$dialrules"
dialrules_pid=$!
wait_for "Dialrules' main menu" screens_are "$dialrules_pid" 1
"$tool" wait >/dev/null
# Phone Block List is the second row of the main menu; "+ New" the first of its three buttons.
tap_until_screens $((width / 2)) $((I + I + I / 2)) "$dialrules_pid" 2
"$tool" wait >/dev/null
m=$((I > 44 ? 10 : 5))
bottom=$((height - I * 3 / 4 - 1))
third=$(((width - m - s / 4 - m) / 3))
tap_until_screens $((m + third / 2)) $(((bottom - I + bottom - s / 8) / 2)) "$dialrules_pid" 3
"$tool" wait >/dev/null
"$tool" type 3035550100
"$tool" wait >/dev/null
"$tool" key left # Ok
wait_for "the number to be blocked" test -s "$blocklist"
wait_for "the block list" screens_are "$dialrules_pid" 2
shot "block list" block-list.png
"$tool" key left # Done
wait_for "Dialrules' main menu" screens_are "$dialrules_pid" 1
"$tool" wait >/dev/null
tap_until_screens $((width / 4)) "$soft_key_y" "$dialrules_pid" 0 # Exit
wait "$dialrules_pid"

next_clock_step
echo "(303) 555-0100 calls and is rejected"
calls_before=$("$tool" calllog list | grep -c '555-0100' || true)
"$tool" call incoming "(303) 555-0100"
wait_for "the rejection" sh -c "[ \$('$tool' calllog list | grep -c '555-0100') -gt $calls_before ]"
wait_for "the end of the call" phone_idle
if window_is ClassCheekGuard visible; then
    echo "demo: Dialcore showed the blocked caller" >&2
    exit 1
fi
"$tool" calllog list | head -3

next_clock_step
echo "Zonefinder looks up area code 617"
start_program "$zonefinder"
zonefinder_pid=$!
wait_for "Zonefinder's screen" screens_are "$zonefinder_pid" 1
"$tool" wait >/dev/null
"$tool" type 617
"$tool" key enter
shot "area code 617" zonefinder-617.png
"$tool" type q
wait "$zonefinder_pid"

next_clock_step
echo "Contacts shows the favourites, the contact list, a contact's page and History"
start_program "$contacts" -f
contacts_pid=$!
wait_for "Contacts" window_is ClassContacts visible
shot "favourites" contacts-favorites.png
tab_x() { if [ "$width" -gt "$height" ]; then echo $((I > 44 ? 52 : 26)); else echo $((width / 4 * $1 + width / 8)); fi; }
tab_y() { if [ "$width" -gt "$height" ]; then echo $((height / 4 * $1 + height / 8)); else echo $((height - (I > 44 ? 40 : 20))); fi; }
"$tool" tap "$(tab_x 1)" "$(tab_y 1)" >/dev/null
shot "contact list" contacts-list.png
# The first contact, below the first letter's heading, opens its page; Back closes it.
first_row=$((I > 44 ? 6 + 32 + 44 : 3 + 16 + 22))
tap_until_screens $((width / 3)) "$first_row" "$contacts_pid" 2
shot "contact page" contact-page.png
"$tool" key left # Back
wait_for "the contact list" screens_are "$contacts_pid" 1
"$tool" tap "$(tab_x 2)" "$(tab_y 2)" >/dev/null
shot "history" contacts-history.png

# The device server opens a desktop window whenever a display is present.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "The phone stays on the desktop with Dialcore running."
    echo "Place a call with: DORVANE_DEVICE=$DORVANE_DEVICE $tool call incoming NUMBER"
    echo "In the window the mouse is the pen; F1/F2 are the soft keys, F3 TALK, F4 END. Screenshots in $out"
    exit 0
fi
# Headless: a second start asked to close the first copy ends Dialcore in the orderly way (the
# device does not start it again), then the server stops and its programs end with it.
"$contacts" -q
wait "$contacts_pid"
DORVANE_MESSAGEBOX_ANSWER=yes "$dialcore"
wait_for "Dialcore to end" sh -c "! '$tool' windows | grep -q ClassDialcore"
"$tool" server stop
echo "screenshots in $out"
