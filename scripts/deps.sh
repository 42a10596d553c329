#!/usr/bin/env bash
# Installs the Debian packages that a task needs, and only those that are
# missing, so that a fresh Debian 12 (bookworm) or 13 (trixie) machine needs
# nothing done by hand. Run as root, or as a user who may use sudo. Names
# that differ between releases are looked up in apt's lists, not assumed.
#
# Usage: scripts/deps.sh [GROUP...]   (default: run)
#   run      building and running the editor (scripts/run.sh)
#   test     the test suites, the install test and the benchmarks, on top of
#            run (scripts/build.sh and scripts/test.sh install test and shots)
#   shots    screenshots and the start-up benchmark under Xvfb
#   fuzz     fuzzing the file readers with clang (scripts/fuzz.sh)
#   package  building the Debian package in a clean Debian 12
#            (scripts/check-debian-package.sh)
#
# apt's own output goes to build/deps.log; the screen gets a few lines, and
# the end of that log if something fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# (The table is one single-quoted string: no apostrophes in its comments.)
# Each line: the group, then its packages; test and shots include run (see
# below), so a package of run is not listed again for them. The table is one
# single-quoted string: no apostrophe in its comments.
table='
# The compiler and CMake; RtMidi is found through pkg-config.
run      cmake g++ make pkg-config
# Qt 6 Widgets (with the platform plugins) and its own Japanese texts, so
# that the file dialogs and standard buttons speak Japanese.
run      qt6-base-dev libgl-dev qt6-translations-l10n
# lrelease (of Qt) compiles the English texts (translations/*.ts) at build time;
# lupdate, beside it, checks that every text has its English.
run      qt6-l10n-tools
# Live MIDI output, in the module loaded on first use: RtMidi for ALSA,
# libjack and libasound directly.
run      librtmidi-dev libjack-jackd2-dev libasound2-dev
# The Japanese texts of the window: IPAGothic and IPAPGothic stand in for MS
# Gothic and MS PGothic, Liberation Sans for Arial.
run      fonts-ipafont-gothic fonts-liberation fontconfig
# GoogleTest, and Google Benchmark for the benchmarks that scripts/build.sh builds.
test     libgtest-dev libgmock-dev libbenchmark-dev
# jackd2 runs the private JACK servers of the MIDI end-to-end tests and
# benchmark (jackd alone: the tests ask libjack whether a server answers, so
# the example tools of JACK, jack-example-tools on Debian 13, are not needed).
test     jackd2
# The install test (scripts/install-test.sh): checks the installed desktop
# entry, AppStream metainfo and man pages.
test     desktop-file-utils appstream man-db
# A real X server without a screen, for screenshots and the start-up
# benchmark; GNU time (/usr/bin/time -f %M) for its peak memory.
shots    xvfb xauth x11-apps x11-utils imagemagick time xdotool
# clang with libFuzzer and its sanitizer runtimes. (The sanitizer test run
# of scripts/test.sh uses GCC.) @libfuzzer and @clang-rt stand for the
# packages of the release default clang (14 on Debian 12, 19 on 13), looked
# up below.
fuzz     clang @libfuzzer @clang-rt cmake make
# A minimal Debian 12 in a folder, to build the package in.
package  debootstrap
# The Windows build (scripts/build-windows.sh): the mingw-w64 cross compiler
# with posix threads, wine to run the Windows tests, and what fetches and
# unpacks the source packages of Debian (dpkg-source) for Qt and the Windows
# MIDI back end; Ninja builds Qt, with the host Qt tools of run; an X server
# without a screen for the window tests under wine.
windows  cmake make g++-mingw-w64-x86-64-posix wine64 wine dpkg-dev xz-utils ca-certificates
windows  ninja-build qt6-base-dev qt6-base-dev-tools qt6-l10n-tools xvfb xauth
# The fonts of wine itself (Tahoma, Marlett), for the window frames it draws.
windows  fonts-wine
# The Windows packages (scripts/package-windows.sh): zip, the NSIS installer
# builder, and what goes into them: the Japanese texts of Qt and the IPA
# fonts (the Liberation fonts are unpacked from the Debian package into the
# cache); their tests unzip the zip and find the window with xdotool.
windows  zip unzip nsis qt6-translations-l10n fonts-ipafont-gothic xdotool
'

