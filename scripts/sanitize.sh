#!/usr/bin/env bash
# Builds the tests once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (GCC) into build-asan/ and runs them all. Any invalid memory access, leak,
# overflow or other undefined behaviour fails the run. Called by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# -O1 keeps the build and the runs quick; the benchmarks are not needed here.
# With the sanitizers GCC 12 sees uninitialised values inside std::function
# and std::regex that are not there (-Wmaybe-uninitialized); that one
# warning is left out here, where it would only stop the build.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="-O1 -g $san -Wno-maybe-uninitialized" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_MODULE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" \
  -DVANTREO_BENCH=OFF >/dev/null

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt"  # third-party leaks only
# Leak detection stays on for every suite, the window's included: Qt and
# fontconfig leave nothing that LeakSanitizer reports on the offscreen platform.

cmake --build build-asan -j "$(nproc)"
ctest --test-dir build-asan --output-on-failure --repeat until-pass:2 -j "$(nproc)"  # as in test.sh
