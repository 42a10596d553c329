#!/usr/bin/env bash
# Makes the two Windows packages from a Windows build:
#   DIST_DIR/vantreo-VERSION-win64.zip    unzip anywhere and run
#   DIST_DIR/vantreo-VERSION-setup.exe    the installer (NSIS)
# Both hold the same files, staged once in BUILD_DIR/package/:
#   vantreo.exe, vantreo-export.exe     the programs (without their debug data)
#   *.dll                               the Qt and C/C++ runtime DLLs they load
#   platforms/qwindows.dll              the plugin Qt loads to show a window
#   qt.conf, translations/qtbase_ja.qm  Qt's own Japanese texts (dialogs, buttons)
#   fonts/                              the stand-ins for MS Gothic, MS PGothic
#                                       and Arial, with their licences
#   README.md, docs/, LICENSE.txt, licenses/   ours, and the licences of the DLLs
#
#   scripts/package-windows.sh BUILD_DIR QT_PREFIX DIST_DIR
#
# The DLLs are found from the programs' import tables, followed through the
# DLLs they import in turn, against QT_PREFIX/bin and the compiler's runtime;
# what Windows itself provides is not shipped. The result is checked: every
# import of every shipped program, DLL or plugin is a shipped DLL or a
# Windows DLL, and every shipped DLL is imported by something shipped.
# The version is the project's (`project(Vantreo VERSION ...)`), as CMake
# wrote it into BUILD_DIR's cache.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ $# -ne 3 ]; then
  echo "usage: scripts/package-windows.sh BUILD_DIR QT_PREFIX DIST_DIR" >&2
  exit 2
fi
build=$(realpath "$1")
qt=$(realpath "$2")
mkdir -p "$3"
dist=$(realpath "$3")
cache=${VANTREO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantreo-windows}
# It unpacks Debian packages into the cache: one run at a time.
# shellcheck source=lib/cache-lock.sh
. scripts/lib/cache-lock.sh
lock_cache "$cache" package-windows
objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip
cxx=x86_64-w64-mingw32-g++-posix

