#!/usr/bin/env bash
# Builds the release benchmarks and prints every figure of bench/goals.txt against its goal, one
# line each: the benchmark, the figure, its goal and PASS, FAIL or MISSING (no such benchmark, or
# none of its runs gave the figure). Each benchmark runs five times; a figure is the median of the
# five runs, or what its line in goals.txt asks for. Exits 0 when every figure passes.
#   bash bench/report.sh [--no-build] [--keep DIR]
#     --no-build   run what is built in the build folder as it is
#     --keep DIR   keep the benchmarks' JSON output and console logs in DIR
# The build folder is $DORVANE_BUILD (build by default), made as scripts/run.sh makes it;
# $DORVANE_JOBS sets the number of build jobs (the number of processors by default).
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
keep=""
while [ $# -gt 0 ]; do
    case "$1" in
    --no-build) build=0 ;;
    --keep)
        [ $# -ge 2 ] || { echo "report.sh: --keep needs a folder" >&2; exit 2; }
        keep=$2
        shift
        ;;
    -h | --help)
        sed -n '2,10s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "report.sh: unknown argument: $1 (see --help)" >&2
        exit 2
        ;;
    esac
    shift
done

dir=${DORVANE_BUILD:-build}
goals=bench/goals.txt
if [ "$build" = 1 ]; then
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
    cmake --build "$dir" -j "${DORVANE_JOBS:-$(nproc)}" --target dorvane_benchmarks
fi
if [ ! -d "$dir/bench" ]; then
    echo "report.sh: no benchmarks in $dir/bench (build them first)" >&2
    exit 2
fi

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    out=$(cd "$keep" && pwd)
else
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi

# One filter for every benchmark goals.txt names, each name matched from its start up to its end
# or a "/".
filter=$(awk '!/^[[:space:]]*(#|$)/ { printf "%s^(%s)(/|$)", sep, $1; sep = "|" }' "$goals")

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for program in "$dir"/bench/*_bench; do
    [ -x "$program" ] || continue
    name=$(basename "$program")
    listed=$("$program" --benchmark_list_tests=true --benchmark_filter="$filter" 2>/dev/null || true)
    [ -n "$listed" ] || continue
    echo "running $name ($(echo "$listed" | wc -l) benchmarks, five runs each)" >&2
    if ! "$program" --benchmark_filter="$filter" --benchmark_repetitions=5 \
        --benchmark_out="$out/$name.json" --benchmark_out_format=json >"$out/$name.log" 2>&1; then
        echo "  $name ended with an error; its log: ${keep:+$out/}$name.log" >&2
        tail -n 5 "$out/$name.log" | sed 's/^/  | /' >&2
    fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$goals" "$out" "$load_before" "$load_after" <<'PY'
import glob
import json
import os
import re
import statistics
import sys

goals_path, out_dir, load_before, load_after = sys.argv[1:5]

# Every run of every benchmark, by its name: the figures of its runs, and the errors of those
# that failed.
runs = {}
for path in sorted(glob.glob(os.path.join(out_dir, "*.json"))):
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        print(f"report.sh: {os.path.basename(path)} is not readable JSON: {e}", file=sys.stderr)
        continue
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b.get("run_name", b.get("name", ""))
        entry = runs.setdefault(name, {"figures": [], "errors": []})
        if b.get("error_occurred"):
            entry["errors"].append(b.get("error_message", "error"))
            continue
        figures = {k: v for k, v in b.items() if isinstance(v, (int, float)) and not isinstance(v, bool)}
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}.get(b.get("time_unit", "ns"), 1e-6)
        if "real_time" in b:
            figures["real_ms"] = b["real_time"] * scale
            figures["real_us"] = b["real_time"] * scale * 1e3
        entry["figures"].append(figures)

tests = {"<": lambda v, g: v < g, "<=": lambda v, g: v <= g, ">": lambda v, g: v > g, ">=": lambda v, g: v >= g}
over = {"median": statistics.median, "max": max, "min": min}

lines = []
bad_goals = 0
with open(goals_path) as f:
    for number, text in enumerate(f, 1):
        fields = text.split("#", 1)[0].split()
        if not fields:
            continue
        if len(fields) not in (4, 5) or fields[2] not in tests or (len(fields) == 5 and fields[4] not in over):
            print(f"report.sh: {goals_path}:{number}: not a goal: {text.strip()}", file=sys.stderr)
            bad_goals += 1
            continue
        pattern, figure, test, goal = fields[:4]
        how = fields[4] if len(fields) == 5 else "median"
        try:
            matcher = re.compile(f"^(?:{pattern})(?:/|$)")
            goal_value = float(goal)
        except (re.error, ValueError) as e:
            print(f"report.sh: {goals_path}:{number}: {e}", file=sys.stderr)
            bad_goals += 1
            continue
        names = sorted(n for n in runs if matcher.match(n))
        if not names:
            lines.append((pattern, figure, "-", f"{test} {goal}", "MISSING", "no such benchmark"))
            continue
        for name in names:
            entry = runs[name]
            shown = re.sub(r"/(iterations:\d+|manual_time|real_time)", "", name)
            values = [r[figure] for r in entry["figures"] if figure in r]
            failed = len(entry["errors"])
            if not values:
                note = entry["errors"][0] if entry["errors"] else f"no figure {figure}"
                lines.append((shown, figure, "-", f"{test} {goal}", "MISSING", note))
                continue
            value = over[how](values)
            verdict = "PASS" if tests[test](value, goal_value) else "FAIL"
            note = f"{how} of {len(values)} runs" if how != "median" or len(values) != 5 else ""
            if failed:
                verdict = "FAIL"
                note = f"{failed} of {failed + len(values)} runs failed: {entry['errors'][0]}"
            lines.append((shown, figure, f"{value:.4g}", f"{test} {goal}", verdict, note))

width = max([len(l[0]) for l in lines] + [9])
fig_width = max([len(l[1]) for l in lines] + [6])
print(f"load average {load_before} before the runs, {load_after} after; {os.cpu_count()} processors")
print(f"{'benchmark':<{width}}  {'figure':<{fig_width}}  {'value':>9}  {'goal':<9}  result")
for name, figure, value, goal, verdict, note in lines:
    tail = f"  ({note})" if note else ""
    print(f"{name:<{width}}  {figure:<{fig_width}}  {value:>9}  {goal:<9}  {verdict}{tail}")
counts = {v: sum(1 for l in lines if l[4] == v) for v in ("PASS", "FAIL", "MISSING")}
print(f"{counts['PASS']} PASS, {counts['FAIL']} FAIL, {counts['MISSING']} MISSING")
sys.exit(0 if counts["FAIL"] == 0 and counts["MISSING"] == 0 and bad_goals == 0 else 1)
PY
