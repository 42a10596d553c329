#!/usr/bin/env bash
# Takes a picture of the editor window as it starts: runs build/vantreo on a
# virtual X server (no screen needed), waits for the window to appear, saves
# the window with its menu bar as a PNG and ends the program.
#
#   scripts/screenshot.sh [output.png] [program] [ja|en] [menu]
#
# Defaults: docs/window.png, build/vantreo, Japanese. With en the window
# speaks English (chosen as the user chooses it, in settings of the
# picture's own, never the user's); with menu the File menu is open in the
# picture. Needs xvfb, x11-utils, imagemagick and xdotool, which it installs
# when missing (scripts/deps.sh shots).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh shots

out="${1:-docs/window.png}"
prog="${2:-build/vantreo}"
lang="${3:-ja}"
menu="${4:-}"
if [ ! -x "$prog" ]; then
  echo "screenshot: $prog not found; build first (scripts/build.sh)" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
# The settings the program reads (~/.config/Vantreo/Vantreo.conf), in a
# folder of the picture's own.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/Vantreo"
printf '[window]\nlanguage=%s\n' "$lang" > "$config/Vantreo/Vantreo.conf"
export XDG_CONFIG_HOME="$config"

# The part that runs inside the virtual server.
inner() {
  local prog="$1" out="$2" menu="$3"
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
  if [ -n "$menu" ]; then
    # The menu is a window of its own: the picture is of the screen where
    # the window and the open menu are.
    xdotool windowactivate --sync "$id" 2> /dev/null || xdotool windowfocus --sync "$id"
    xdotool key --window "$id" alt+f
    sleep 1
    local x y
    x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { print $NF }')
    y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ { print $NF }')
    import -window root -crop "330x300+$((x - 2))+$((y - 2))" +repage "$out"
  else
    import -window "$id" "$out"
  fi
  # End the program while its display still exists.
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  trap - EXIT
}

# xvfb-run goes through sh, which drops exported functions: pass the text.
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  bash -c "$(declare -f inner); inner \"\$0\" \"\$1\" \"\$2\"" "$prog" "$out" "$menu"
echo "screenshot: $out"