fail() { echo "package-windows: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt (not a configured build folder?)"
for exe in vantreo.exe vantreo-export.exe; do
  [ -f "$build/$exe" ] || fail "$build/$exe is missing (the editor needs VANTREO_GUI=ON)"
done
[ -f "$qt/bin/Qt6Core.dll" ] || fail "$qt is not a Qt for Windows (no bin/Qt6Core.dll)"

name=vantreo-$version-win64
work=$build/package
stage=$work/$name
rm -rf "$work"
mkdir -p "$stage"

# --- The programs, their DLLs and plugins -------------------------------------
# The plugins Qt loads at run time, which no import table names: the
# window needs platforms/qwindows.dll (scripts/test-windows-packages.sh
# checks under wine, with WINEDEBUG=+loaddll, that it is loaded and that
# nothing else from outside the package is). The Windows Vista style plugin
# (styles/) is left out: Qt loads it when it is there, for the default style
# its QApplication makes, but the program replaces that at once with Qt's
# built-in "Windows" style; the window under wine is the same to the pixel
# without it.
plugins=(platforms/qwindows.dll)

# Windows' own DLLs are found by name among the ones wine provides; the
# Microsoft runtimes that Windows does not include (msvcp140.dll and the
# like, which must be installed or shipped) are not counted among them.
wine_dlls=$(dpkg -L libwine 2>/dev/null | sed -n 's|/kernel32\.dll$||p' | grep -m1 x86_64-windows || true)
[ -d "$wine_dlls" ] || fail "wine's Windows DLLs not found (is wine64 installed?)"
redistributable='^(msvc[pr][0-9]|msvcm|msvcirt|msvcrtd|vcruntime|vcomp|mfc|d3dx|d3dcompiler_|xinput1_[12]|xaudio2_[0-7]|x3daudio|xapofx|ucrtbased)'
# The API sets (api-ms-win-*, ext-ms-win-*) are names Windows itself maps
# to its DLLs (wine too, without a file of that name).
is_system_dll() {
  local lower=${1,,}
  [[ $lower =~ ^(api|ext)-ms-win- ]] || { [[ ! $lower =~ $redistributable ]] && [ -f "$wine_dlls/$lower" ]; }
}

# Where a DLL that is not Windows' own comes from: Qt, then the compiler's
# runtime (libstdc++, libgcc, winpthreads). Prints the file, or nothing.
find_dll() {
  local found
  found=$(find "$qt/bin" -maxdepth 1 -iname "$1" -print -quit)
  if [ -z "$found" ]; then
    found=$("$cxx" -print-file-name="$1")
    if [ "$found" = "$1" ] || [ ! -f "$found" ]; then found=; fi
  fi
  if [ -n "$found" ]; then realpath "$found"; fi
}

imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'; }

cp "$build/vantreo.exe" "$build/vantreo-export.exe" "$stage/"
declare -A from=()  # what came from where: a shipped DLL's name -> its source
for p in "${plugins[@]}"; do
  [ -f "$qt/plugins/$p" ] || fail "$qt/plugins/$p is missing"
  from[$p]=$qt/plugins/$p
  mkdir -p "$stage/$(dirname "$p")"
  cp "$qt/plugins/$p" "$stage/$p"
done
# Follow the imports from the programs and plugins, breadth first; every DLL
# found lands beside the programs (where Windows looks first).
declare -A seen=()
queue=("$stage/vantreo.exe" "$stage/vantreo-export.exe")
for p in "${plugins[@]}"; do queue+=("$stage/$p"); done
while ((${#queue[@]})); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    src=$(find_dll "$dll")
    if [ -n "$src" ]; then
      from[$(basename "$src")]=$src
      cp "$src" "$stage/$(basename "$src")"
      queue+=("$stage/$(basename "$src")")
    elif ! is_system_dll "$dll"; then
      fail "$(basename "$file") imports $dll, which is neither in $qt/bin, nor the compiler's runtime, nor a Windows DLL"
    fi
  done < <(imports "$file")
done
# Debug data and symbol tables make up most of the programs' size, a third
# of Qt's and most of libstdc++'s (22 MB of its 24); Windows has no use for
# them, and the installer takes a while longer to compress them.
find "$stage" \( -iname '*.exe' -o -iname '*.dll' \) -exec "$strip" --strip-unneeded {} +

# --- Qt's Japanese texts, the fonts, the documents -------------------------------
# qt.conf keeps Qt to the program's own folder: plugins from platforms/
# beside it, translations from translations/. Without it Qt would also look
# for plugins in a plugins folder beside the program's folder (in Downloads,
# say, where anyone's files may be).
cat >"$stage/qt.conf" <<'EOF'
[Paths]
Prefix = .
Plugins = .
Translations = translations
EOF
mkdir -p "$stage/translations"
qm=/usr/share/qt6/translations/qtbase_ja.qm
[ -f "$qm" ] || fail "$qm is missing (Debian package qt6-translations-l10n)"
cp "$qm" "$stage/translations/"

# The window asks for MS Gothic, MS PGothic and Arial; where Windows lacks
# them, the program loads these from fonts/ beside it: IPAGothic and
# IPAPGothic (IPA Font License) and Liberation Sans (SIL Open Font License).
# Liberation Sans must be a 2.x release: 1.07 is under the GPL, which would
# oblige us to ship its source; 2.x has the same metrics (Arial's) under the
# OFL. Which package holds 2.x differs: on Debian 12 fonts-liberation is 1.07
# and fonts-liberation2 is 2.x; on Debian 13 fonts-liberation is 2.x and
# fonts-liberation2 an empty transitional package. The first of the two
# whose version is 2 or later is taken (liberation_package). The packages are
# unpacked into the cache rather than installed, so that the machine's own
# fonts stay as they are.
mkdir -p "$stage/fonts"
# PACKAGE FILE: the FILE of a Debian package, installed or unpacked in the
# cache. A FILE without a leading / is a file name, looked for among the
# package's files (their folders differ between releases).
deb_file() {
  local pkg=$1 file=$2
  if [ "${file#/}" = "$file" ]; then
    local found
    found=$(dpkg -L "$pkg" 2>/dev/null | grep -m1 "/$file\$" || true)
    if [ -n "$found" ] && [ -f "$found" ]; then echo "$found"; return; fi
  elif dpkg -L "$pkg" 2>/dev/null | grep -qx "$file"; then
    echo "$file"
    return
  fi
  local dir=$cache/deb-$pkg
  if [ ! -f "$dir/.complete" ]; then
    echo "package-windows: fetching Debian's $pkg package into $dir" >&2
    local apt=$cache/deb-$pkg-apt
    rm -rf "$dir" "$apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/dl"
    local suite
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
      >"$apt/sources.list"
    local opts=(-q -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/none"
                -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o Acquire::Languages=none
                -o "APT::Sandbox::User=$(id -un)")
    # apt checks the package against the archive's signed index.
    { apt-get "${opts[@]}" update && (cd "$apt/dl" && apt-get "${opts[@]}" download "$pkg") &&
      dpkg-deb -x "$apt"/dl/"${pkg}"_*.deb "$dir"; } >"$apt.log" 2>&1 ||
      { tail -20 "$apt.log" >&2; fail "could not fetch $pkg"; }
    rm -rf "$apt" "$apt.log"
    touch "$dir/.complete"
  fi
  if [ "${file#/}" = "$file" ]; then
    local found
    found=$(find "$dir" -name "$file" -type f | LC_ALL=C sort | head -n 1)
    [ -n "$found" ] || fail "$pkg has no file $file"
    echo "$found"
    return
  fi
  [ -f "$dir$file" ] || fail "$pkg has no $file"
  echo "$dir$file"
}
# The version of a package: as installed, else as apt would install it.
deb_version() {
  local v
  v=$(dpkg-query -W -f='${db:Status-Abbrev}${Version}' "$1" 2>/dev/null || true)
  if [ "${v:0:2}" = ii ]; then echo "${v:3}"; return; fi
  apt-cache show --no-all-versions "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1
}
liberation_package() {
  local pkg version
  for pkg in fonts-liberation fonts-liberation2; do
    version=$(deb_version "$pkg" || true)
    if [ -n "$version" ] && dpkg --compare-versions "${version#*:}" ge 2; then
      echo "$pkg"
      return
    fi
  done
  fail "no package of Liberation 2 (fonts-liberation or fonts-liberation2) in apt's lists; apt-get update?"
}
liberation=$(liberation_package)
cp "$(deb_file fonts-ipafont-gothic /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)" \
   "$(deb_file fonts-ipafont-gothic /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf)" \
   "$(deb_file "$liberation" LiberationSans-Regular.ttf)" \
   "$(deb_file "$liberation" LiberationSans-Bold.ttf)" "$stage/fonts/"
# The licences as the font packages carry them (copyright notices and the
# full licence texts), and the IPA fonts' own readme.
cp "$(deb_file fonts-ipafont-gothic /usr/share/doc/fonts-ipafont-gothic/copyright)" "$stage/fonts/IPAfont-LICENSE.txt"
cp "$(deb_file fonts-ipafont-gothic /usr/share/doc/fonts-ipafont-gothic/Readme_IPAfont00303.txt)" "$stage/fonts/"
cp "$(deb_file "$liberation" "/usr/share/doc/$liberation/copyright")" "$stage/fonts/LiberationSans-LICENSE.txt"
grep -q 'IPAフォントライセンスv1.0' "$stage/fonts/IPAfont-LICENSE.txt" || fail "the IPA fonts' licence is not the IPA Font License"
grep -q 'SIL Open Font License' "$stage/fonts/LiberationSans-LICENSE.txt" || fail "Liberation Sans' licence is not the OFL"

cp README.md "$stage/README.md"
# The pages the README links to (docs/usage.md is the full reference of the
# window and the tool), with its pictures, so that its links work in the zip.
mkdir -p "$stage/docs"
cp docs/*.md docs/*.png "$stage/docs/"
cp LICENSE "$stage/LICENSE.txt"

# --- The licences of the libraries shipped beside the programs -------------------
# Qt is under the LGPL 3: its licence and copyright notices go with it, and
# where its source is. The notices come from the Debian packages the files
# come from (Qt: the host's own Qt, built from the same source package, as
# scripts/build-qt-windows.sh makes sure).
mkdir -p "$stage/licenses"
qt_version=$(sed -n 's/^#define QT_VERSION_STR "\(.*\)"$/\1/p' "$qt/include/QtCore/qconfig.h" 2>/dev/null || true)
# The package of the host's QtCore library: libqt6core6 on Debian 12,
# libqt6core6t64 on Debian 13.
qt_package=$(dpkg -S '*/libQt6Core.so.6' 2>/dev/null | sed -n '1s/[:,].*//p')
[ -n "$qt_package" ] && [ -f "/usr/share/doc/$qt_package/copyright" ] ||
  fail "no Debian package of the host's Qt holds libQt6Core.so.6 and its copyright"
qt_source=$(dpkg-query -W -f='${source:Package} ${source:Version}' "$qt_package" 2>/dev/null || true)
[ "${qt_source%%+*}" = "qt6-base $qt_version" ] ||
  fail "the host's Qt ($qt_source) is not the source of the Qt for Windows ($qt_version)"
cp "/usr/share/doc/$qt_package/copyright" "$stage/licenses/Qt-copyright.txt"
cp /usr/share/common-licenses/LGPL-3 "$stage/licenses/LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$stage/licenses/GPL-3.txt"
qt_files=() runtime_lines=()
declare -A runtime=()
for f in $(printf '%s\n' "${!from[@]}" | LC_ALL=C sort); do
  case ${from[$f]} in
    "$qt"/*) qt_files+=("$f") ;;
    *)
      pkg=$(dpkg -S "${from[$f]}" 2>/dev/null | sed -n '1s/:.*//p')
      [ -n "$pkg" ] && [ -f "/usr/share/doc/$pkg/copyright" ] || fail "no Debian package owns ${from[$f]}"
      runtime[$pkg]="${runtime[$pkg]:-}${runtime[$pkg]:+, }$f"
      ;;
  esac
done
for pkg in $(printf '%s\n' "${!runtime[@]}" | LC_ALL=C sort); do
  cp "/usr/share/doc/$pkg/copyright" "$stage/licenses/$pkg-copyright.txt"
  runtime_lines+=("${runtime[$pkg]}" "  from Debian's $pkg $(dpkg-query -W -f='${Version}' "$pkg"): $pkg-copyright.txt" "")
done
qt_debian=${qt_source#qt6-base }
{
  printf '%s\r\n' "Vantreo ships these libraries beside its programs, as they were built" \
    "(only their debug data and symbol tables left out)." "" \
    "$(IFS=,; echo "${qt_files[*]}" | sed 's/,/, /g')" \
    "  Qt $qt_version, under the GNU Lesser General Public License version 3" \
    "  (LGPL-3.txt, which adds to GPL-3.txt); the copyright notices of Qt and" \
    "  of the code it includes: Qt-copyright.txt. Built for Windows from" \
    "  Debian's qt6-base $qt_debian source package, as Vantreo's" \
    "  scripts/build-qt-windows.sh does it. The source:" \
    "  https://snapshot.debian.org/package/qt6-base/$qt_debian/" \
    "  You may replace these files with your own build of Qt $qt_version." "" \
    "${runtime_lines[@]}" \
    "The fonts in the fonts folder carry their own licences there."
} >"$stage/licenses/README.txt"

# --- The check: nothing missing, nothing extra ------------------------------------
declare -A shipped=() used=()
while read -r f; do shipped[${f,,}]=$f; done < <(cd "$stage" && find . -maxdepth 1 -iname '*.dll' -printf '%f\n')
status=0
while read -r f; do
  while read -r dll; do
    key=${dll,,}
    if [ -n "${shipped[$key]:-}" ]; then
      used[$key]=1
    elif ! is_system_dll "$dll"; then
      echo "package-windows: $f imports $dll, which is not shipped" >&2
      status=1
    fi
  done < <(imports "$stage/$f")
done < <(cd "$stage" && find . \( -iname '*.exe' -o -iname '*.dll' \) -printf '%P\n')
for key in "${!shipped[@]}"; do
  if [ -z "${used[$key]:-}" ]; then
    echo "package-windows: ${shipped[$key]} is shipped, but nothing imports it" >&2
    status=1
  fi
done
for p in "${plugins[@]}"; do used[$p]=1; done
while read -r f; do
  if [ -z "${used[$f]:-}" ]; then echo "package-windows: $f is shipped, but is not a plugin Qt loads" >&2; status=1; fi
done < <(cd "$stage" && find . -mindepth 2 -iname '*.dll' -printf '%P\n')
[ "$status" = 0 ] || fail "the staged folder $stage failed its check"

# --- The zip ------------------------------------------------------------------------
zip=$dist/$name.zip
rm -f "$zip"
(cd "$work" && find "$name" -type f | LC_ALL=C sort | zip -q -X -9 "$zip" -@)

# --- The installer --------------------------------------------------------------------
# makensis gets the file list from the same staged folder: one include
# installs the files, the other removes exactly those (and then the
# folders, only if empty: the user may have chosen a folder with other
# files in it).
{
  echo "; Made by scripts/package-windows.sh from $stage"
  (cd "$stage" && find . -type d -printf '%P\n' | LC_ALL=C sort) | while read -r d; do
    win=${d//\//\\}
    echo "SetOutPath \"\$INSTDIR${win:+\\$win}\""
    (cd "$stage/${d:-.}" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort) | while read -r f; do
      echo "File \"$stage/${d:+$d/}$f\""
    done
  done
} >"$work/install-files.nsh"
{
  echo "; Made by scripts/package-windows.sh from $stage"
  (cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort) | while read -r f; do
    echo "Delete \"\$INSTDIR\\${f//\//\\}\""
  done
  # Deepest folders first.
  (cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r) | while read -r d; do
    echo "RMDir \"\$INSTDIR\\${d//\//\\}\""
  done
} >"$work/uninstall-files.nsh"

# Windows' version resources want four numbers: 0.95 is 0.95.0.0.
IFS=. read -ra parts <<<"$version"
while ((${#parts[@]} < 4)); do parts+=(0); done
file_version=$(IFS=.; echo "${parts[*]:0:4}")
setup=$dist/vantreo-$version-setup.exe
rm -f "$setup"
makensis -V2 -NOCD -DVERSION="$version" -DFILE_VERSION="$file_version" -DICON="$root/data/icons/org.example.vantreo.ico" -DINSTALL_FILES="$work/install-files.nsh" \
  -DUNINSTALL_FILES="$work/uninstall-files.nsh" -DOUTFILE="$setup" \
  "$root/packaging/windows/vantreo.nsi" >"$work/makensis.log" 2>&1 ||
  { tail -30 "$work/makensis.log" >&2; fail "makensis failed; its whole output is $work/makensis.log"; }

count=$(find "$stage" -type f | wc -l)
echo "Packaged $count files: $zip ($(($(stat -c %s "$zip") / 1024)) KiB), $setup ($(($(stat -c %s "$setup") / 1024)) KiB)"
