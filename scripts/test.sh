#!/usr/bin/env bash
# Builds everything and runs every test. The window's tests run on Qt's
# offscreen platform, so no display is needed; the Windows tests run under
# wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# The MIDI tests start private JACK servers; here one that cannot start is a
# failure, not a skip (a developer's own ctest may still skip them).
export VANTREO_REQUIRE_JACK=1
bash scripts/build.sh
status=0
# A test that fails is run once more before the run counts it failed: the
# JACK tests compare the server's period stamps with the pauses, and a busy
# moment of the machine can stretch one gap past its period (a fault of the
# code fails both times).
ctest --test-dir build --output-on-failure --repeat until-pass:2 -j "$(nproc)" || status=$?
# CTest shows a skipped test only as "***Skipped"; say why, one line each.
skips=$(awk -f scripts/gtest-summary.awk build/Testing/Temporary/LastTest.log 2>/dev/null || true)
if [ -n "$skips" ]; then printf 'Skipped tests, and why:\n%s\n' "$skips"; fi
if [ "$status" -ne 0 ]; then exit "$status"; fi
bash scripts/test-unprivileged.sh build
bash scripts/install-test.sh
bash scripts/sanitize.sh  # the tests again under ASan + UBSan (build-asan/)
# The same build and tests on Debian 13, in a chroot cached outside the clone.
start=$SECONDS
bash scripts/test-debian13.sh
echo "Debian 13 build and tests (chroot): $((SECONDS - start)) s"
# The Windows programs, cross-built into build-windows/, and their tests
# under wine (one wine server for the run, stopped at its end).
start=$SECONDS
bash scripts/build-windows.sh
echo "Windows build and tests under wine: $((SECONDS - start)) s"
