#!/usr/bin/env bash
# Builds everything and runs every test. The window's tests run on Qt's
# offscreen platform, so no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/sanitize.sh  # the tests again under ASan + UBSan (build-asan/)
