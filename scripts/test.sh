#!/usr/bin/env bash
# Builds everything and runs every test, in the stages listed below; it
# prints the list at its start and a line as each stage begins. The
# window's tests run on Qt's offscreen platform, so no display is needed;
# the Windows tests run under wine. The first stage that fails ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(
  "build + tests: scripts/build.sh, then every test in build/ (ctest)"
  "unprivileged run: the test programs again as an ordinary user (scripts/test-unprivileged.sh)"
  "install test: a Release build installed into a scratch folder and checked (scripts/install-test.sh)"
  "sanitizer run: the tests again under ASan + UBSan, in build-asan/ (scripts/sanitize.sh)"
  "Debian 13 chroot: the same build and tests on Debian 13 (scripts/test-debian13.sh)"
  "Windows: the cross build, its tests under wine, the packages and their tests (scripts/build-windows.sh)"
)
stage=0
# "== Stage 2 of 6: unprivileged run: ..."
begin_stage() {
  stage=$((stage + 1))
  echo "== Stage $stage of ${#stages[@]}: ${stages[stage - 1]}"
}
echo "scripts/test.sh: ${#stages[@]} stages"
for i in "${!stages[@]}"; do echo "  $((i + 1)). ${stages[i]}"; done

begin_stage  # build + tests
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

begin_stage  # unprivileged run
bash scripts/test-unprivileged.sh build

begin_stage  # install test
bash scripts/install-test.sh

begin_stage  # sanitizer run
bash scripts/sanitize.sh

begin_stage  # Debian 13 chroot, cached outside the clone
start=$SECONDS
bash scripts/test-debian13.sh
echo "Debian 13 build and tests (chroot): $((SECONDS - start)) s"

begin_stage  # Windows, cross-built into build-windows/ (one wine server for the run, stopped at its end)
start=$SECONDS
bash scripts/build-windows.sh
echo "Windows build and tests under wine: $((SECONDS - start)) s"
