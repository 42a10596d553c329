# shellcheck shell=bash
# Sourced by the scripts that run the Windows programs under wine: the
# Windows build's tests (build-windows.sh), the packages' tests
# (test-windows-packages.sh) and the Windows screenshot
# (screenshot-windows.sh). The one environment they run wine in and the
# steps of starting it; the display without a screen comes with it, from
# lib/xvfb.sh.
#
#   wine_env PREFIX [OVERRIDE...]  exports the environment of a run in the
#                                  prefix PREFIX; an OVERRIDE
#                                  ("winemenubuilder.exe=d") is added to
#                                  wine_dll_overrides
#   wine_utf8_arguments            exports LC_ALL=C.UTF-8, for runs that
#                                  pass non-ASCII arguments
#   wine_start_server SECONDS      starts the prefix's server, detached
#   wine_unmanaged_windows         lets wine place and hide its windows
#   wine_write_runner FILE         writes a script that runs a program in
#                                  the environment exported now
#   start_private_xvfb WORKDIR, stop_private_xvfb   (lib/xvfb.sh)

# shellcheck source=lib/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# What wine must not load in a prefix of ours: no .NET or HTML engine, and
# no ALSA sound driver (on a machine without sound devices it only fills the
# logs with ALSA's complaints; WinMM then lists no MIDI devices).
wine_dll_overrides='mscoree,mshtml=;winealsa.drv=d'

# Quiet (no debug channels) and in UTF-8.
wine_env() {
  local prefix=$1 overrides=$wine_dll_overrides extra
  shift
  for extra in "$@"; do overrides+=";$extra"; done
  export WINEPREFIX=$prefix WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES=$overrides
}

# Under the C locale wine mangles non-ASCII arguments (the Japanese file
# names of the tests).
wine_utf8_arguments() {
  export LC_ALL=C.UTF-8
}

# Starts the wine server of the prefix, detached from this script's pipes:
# a server started by a program would inherit the pipes that program was
# given and hold them open, and whatever reads them (CTest, a $(...)) would
# wait for it, or hang. SECONDS: how long it stays after the last program
# ends, or "forever": until `wineserver -k`.
wine_start_server() {
  local persist=-p$1
  if [ "$1" = forever ]; then persist=-p; fi
  wineserver "$persist" </dev/null >/dev/null 2>&1 &
}

# Our X servers have no window manager. wine hands its windows to one by
# default and, when one is hidden, waits up to 2 s for the window manager to
# take it away: every closed window of a test would cost that. Unmanaged,
# wine places and hides them itself at once. Kept in the prefix.
wine_unmanaged_windows() {
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
}

# Writes FILE, a script that runs a Windows program in the prefix and with
# the overrides exported now, quietly and with UTF-8 arguments: how CTest
# starts one (its CMAKE_CROSSCOMPILING_EMULATOR).
wine_write_runner() {
  cat >"$1" <<RUNNER
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8 WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
exec wine "\$@"
RUNNER
  chmod +x "$1"
}
