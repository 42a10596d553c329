#!/usr/bin/env bash
# Builds the editor alone and starts it: on a fresh clone the window shows
# once the packages are in and the editor is compiled (seconds, not the
# minutes that every test suite and benchmark take; scripts/build.sh builds
# those). Arguments are passed to the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what building and running the editor needs; scripts/test.sh installs
# the rest (GoogleTest, jackd2, ...).
bash scripts/deps.sh run
# The build type and warnings of scripts/build.sh, so that both share build/;
# without the tests and benchmarks, whose packages may not be there yet
# (scripts/build.sh turns them on).
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTREO_WERROR=ON -DVANTREO_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build -j "$(nproc)" --target vantreo
exec ./build/vantreo "$@"
