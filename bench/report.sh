#!/usr/bin/env bash
# Builds the release benchmarks and prints every figure of bench/goals.txt against its goal, one
# line each: the benchmark, the figure, its value, its goal, PASS, FAIL or MISSING (no such
# benchmark, or none of its runs gave the figure), the machine's load average at the start and
# at the end of the program that ran it, and the share of the processors' time that the host of
# a virtual machine took from them meanwhile (steal time). Each benchmark runs five times (unless
# it sets its own number of runs). A figure that a benchmark takes over its samples (a median, a 99th
# percentile, the slowest) is taken over the samples of all runs together; any other is the
# median of the runs. A goal line that asks for max or min takes that over the runs' own figures.
# Exits 0 when every figure passes.
#   bash bench/report.sh [--no-build] [--keep DIR]
#     --no-build   run what is built in the build folder as it is
#     --keep DIR   keep the benchmarks' JSON output, samples and console logs in DIR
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
        awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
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

# The samples the benchmarks hand over (bench/samples.h), and each program's load average at its
# start and its end, and the time stolen from the processors while it ran.
mkdir -p "$out/samples"
export DORVANE_BENCH_SAMPLES="$out/samples"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The processors' times so far (/proc/stat, in clock ticks): all of them, then the stolen part.
processor_times() { awk '$1 == "cpu" { t = 0; for (i = 2; i <= 9; ++i) t += $i; print t, $9; exit }' /proc/stat; }
# The stolen share between two readings of processor_times, as a percentage (none when not a
# tick passed between them).
stolen_share() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        share = y[1] > x[1] ? 100 * (y[2] - x[2]) / (y[1] - x[1]) : 0
        printf "%.1f%%\n", share
    }'
}
stolen_before=$(processor_times)
for program in "$dir"/bench/*_bench; do
    [ -x "$program" ] || continue
    name=$(basename "$program")
    listed=$("$program" --benchmark_list_tests=true --benchmark_filter="$filter" 2>/dev/null || true)
    [ -n "$listed" ] || continue
    echo "running $name ($(echo "$listed" | wc -l) benchmarks, five runs each)" >&2
    start_load=$(cut -d' ' -f1 /proc/loadavg)
    start_times=$(processor_times)
    if ! "$program" --benchmark_filter="$filter" --benchmark_repetitions=5 \
        --benchmark_out="$out/$name.json" --benchmark_out_format=json >"$out/$name.log" 2>&1; then
        echo "  $name ended with an error; its log: ${keep:+$out/}$name.log" >&2
        tail -n 5 "$out/$name.log" | sed 's/^/  | /' >&2
    fi
    echo "$start_load $(cut -d' ' -f1 /proc/loadavg)" >"$out/$name.load"
    stolen_share "$start_times" "$(processor_times)" >"$out/$name.stolen"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
stolen=$(stolen_share "$stolen_before" "$(processor_times)")

python3 - "$goals" "$out" "$load_before" "$load_after" "$stolen" <<'PY'
import glob
import json
import math
import os
import re
import statistics
import sys

goals_path, out_dir, load_before, load_after, stolen_all = sys.argv[1:6]


def nearest_rank(samples, q):
    """The q-quantile by nearest rank, as the benchmarks take it (bench/reference.h)."""
    ordered = sorted(samples)
    rank = math.ceil(q * len(ordered))
    return ordered[min(max(rank, 1), len(ordered)) - 1]


def read_samples(program, number):
    """A set of samples that a run handed over: its figures {name: (quantile, scale)} and its
    samples; None when the set cannot be read."""
    path = os.path.join(out_dir, "samples", f"{program}.{int(number)}")
    try:
        with open(path) as f:
            lines = f.read().split("\n")
        figures = {}
        for spec in lines[0].split():
            name, quantile, scale = spec.rsplit(":", 2)
            figures[name] = (float(quantile), float(scale))
        return figures, [float(v) for v in lines[1:] if v.strip()]
    except (OSError, ValueError) as e:
        print(f"report.sh: the samples {path} cannot be read: {e}", file=sys.stderr)
        return None


# Every run of every benchmark, by its name: the figures of its runs, the errors of those that
# failed, the samples they handed over (pooled) with the figures to take over them, the load
# average at the start and the end of the program that ran it, and the time stolen meanwhile.
runs = {}
for path in sorted(glob.glob(os.path.join(out_dir, "*.json"))):
    program = os.path.basename(path)[: -len(".json")]
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        print(f"report.sh: {os.path.basename(path)} is not readable JSON: {e}", file=sys.stderr)
        continue
    try:
        with open(os.path.join(out_dir, program + ".load")) as f:
            load = "-".join(f.read().split())
    except OSError:
        load = "?"
    try:
        with open(os.path.join(out_dir, program + ".stolen")) as f:
            stolen = f.read().strip() or "?"
    except OSError:
        stolen = "?"
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b.get("run_name", b.get("name", ""))
        entry = runs.setdefault(name, {"figures": [], "errors": [], "samples": [], "pooled": {}, "sets": 0,
                                       "lost": 0, "load": load, "stolen": stolen})
        if b.get("error_occurred"):
            entry["errors"].append(b.get("error_message", "error"))
            continue
        figures = {k: v for k, v in b.items() if isinstance(v, (int, float)) and not isinstance(v, bool)}
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}.get(b.get("time_unit", "ns"), 1e-6)
        if "real_time" in b:
            figures["real_ms"] = b["real_time"] * scale
            figures["real_us"] = b["real_time"] * scale * 1e3
        entry["figures"].append(figures)
        if "samples_set" in figures:
            handed = read_samples(program, figures["samples_set"])
            if handed:
                entry["pooled"].update(handed[0])
                entry["samples"].extend(handed[1])
                entry["sets"] += 1
            else:
                entry["lost"] += 1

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
            lines.append((pattern, figure, "-", f"{test} {goal}", "MISSING", "-", "-", "no such benchmark"))
            continue
        for name in names:
            entry = runs[name]
            shown = re.sub(r"/(iterations:\d+|repeats:\d+|manual_time|real_time)", "", name)
            values = [r[figure] for r in entry["figures"] if figure in r]
            failed = len(entry["errors"])
            if not values:
                note = entry["errors"][0] if entry["errors"] else f"no figure {figure}"
                lines.append((shown, figure, "-", f"{test} {goal}", "MISSING", entry["load"], entry["stolen"], note))
                continue
            if figure in entry["pooled"] and entry["samples"] and len(fields) == 4:
                # Over the samples of every run together (a line that asks for max or min holds
                # each run's own figure to the goal instead).
                quantile, scale = entry["pooled"][figure]
                value = nearest_rank(entry["samples"], quantile) * scale
                note = f"{len(entry['samples'])} samples of {entry['sets']} runs"
                if entry["lost"]:
                    note += f"; the samples of {entry['lost']} runs were lost"
            else:
                value = over[how](values)
                note = f"{how} of {len(values)} runs" if how != "median" or len(values) != 5 else ""
            verdict = "PASS" if tests[test](value, goal_value) else "FAIL"
            if failed:
                verdict = "FAIL"
                note = f"{failed} of {failed + len(values)} runs failed: {entry['errors'][0]}"
            lines.append((shown, figure, f"{value:.4g}", f"{test} {goal}", verdict, entry["load"], entry["stolen"],
                          note))

width = max([len(l[0]) for l in lines] + [9])
fig_width = max([len(l[1]) for l in lines] + [6])
load_width = max([len(l[5]) for l in lines] + [4])
stolen_width = max([len(l[6]) for l in lines] + [6])
print(f"load average {load_before} before the runs, {load_after} after; {os.cpu_count()} processors; "
      f"{stolen_all} of their time stolen")
print("(load: the load average at the start and at the end of the program that ran the benchmark;")
print(" stolen: the share of the processors' time that the host took from them while it ran)")
print(f"{'benchmark':<{width}}  {'figure':<{fig_width}}  {'value':>9}  {'goal':<9}  {'load':<{load_width}}  "
      f"{'stolen':<{stolen_width}}  result")
for name, figure, value, goal, verdict, load, stolen, note in lines:
    tail = f"  ({note})" if note else ""
    print(f"{name:<{width}}  {figure:<{fig_width}}  {value:>9}  {goal:<9}  {load:<{load_width}}  "
          f"{stolen:<{stolen_width}}  {verdict}{tail}")
counts = {v: sum(1 for l in lines if l[4] == v) for v in ("PASS", "FAIL", "MISSING")}
print(f"{counts['PASS']} PASS, {counts['FAIL']} FAIL, {counts['MISSING']} MISSING")
sys.exit(0 if counts["FAIL"] == 0 and counts["MISSING"] == 0 and bad_goals == 0 else 1)
PY
