#!/usr/bin/env bash
# Takes a picture of the editor window as it starts: runs build/vantreo on a
# virtual X server (no screen needed), waits for the window to appear, saves
# the window with its menu bar as a PNG and ends the program.
#
#   scripts/screenshot.sh [output.png] [program]
#
# Defaults: docs/window.png and build/vantreo. Needs xvfb, x11-utils and
# imagemagick, which it installs when missing (scripts/deps.sh shots).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh shots

out="${1:-docs/window.png}"
prog="${2:-build/vantreo}"
if [ ! -x "$prog" ]; then
  echo "screenshot: $prog not found; build first (scripts/build.sh)" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"

# The part that runs inside the virtual server.
inner() {
  local prog="$1" out="$2"
  "$prog" &
  local pid=$!
  # shellcheck disable=SC2064  # the id is fixed now
  trap "kill $pid 2>/dev/null || true" EXIT
  local id=""
  for _ in $(seq 1 100); do
    id=$(xwininfo -root -tree 2>/dev/null |
         awk '/"Vantreo"/ && /313x/ { print $1; exit }')
    [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -z "$id" ]; then
    echo "screenshot: the window did not appear" >&2
    return 1
  fi
  # Let the first paint finish.
  sleep 1
  import -window "$id" "$out"
  # End the program while its display still exists.
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  trap - EXIT
}

# xvfb-run goes through sh, which drops exported functions: pass the text.
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  bash -c "$(declare -f inner); inner \"\$0\" \"\$1\"" "$prog" "$out"
echo "screenshot: $out"
