#!/usr/bin/env bash
# Takes a picture of the editor window as vantreo.exe draws it under wine:
# the program runs in wine's own desktop window (which draws Windows' window
# frames and title bars) on a private X server without a screen; once the
# window is up, the part of the desktop it covers is saved as a PNG.
#
#   scripts/screenshot-windows.sh [output.png]
#
# Default: docs/window-windows.png. Build first (bash scripts/build-windows.sh
# --no-test); the wine prefix is the one of that build's cache.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh shots windows

out=${1:-docs/window-windows.png}
exe=build-windows/vantreo.exe
if [ ! -f "$exe" ]; then
  echo "screenshot-windows: $exe not found; build first (bash scripts/build-windows.sh --no-test)" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
cache=${VANTREO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantreo-windows}
# The wine prefix is the cache's: not while a build runs its tests in it.
# shellcheck source=lib/cache-lock.sh
. scripts/lib/cache-lock.sh
lock_cache "$cache" screenshot-windows
# shellcheck source=lib/wine.sh
. scripts/lib/wine.sh
wine_env "$cache/wine-prefix"

work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; stop_private_xvfb; rm -rf "$work"' EXIT
start_private_xvfb "$work"
wine_start_server 60
wine cmd /c exit </dev/null >/dev/null 2>&1

# The desktop is made a little larger than the window, which the program
# puts in the middle of the screen.
wine explorer /desktop=Vantreo,480x420 "$(winepath -w "$exe")" </dev/null >"$work/wine.log" 2>&1 &
# The program's window, a child of wine's desktop window on the X server.
id=""
for _ in $(seq 300); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Vantreo"/ && !/Wine desktop/ { print $1; exit }')
  [ -n "$id" ] && break
  sleep 0.1
done
if [ -z "$id" ]; then
  echo "screenshot-windows: the window did not appear" >&2
  xwininfo -root -tree >&2 || true
  exit 1
fi
sleep 2  # the first paint, and wine's frame around it
# wine draws the frame and title bar inside the window it gives the X
# server: its geometry is the picture's.
geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /Width:/ {w=$NF} /Height:/ {h=$NF} END {printf "%dx%d+%d+%d", w, h, x, y}')
import -window root -crop "$geometry" +repage "$out"
echo "screenshot-windows: $out ($geometry)"
