#!/usr/bin/env bash
# Builds Qt for Windows (64-bit, mingw-w64) from Debian's own qt6-base
# source package, with the machine's Linux Qt as the host tools (moc, rcc,
# uic), and installs it into a folder of the cache named by the Qt version,
# the compiler and the options below. A second run finds it there and does
# nothing; a change of any of the three builds a new one. The build itself
# takes 20-25 minutes on two cores.
#
#   scripts/build-qt-windows.sh CACHE   prints the install folder on stdout
#
# Only what the editor and its tests use: Core, Gui, Widgets and Test, the
# windows platform plugin and the Windows styles. Progress goes to stderr,
# the build's own output to CACHE/qt-build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cache=$1
# Another run building into the same cache is waited for (scripts/lib/cache-lock.sh).
# shellcheck source=lib/cache-lock.sh
. scripts/lib/cache-lock.sh
lock_cache "$cache" build-qt-windows
toolchain=$root/cmake/mingw-w64-x86_64.cmake

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)   # e.g. 6.4.2+dfsg-10
qt_version=${host_version%%+*}
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  # Debian's source leaves out wintab.h, which tablet input needs.
  -DFEATURE_tabletevent=OFF
  # No OpenGL: the window paints with the raster engine.
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  # Modules nothing of ours uses.
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF
  # Image formats: PNG (built into QtGui) is all the window reads.
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
)
# The toolchain file by its content, not its path: every clone shares one Qt.
key=$(printf '%s\n' "$qt_version" "$compiler" "${options[@]}" "$(sha256sum <"$toolchain")" | sha256sum | cut -c1-10)
prefix=$cache/qt-$qt_version-mingw$compiler-$key

# Written last, so that an interrupted build is never taken for a whole one.
stamp=$prefix/.vantreo-complete
if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi

src=$cache/qt6-base-src-$qt_version
if [ ! -f "$src/CMakeLists.txt" ]; then
  echo "Qt for Windows: fetching Debian's qt6-base $host_version source package..." >&2
  bash scripts/debian-source.sh qt6-base "$src" "$cache/qt6-base-dl"
  # The host tools must be the same Qt version as the source.
  got=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
  if [ "${got%%+*}" != "$qt_version" ]; then
    echo "Qt for Windows: the source is $got, the host Qt is $host_version" >&2
    exit 1
  fi
fi

echo "Qt for Windows: building Qt $qt_version with mingw-w64 $compiler (20-25 min on two cores, once) into $prefix" >&2
build=$cache/qt-build
log=$cache/qt-build.log
rm -rf "$build" "$prefix"
start=$SECONDS
fail() { tail -40 "$log" >&2; echo "Qt for Windows: failed; the whole log is $log" >&2; exit 1; }
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >"$log" 2>&1 || fail
nice cmake --build "$build" -j "$(nproc)" >>"$log" 2>&1 || fail
cmake --install "$build" >>"$log" 2>&1 || fail
rm -rf "$build"
touch "$stamp"
echo "Qt for Windows: built in $(((SECONDS - start) / 60)) min" >&2
echo "$prefix"
