#!/usr/bin/env bash
# Start-up benchmark: how long the editor takes from being started until its
# window is painted on the screen, and how much memory it needs for that,
# beside two bare Qt windows with the same controls: one with the editor's
# fonts (vantreo-startup-baseline), one with Qt's default font
# (vantreo-startup-bare), which is the floor the goal is measured against.
#
# All programs run under a private Xvfb with the start-up probe preloaded
# (libvantreo-startup-probe.so, LD_PRELOAD): the probe notes the time of the
# first finished paint of the window and ends the program there. Runs of the
# programs are interleaved (ABC CBA ABC ...) so that drifting machine load
# falls on all alike.
#
# Figures per program:
#   paint  exec -> first painted window (the probe's clock against the launch
#          time taken just before the fork)
#   exit   exec -> process gone (paint plus tearing down), timed by this script
#   RSS    peak resident set of the whole process (/usr/bin/time -f %M),
#          median over separate runs, so the timed runs carry no wrapper
# The time ratio judged against the goal is the median of the ratios of the
# back-to-back pairs, which holds steady while other work loads the machine;
# the ratios of the plain medians and means are printed beside it.
#
# Usage: startup-bench.sh [options] [PROGRAM [BASELINE [BARE]]]
#   -n RUNS     timed runs per program (default 20)
#   -w RUNS     warm-up runs per program, not counted (default 3)
#   -m RUNS     peak-memory runs per program (default 5)
#   -p PROBE    the probe library (default: next to BASELINE)
#   --check     exit with status 1 if the goal (time <= 1.10 x the bare
#               window with Qt's default font, peak RSS <= it + 2 MiB) is missed
# PROGRAM defaults to build/vantreo, BASELINE to build/vantreo-startup-baseline,
# BARE to build/vantreo-startup-bare (next to BASELINE).
set -euo pipefail
export LC_ALL=C   # $EPOCHREALTIME and awk must use a decimal point

runs=20 warmup=3 memruns=5 probe="" check=0
time_goal=1.10 rss_goal_mb=2
args=()
while (($#)); do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -w) warmup=$2; shift 2 ;;
    -m) memruns=$2; shift 2 ;;
    -p) probe=$2; shift 2 ;;
    --check) check=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
prog=${args[0]:-build/vantreo}
base=${args[1]:-build/vantreo-startup-baseline}
bare=${args[2]:-$(dirname "$base")/vantreo-startup-bare}
probe=${probe:-$(dirname "$base")/libvantreo-startup-probe.so}

for f in "$prog" "$base" "$bare"; do
  [[ -x $f ]] || { echo "not an executable: $f (build it first)" >&2; exit 2; }
done
[[ -f $probe ]] || { echo "probe library not found: $probe (build vantreo-startup-probe)" >&2; exit 2; }
for tool in Xvfb /usr/bin/time timeout; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (see scripts/deps.sh)" >&2; exit 2; }
done
probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")