groups=("$@")
if ((${#groups[@]} == 0)); then groups=(run); fi
for g in "${groups[@]}"; do
  case "$g" in
    run | test | shots | fuzz | package | windows) ;;
    *) echo "deps: unknown group \"$g\" (run, test, shots, fuzz, package or windows)" >&2; exit 2 ;;
  esac
done
# The tests and the screenshots need the editor built; the fuzzers build the
# readers alone (with cmake and clang), the package check in a chroot.
case " ${groups[*]} " in *" test "* | *" shots "*) groups+=(run) ;; esac

packages=()
while read -r group names; do
  case "$group" in '' | '#'*) continue ;; esac
  case " ${groups[*]} " in *" $group "*) read -ra more <<<"$names"; packages+=("${more[@]}") ;; esac
done <<<"$table"

# sudo drops most of the environment, so the variable is set by `env` on the
# far side of it: that is what keeps debconf from asking (or complaining).
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then as_root=(sudo "${as_root[@]}"); fi
apt_get=("${as_root[@]}" apt-get -q -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=300)

log=build/deps.log
log_opened=0
open_log() {
  ((log_opened)) && return 0
  log_opened=1
  mkdir -p build
  : >"$log"
}
fail() {
  echo "deps: $1 failed (exit status $2). The end of $log:" >&2
  tail -n 60 "$log" >&2
  exit "$2"
}
lists_updated=0
update_lists() {
  ((lists_updated)) && return 0
  lists_updated=1
  open_log
  echo "  Updating the package lists..."
  local status=0
  "${apt_get[@]}" update >>"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then fail "apt-get update" "$status"; fi
}

# The major version of the release default clang: the clang-N that the
# package clang depends on (14 on Debian 12, 19 on Debian 13), from apt's
# lists (updated first when they do not know clang yet).
clang_major=""
find_clang_major() {
  [ -n "$clang_major" ] && return 0
  local pattern='s/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p'
  clang_major=$(apt-cache depends clang 2>/dev/null | sed -n "$pattern" | head -n 1)
  if [ -z "$clang_major" ]; then
    update_lists
    clang_major=$(apt-cache depends clang 2>/dev/null | sed -n "$pattern" | head -n 1)
  fi
  if [ -z "$clang_major" ]; then
    echo "deps: apt's lists name no clang-N that the package clang depends on" >&2
    exit 1
  fi
}
resolved=()
for p in "${packages[@]}"; do
  case "$p" in
    @libfuzzer) find_clang_major; resolved+=("libfuzzer-$clang_major-dev") ;;
    # libclang_rt.fuzzer and the sanitizer runtimes of that clang.
    @clang-rt) find_clang_major; resolved+=("libclang-rt-$clang_major-dev") ;;
    *) resolved+=("$p") ;;
  esac
done
packages=("${resolved[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then exit 0; fi

if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "deps: missing Debian packages: ${missing[*]}" >&2
    echo "deps: installing them needs root, and sudo is not installed; run this as root." >&2
    exit 1
  fi
fi

echo "Missing Debian packages (${#missing[@]}): ${missing[*]}"
echo "  Full apt-get output: $log"
if [ "${as_root[0]}" = sudo ]; then
  echo "  apt-get needs root: asking sudo."
  sudo true  # asks for the password now, if sudo wants one, not amid apt's steps
fi

start=$SECONDS
open_log
update_lists
status=0

# What apt will install in all, with everything the packages pull in.
total=$(apt-get -s install --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)
if [ "${total:-0}" -gt 0 ]; then total=" ($total with what they need)"; else total=""; fi
echo "  Installing them$total; on a fresh machine this takes a few minutes..."
"${apt_get[@]}" install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then fail "apt-get install" "$status"; fi
echo "  Done in $((SECONDS - start)) s."
