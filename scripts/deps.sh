#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# only those that are missing, so that a fresh Debian 12 machine needs nothing
# done by hand. Run as root, or as a user who may use sudo.
#
# apt's own output goes to build/deps.log; the screen gets a few lines, and
# the end of that log if something fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# One group per need; add a group with a comment saying what it is for.
packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  # The window's Japanese texts: IPAGothic and IPAPGothic stand in for MS
  # Gothic and MS PGothic, Liberation Sans for Arial.
  fonts-ipafont-gothic fonts-liberation fontconfig
  # A real X server without a screen, for screenshots and the start-up benchmark.
  xvfb xauth x11-apps x11-utils imagemagick
  # GNU time (/usr/bin/time -f %M): the start-up benchmark's peak memory.
  time
  # The install test (scripts/install-test.sh): checks the installed desktop
  # entry, AppStream metainfo and man pages.
  desktop-file-utils appstream man-db
  # Fuzzing the file readers (scripts/fuzz.sh): clang with libFuzzer and its
  # sanitizer runtimes. The sanitizer test run of scripts/test.sh uses GCC.
  clang libfuzzer-14-dev libclang-rt-14-dev
  # Live MIDI output: RtMidi (found through pkg-config) with its ALSA and
  # JACK back ends; jackd2 runs the private JACK servers of the MIDI
  # end-to-end tests and benchmark (jackd, jack_wait, jack_lsp).
  librtmidi-dev pkg-config jackd2
)

# The Windows build (scripts/build-windows.sh asks for this group by name:
# `bash scripts/deps.sh windows`): the mingw-w64 cross compiler with posix
# threads, wine to run the Windows tests, and what fetches and unpacks
# Debian's RtMidi source (dpkg-source) for the Windows MIDI back end.
windows_packages=(
  cmake make g++-mingw-w64-x86-64-posix wine64 wine dpkg-dev xz-utils ca-certificates
)
if [ "${1:-}" = windows ]; then packages=("${windows_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then exit 0; fi

# sudo drops most of the environment, so the variable is set by `env` on the
# far side of it: that is what keeps debconf from asking (or complaining).
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "deps: missing Debian packages: ${missing[*]}" >&2
    echo "deps: installing them needs root, and sudo is not installed; run this as root." >&2
    exit 1
  fi
  as_root=(sudo "${as_root[@]}")
fi
apt_get=("${as_root[@]}" apt-get -q -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=300)

mkdir -p build
log=build/deps.log
: >"$log"
echo "Missing Debian packages (${#missing[@]}): ${missing[*]}"
echo "  Full apt-get output: $log"
if [ "${as_root[0]}" = sudo ]; then
  echo "  apt-get needs root: asking sudo."
  sudo true  # asks for the password now, if sudo wants one, not amid apt's steps
fi

fail() {
  echo "deps: $1 failed (exit status $2). The end of $log:" >&2
  tail -n 60 "$log" >&2
  exit "$2"
}

start=$SECONDS
echo "  Updating the package lists..."
status=0
"${apt_get[@]}" update >>"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then fail "apt-get update" "$status"; fi

# What apt will install in all, with everything the packages pull in.
total=$(apt-get -s install --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)
if [ "${total:-0}" -gt 0 ]; then total=" ($total with what they need)"; else total=""; fi
echo "  Installing them$total; on a fresh machine this takes a few minutes..."
"${apt_get[@]}" install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then fail "apt-get install" "$status"; fi
echo "  Done in $((SECONDS - start)) s."