work=$(mktemp -d)
# shellcheck source=../../scripts/lib/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"
cleanup() {
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server on the first free display number (DISPLAY is set).
start_private_xvfb "$work"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_DEBUG_PLUGINS QT_LOGGING_RULES || true

# One timed run of $1; appends "paint_ms=... rss_kb=... exit_ms=..." to $2.
# The launch time is taken with bash's built-in clock right before the fork,
# and no wrapper process sits between this shell and the program.
timed_run() {
  local exe=$1 out=$2 t0 t1 rc=0 before
  before=$(wc -l <"$out")
  t0=$EPOCHREALTIME
  VANTREO_STARTUP_T0=$t0 VANTREO_STARTUP_REPORT=$out VANTREO_STARTUP_TIMEOUT=30 \
    LD_PRELOAD=$probe "$exe" >/dev/null 2>>"$work/stderr.log" || rc=$?
  t1=$EPOCHREALTIME
  if ((rc != 0)) || (($(wc -l <"$out") != before + 1)); then
    echo "run of $exe failed (status $rc, no paint reported); its messages:" >&2
    tail -n 20 "$work/stderr.log" >&2
    exit 1
  fi
  # Add the exit time to the probe's line.
  local line
  line=$(tail -n 1 "$out")
  sed -i '$d' "$out"
  awk -v a="$t0" -v b="$t1" -v l="$line" 'BEGIN { printf "%s exit_ms=%.3f\n", l, (b - a) * 1000 }' >>"$out"
}

# Warm-up and first check, under an outside watchdog: a program that ignores
# the probe (no Qt, or never shows its window) must not hang here.
checked_run() {
  local exe=$1 rc=0 before
  before=$(wc -l <"$work/warmup.txt")
  VANTREO_STARTUP_REPORT=$work/warmup.txt VANTREO_STARTUP_TIMEOUT=30 \
    LD_PRELOAD=$probe timeout 40 "$exe" >/dev/null 2>>"$work/stderr.log" || rc=$?
  if ((rc != 0)); then
    if ((rc == 124)); then
      echo "$exe did not finish within 40 s: the probe did not see a painted window" >&2
    else
      echo "$exe failed with status $rc" >&2
    fi
    tail -n 20 "$work/stderr.log" >&2
    exit 1
  fi
  if (($(wc -l <"$work/warmup.txt") != before + 1)); then
    echo "$exe ended without a painted window being seen: is it a Qt 6 Widgets program that shows a window?" >&2
    exit 1
  fi
}

mem_run() {
  local exe=$1 out=$2
  VANTREO_STARTUP_REPORT=$work/memprobe.txt VANTREO_STARTUP_TIMEOUT=30 \
    LD_PRELOAD=$probe /usr/bin/time -f %M -a -o "$out" "$exe" >/dev/null 2>>"$work/stderr.log"
}

: >"$work/a.txt"; : >"$work/b.txt"; : >"$work/c.txt"; : >"$work/a.rss"; : >"$work/b.rss"; : >"$work/c.rss"
: >"$work/warmup.txt"
echo "display $DISPLAY; $warmup warm-up, $memruns memory and $runs timed runs per program" >&2
for _ in $(seq "$warmup"); do checked_run "$prog"; checked_run "$base"; checked_run "$bare"; done
for _ in $(seq "$memruns"); do mem_run "$prog" "$work/a.rss"; mem_run "$base" "$work/b.rss"; mem_run "$bare" "$work/c.rss"; done
for i in $(seq "$runs"); do
  if ((i % 2)); then
    timed_run "$prog" "$work/a.txt"; timed_run "$base" "$work/b.txt"; timed_run "$bare" "$work/c.txt"
  else
    timed_run "$bare" "$work/c.txt"; timed_run "$base" "$work/b.txt"; timed_run "$prog" "$work/a.txt"
  fi
done

# field FILE KEY -> the values of KEY=..., one a line
field() { sed -n "s/.*\\b$2=\\([-0-9.]*\\).*/\\1/p" "$1"; }
mean() { awk '{ s += $1; n++ } END { printf "%.1f", s / n }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.1f", v[(NR + 1) / 2]; else printf "%.1f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Ratio of each interleaved pair of runs of the program and a baseline (made
# close together), then their median: drifting load cancels out within a pair.
pair_median() {
  paste <(field "$work/a.txt" paint_ms) <(field "$1" paint_ms) |
    awk '{ printf "%.6f\n", $1 / $2 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.3f", v[(NR + 1) / 2]; else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# One line of the table: name, then the figures of its files.
row() {
  local name=$1 t=$2 r=$3
  printf '%s %s %s %s %s %s\n' "$name" "$(field "$t" paint_ms | mean)" "$(field "$t" paint_ms | median)" \
    "$(field "$t" exit_ms | mean)" "$(field "$t" exit_ms | median)" "$(awk '/^[0-9]+$/' "$r" | median)"
}
{
  row "$prog" "$work/a.txt" "$work/a.rss"
  row "$base" "$work/b.txt" "$work/b.rss"
  row "$bare" "$work/c.txt" "$work/c.rss"
  echo "pairs $(pair_median "$work/b.txt") $(pair_median "$work/c.txt")"
} >"$work/summary"

awk -v runs="$runs" -v tg="$time_goal" -v rg="$rss_goal_mb" -v check="$check" '
$1 == "pairs" { pb = $2; pc = $3; next }
{ n++; name[n] = $1; pm[n] = $2; pd[n] = $3; em[n] = $4; ed[n] = $5; rss[n] = $6 }
END {
  w = 8; for (i = 1; i <= n; i++) if (length(name[i]) > w) w = length(name[i])
  printf "%-*s %5s %12s %12s %12s %12s %12s\n", w, "program", "runs", "paint mean", "paint median", "exit mean", "exit median", "peak RSS MiB"
  for (i = 1; i <= n; i++)
    printf "%-*s %5d %9.1f ms %9.1f ms %9.1f ms %9.1f ms %12.1f\n", w, name[i], runs, pm[i], pd[i], em[i], ed[i], rss[i] / 1024
  printf "\n"
  split("same-font baseline|bare window, Qt default font", what, "|")
  pair[2] = pb; pair[3] = pc
  for (i = 2; i <= 3; i++) {
    d = (rss[1] - rss[i]) / 1024; if (d > -0.05 && d < 0.05) d = 0
    printf "against the %s: paint %.3f (median of paired runs); medians %.3f, means %.3f; exit medians %.3f; peak RSS %+.1f MiB\n", \
      what[i - 1], pair[i], pd[1] / pd[i], pm[1] / pm[i], ed[1] / ed[i], d
  }
  drss = (rss[1] - rss[3]) / 1024
  ok_t = (pc <= tg); ok_m = (drss <= rg)
  printf "goal against the bare window: paint <= %.2fx: %s; peak RSS <= + %d MiB: %s\n", tg, ok_t ? "met" : "MISSED", rg, ok_m ? "met" : "MISSED"
  if (check && !(ok_t && ok_m)) exit 1
}' "$work/summary"
