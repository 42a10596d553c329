# Sourced by the scripts that need a display without a screen. Starts a
# private X server (Xvfb) on the first free display number, which Xvfb picks
# itself and reports once it accepts connections, and exports DISPLAY.
#   start_private_xvfb WORKDIR   (WORKDIR: a scratch folder of the caller)
# The server's process id is in XVFB_PID; stop_private_xvfb ends it.
# -noreset keeps it from resetting each time the last client goes.
start_private_xvfb() {
  local work=$1 dfd
  exec {dfd}>"$work/display"
  Xvfb -displayfd "$dfd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec {dfd}>&-
  local _
  for _ in $(seq 200); do
    [[ -s $work/display ]] && break
    kill -0 "$XVFB_PID" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; return 1; }
    sleep 0.05
  done
  [[ -s $work/display ]] || { echo "Xvfb did not report a display" >&2; return 1; }
  DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  export DISPLAY
}

stop_private_xvfb() {
  if [[ -n ${XVFB_PID:-} ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}
