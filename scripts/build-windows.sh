#!/usr/bin/env bash
# Builds the Windows programs here, with Debian's mingw-w64 cross compiler,
# into build-windows/ (vantreo.exe, the editor, and vantreo-export.exe), and
# runs their tests under wine through CTest, the window's on an X server
# without a screen (Xvfb). Everything comes from Debian's packages or is
# built here from Debian's source packages (fetched with `apt-get source`):
#   - Qt 6 for Windows, from qt6-base (scripts/build-qt-windows.sh);
#   - RtMidi's Windows MultiMedia back end, compiled into the programs from
#     rtmidi;
#   - GoogleTest for the tests, from Debian's /usr/src/googletest.
# These, and the wine prefix the tests run in, are kept in a cache folder
# outside the clone ($VANTREO_WINDOWS_CACHE, else ~/.cache/vantreo-windows),
# so that a second run only builds what changed. A run holds a lock on the
# cache (CACHE/.lock) from here to its end, tests included (they use its
# wine prefix): a second run at once, e.g. from another clone, waits for the
# first and then reuses what it built.
#
#   bash scripts/build-windows.sh            build and test
#   bash scripts/build-windows.sh --no-test  build only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
run_tests=1
if [ "${1:-}" = --no-test ]; then run_tests=0; fi

bash scripts/deps.sh windows

cache=${VANTREO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantreo-windows}
mkdir -p "$cache"
# shellcheck source=lib/cache-lock.sh
. scripts/lib/cache-lock.sh
lock_cache "$cache" build-windows
jobs=$(nproc)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# --- RtMidi from Debian's source package --------------------------------------
rtmidi_src=$cache/rtmidi-src
if [ ! -f "$rtmidi_src/RtMidi.cpp" ]; then
  echo "RtMidi: fetching Debian's rtmidi source package..."
  bash scripts/debian-source.sh rtmidi "$rtmidi_src" "$cache/rtmidi-dl"
fi

# --- Qt for Windows, from Debian's source package -------------------------------
# Built once into the cache (20-25 min on two cores); later runs reuse it.
qt_prefix=$(bash scripts/build-qt-windows.sh "$cache")

# --- GoogleTest for mingw, from Debian's source -------------------------------
gtest_prefix=$cache/googletest
if [ "$run_tests" = 1 ] && [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "GoogleTest: building it for Windows from /usr/src/googletest..."
  rm -rf "$cache/googletest-build"
  cmake -S /usr/src/googletest -B "$cache/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -Dgtest_disable_pthreads=OFF \
    "${launcher[@]}" >"$cache/googletest.log" 2>&1 &&
    cmake --build "$cache/googletest-build" -j "$jobs" >>"$cache/googletest.log" 2>&1 &&
    cmake --install "$cache/googletest-build" >>"$cache/googletest.log" 2>&1 ||
    { tail -30 "$cache/googletest.log" >&2; exit 1; }
fi

# --- wine, for the tests --------------------------------------------------------
# The cache's prefix, in the environment of all our wine runs.
# shellcheck source=lib/wine.sh
. scripts/lib/wine.sh
wine_env "$cache/wine-prefix"
runner=$root/build-windows/wine-run.sh
if [ "$run_tests" = 1 ]; then
  mkdir -p build-windows
  # How CTest starts a Windows program.
  wine_write_runner "$runner"
  start=$SECONDS
  # The window's tests draw with Qt's windows platform, which under wine
  # needs an X display: a private one without a screen.
  xvfb_work=$(mktemp -d)
  trap 'wineserver -k 2>/dev/null || true; stop_private_xvfb; rm -rf "$xvfb_work"' EXIT
  start_private_xvfb "$xvfb_work"
  # One wine server for the whole run, started here: one started by the
  # first test would hold CTest's pipes.
  wine_start_server 60
  # The first program creates the prefix when there is none (~10 s).
  wine cmd /c exit </dev/null >/dev/null 2>&1
  wine_unmanaged_windows
  echo "wine: ready in $((SECONDS - start)) s (prefix $WINEPREFIX)"
fi

# --- The programs and their tests ---------------------------------------------
testing=OFF
if [ "$run_tests" = 1 ]; then testing=ON; fi
# Qt's own toolchain file finds Qt's packages in its prefix and the host's
# tools (moc, rcc, uic), and hands the rest to ours. A build folder
# configured with another toolchain file (an earlier Qt) starts afresh:
# CMake keeps the first one it was given.
qt_toolchain=$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake
if [ -f build-windows/CMakeCache.txt ] &&
   ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$qt_toolchain" build-windows/CMakeCache.txt; then
  rm -rf build-windows/CMakeCache.txt build-windows/CMakeFiles
fi
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREO_WERROR=ON -DVANTREO_GUI=ON -DBUILD_TESTING=$testing "${launcher[@]}" \
  -DVANTREO_RTMIDI_SOURCE_DIR="$rtmidi_src" -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$runner" --no-warn-unused-cli >/dev/null
cmake --build build-windows -j "$jobs"
echo "Built build-windows/vantreo.exe and build-windows/vantreo-export.exe"

# --- The packages: dist/vantreo-VERSION-win64.zip and -setup.exe ----------------
# (scripts/package-windows.sh says what they hold.)
bash scripts/package-windows.sh build-windows "$qt_prefix" dist

if [ "$run_tests" = 1 ]; then
  # The first program to ask for WinMM makes wine start its desktop process
  # (explorer.exe), which keeps the standard handles it was started with:
  # started here, it holds no test's pipes.
  "$runner" build-windows/vantreo-export.exe --list-ports </dev/null >/dev/null 2>&1 || true
  status=0
  if ! ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 60; then
    # Once in a few hundred starts a wine process ends at once, before the
    # test program runs (no output at all). What failed runs once more, and
    # is named here, so that a test that really fails still fails the run.
    echo "Windows tests that failed, run once more:"
    ctest --test-dir build-windows --rerun-failed --output-on-failure --timeout 60 || status=$?
  fi
  skips=$(awk -f scripts/gtest-summary.awk build-windows/Testing/Temporary/LastTest.log 2>/dev/null || true)
  if [ -n "$skips" ]; then printf 'Skipped Windows tests, and why:\n%s\n' "$skips"; fi
  # --- The packages, tested under wine in fresh prefixes ------------------------
  bash scripts/test-windows-packages.sh dist || status=$?
  exit "$status"
fi
