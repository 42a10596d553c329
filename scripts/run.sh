#!/usr/bin/env bash
# Builds the editor alone and starts it: on a fresh clone the window shows
# once the packages are in and the editor is compiled (seconds, not the
# minutes that every test suite and benchmark take; scripts/build.sh builds
# those). Arguments are passed to the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The same configuration as scripts/build.sh, so that both share build/.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTREO_WERROR=ON -DVANTREO_BENCH=ON -DBUILD_TESTING=ON >/dev/null
fi
cmake --build build -j "$(nproc)" --target vantreo
exec ./build/vantreo "$@"
