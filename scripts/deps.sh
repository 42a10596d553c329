#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# only those that are missing, so that a fresh Debian 12 machine needs nothing
# done by hand. Run as root (or with sudo available).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  # The window's Japanese texts: IPA Gothic stands in for MS Gothic, Noto Sans
  # CJK JP (closest in width) for MS PGothic, Liberation Sans for Arial.
  fonts-ipafont-gothic fonts-noto-cjk fonts-liberation fontconfig
  # A real X server without a screen, for screenshots and the start-up benchmark.
  xvfb xauth x11-apps x11-utils imagemagick
  # GNU time (/usr/bin/time -f %M): the start-up benchmark's peak memory.
  time
  # Fuzzing the file readers (scripts/fuzz.sh): clang with libFuzzer and its
  # sanitizer runtimes. The sanitizer test run of scripts/test.sh uses GCC.
  clang libfuzzer-14-dev libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
