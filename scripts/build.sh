#!/usr/bin/env bash
# Configures and builds everything into build/ at the project root: the
# editor, the export tool, the tests and the benchmarks, with compiler
# warnings as errors (a plain `cmake` configure leaves them warnings and
# builds neither the benchmarks nor, with -DBUILD_TESTING=OFF, the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test shots  # the benchmarks it builds include the start-up one, under Xvfb
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREO_WERROR=ON -DVANTREO_BENCH=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$(nproc)"
