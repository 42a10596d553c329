#!/usr/bin/env bash
# Builds the Release type the way a packager would (tests included, warnings
# as errors, so that what only -O3 shows cannot slip in), installs it into a
# scratch DESTDIR, and checks the installed tree: both programs run from
# there, the desktop entry and the metainfo validate, the man pages render,
# the icons are in place. Called from scripts/test.sh after the main build.
#   scripts/install-test.sh [BUILD_DIR]    (default: build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-release}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DVANTREO_WERROR=ON -DVANTREO_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
build=$(cd "$build" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
app_id=org.example.vantreo

dest=$(mktemp -d "${TMPDIR:-/tmp}/vantreo-install.XXXXXX")
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
usr=$dest/usr

failures=0
fail() { echo "install test: $*" >&2; failures=$((failures + 1)); }
expect_file() { [ -f "$usr/$1" ] || fail "missing: /usr/$1"; }

# What a packager expects, and nothing the build uses for itself.
for f in bin/vantreo bin/vantreo-export \
         share/applications/$app_id.desktop \
         share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app_id.svg \
         share/icons/hicolor/48x48/apps/$app_id.png \
         share/man/man1/vantreo.1 share/man/man1/vantreo-export.1; do
  expect_file "$f"
done
# The MIDI module, which the programs load on their first MIDI use.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
module=$libdir/vantreo/vantreo-midi-backend.so
expect_file "$module"
unexpected=$(cd "$usr" && find . -type f | grep -v -E '^\./(bin|share/(applications|metainfo|icons|man))/' |
  grep -v -x -F "./$module" || true)
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"

# The programs run from the installed place, away from the build tree.
cd "$dest"
for p in vantreo vantreo-export; do
  out=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/$p" --version) ||
    fail "$p --version failed"
  [ "$out" = "$p $version" ] || fail "$p --version said \"$out\", expected \"$p $version\""
  if readelf -d "$usr/bin/$p" | grep -q -E 'RPATH|RUNPATH'; then fail "$p carries an RPATH"; fi
  if grep -q -F "$build" "$usr/bin/$p"; then fail "$p refers to the build folder $build"; fi
done
lines=$("$usr/bin/vantreo-export" --fx2-type "Rotary Speaker" --print | grep -c -E '^F0( [0-9A-F]{2})+ F7$') ||
  fail "vantreo-export --print failed"
[ "$lines" = 30 ] || fail "vantreo-export --print gave $lines messages, expected 30"
# Neither program links a MIDI library; the installed one finds its module.
for p in vantreo vantreo-export; do
  if ldd "$usr/bin/$p" | grep -q -E 'rtmidi|libjack|libasound'; then fail "$p links a MIDI library"; fi
done
if grep -q -F "$build" "$usr/$module"; then fail "the MIDI module refers to the build folder $build"; fi
out=$(JACK_DEFAULT_SERVER=vantreo_install_test_no_server "$usr/bin/vantreo-export" --list-ports 2>&1) || true
if grep -q "MIDI module could not be loaded" <<<"$out"; then
  fail "the installed vantreo-export did not find its MIDI module: $out"
fi
"$usr/bin/vantreo-export" --smf "$dest/x.mid" && [ "$(wc -c <"$dest/x.mid")" = 422 ] ||
  fail "vantreo-export --smf did not write a 422-byte file"

# The desktop entry's command starts the editor (offscreen: no display here).
# It runs until it is stopped; an early exit means it could not start.
exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/$app_id.desktop")
[ "$exec_line" = "vantreo %f" ] || fail "desktop entry runs \"$exec_line\", expected vantreo %f"
set +e
# Started from a menu, the %f (the file to open) is left out.
PATH="$usr/bin:$PATH" QT_QPA_PLATFORM=offscreen timeout 3 "${exec_line%% *}" >/dev/null 2>&1
status=$?
set -e
[ "$status" = 124 ] || fail "the editor from the desktop entry ended with status $status instead of running"
cd "$root"

# The data files validate with the tools the desktops use.
# desktop-file-validate passes some errors with status 0 ("will be fatal in
# the future"); any error or warning counts here.
if ! out=$(desktop-file-validate "$usr/share/applications/$app_id.desktop" 2>&1) ||
   grep -q -E 'error|warning' <<<"$out"; then
  fail "desktop-file-validate: $out"
fi
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo has no release $version"
grep -q "^Icon=$app_id$" "$usr/share/applications/$app_id.desktop" || fail "desktop entry's icon is not $app_id"
# The PNG's header: 48 x 48 pixels (width and height are bytes 16 to 23).
size=$(od -An -tx1 -j16 -N8 "$usr/share/icons/hicolor/48x48/apps/$app_id.png" | tr -d ' \n')
[ "$size" = 0000003000000030 ] || fail "the PNG icon is not 48 x 48 ($size)"

# The man pages render without a warning, with every section a page needs.
for page in vantreo vantreo-export; do
  file=$usr/share/man/man1/$page.1
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null) || fail "man -l $page.1"
  [ -z "$warnings" ] || fail "man -l $page.1: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -E UTF-8 -l "$file" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -q "^$section" <<<"$text" || fail "$page.1 has no $section section"
  done
  grep -q "Vantreo $version" <<<"$text" || fail "$page.1 does not name version $version"
done
# Every option that --help lists is in the export tool's man page.
for opt in $("$usr/bin/vantreo-export" --help | grep -o -E -- '--[a-zN0-9-]+' | sort -u); do
  grep -q -F -- "$opt" <<<"$(MANWIDTH=200 MANPAGER=cat LC_ALL=C.UTF-8 man -E UTF-8 -l "$usr/share/man/man1/vantreo-export.1" 2>/dev/null)" ||
    fail "vantreo-export.1 does not describe $opt"
done

if ((failures)); then
  echo "install test: $failures failure(s)" >&2
  exit 1
fi
echo "install test: the installed tree in $dest passed every check"
