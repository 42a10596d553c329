#!/usr/bin/env bash
# Tests the Windows packages that scripts/package-windows.sh made, under
# wine, each in a fresh wine prefix (nothing of Qt's or ours anywhere but in
# the package), on a private X server (Xvfb) for the window:
#   the zip         unpacked into a temporary folder; both programs run from
#                   there: --version of each, an export whose bytes are checked, the
#                   window seen mapped with its title and closed, and the
#                   DLLs it loaded compared with the ones shipped;
#   the installer   installed silently (/S) per machine, then per user
#                   (/CurrentUser): the files, the programs run from the
#                   installed folder, the Start menu entry, the registry
#                   entries (Add/Remove Programs, "Open with"); then the
#                   silent uninstall from the Add/Remove Programs entry's
#                   QuietUninstallString, after which no installed file and
#                   no registry entry of ours is left.
# Every check prints PASS or FAIL and what it checked; the exit status is 1
# if any failed.
#
#   scripts/test-windows-packages.sh DIST_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ $# -ne 1 ]; then echo "usage: scripts/test-windows-packages.sh DIST_DIR" >&2; exit 2; fi
dist=$(realpath "$1")
golden=$root/tests/packages/export-smf.hex
want=$(grep -v '^#' "$golden" | tr -d ' \n')
title=Vantreo  # the window's title, as ui/Application.h names it (kAppTitle)

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check "what" command...: PASS or FAIL by the command's status
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# Waits until the command succeeds, for at most SECONDS; its status is the command's last.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    if ((SECONDS >= end)); then return 1; fi
    sleep 0.2
  done
}

shopt -s nullglob
zips=("$dist"/vantreo-*-win64.zip)
setups=("$dist"/vantreo-*-setup.exe)
shopt -u nullglob
if ((${#zips[@]} != 1 || ${#setups[@]} != 1)); then
  echo "test-windows-packages: expected one vantreo-*-win64.zip and one vantreo-*-setup.exe in $dist" >&2
  exit 1
fi
zip=${zips[0]}
setup=${setups[0]}
name=$(basename "$zip" .zip)
version=${name#vantreo-}
version=${version%-win64}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vantreo-packages.XXXXXX")
prefixes=()
# shellcheck source=lib/wine.sh
. scripts/lib/wine.sh
cleanup() {
  local p
  for p in "${prefixes[@]}"; do WINEPREFIX=$p wineserver -k >/dev/null 2>&1 || true; done
  stop_private_xvfb
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- A display and fresh wine prefixes ---------------------------------------------
start_private_xvfb "$tmp"
# The environment of all our wine runs, and no menu entries or file types
# copied to this machine's desktop (winemenubuilder would turn the
# installer's Start menu entry into a Linux menu entry); the exports take
# Japanese file names.
wine_env "$tmp/pristine-prefix" winemenubuilder.exe=d
wine_utf8_arguments

# A fresh prefix: one is made once per run (what wine sets up in a new
# prefix, nothing else run in it), and each test gets a copy of it (a copy
# takes a second, a new prefix 7-15 s). Each has its own wine server,
# started here and kept until the end.
start=$SECONDS
mkdir -p "$WINEPREFIX"
prefixes+=("$WINEPREFIX")
wine_start_server forever
timeout 180 wine cmd /c exit </dev/null >/dev/null 2>&1
wine_unmanaged_windows
# Its server writes the registry to the prefix's files when it ends.
wineserver -k >/dev/null 2>&1 || true
wait_for 30 test -s "$WINEPREFIX/system.reg" || { echo "test-windows-packages: wine made no prefix" >&2; exit 1; }
echo "wine: fresh prefix in $((SECONDS - start)) s"
new_prefix() {
  export WINEPREFIX=$tmp/$1
  cp -a "$tmp/pristine-prefix" "$WINEPREFIX"
  prefixes+=("$WINEPREFIX")
  wine_start_server forever
  # The first program starts wine's own services (which stay), here with
  # no pipe of ours to hold.
  wine cmd /c exit </dev/null >/dev/null 2>&1
}
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }

# --- What every place the programs run from must pass ------------------------------
# Both programs' versions (the editor answers --version without a window),
# an export with a Japanese name to a Japanese file name, byte for byte, and
# an error in English.
check_export() {  # DIR WHERE
  local dir=$1 where=$2 out program
  for program in vantreo-export vantreo; do
    out=$(wine "$dir/$program.exe" --version </dev/null 2>&1 | tr -d '\r') || true
    check "$where: $program.exe --version prints \"$program $version\" (got \"$out\")" \
      test "$out" = "$program $version"
  done
  local work
  work=$(mktemp -d "$tmp/export.XXXXXX")
  (cd "$work" && wine "$dir/vantreo-export.exe" --fx1-type 3 --fx1-balance1 40 --fx2-type "Stereo Chorus 1" \
      --fx2-intensity -7 --fx2-source "VDA EG" --place 1 --name リバーブ --smf 効果.mid </dev/null >"$work/log" 2>&1) || true
  local got
  got=$(od -An -tx1 -v "$work/効果.mid" 2>/dev/null | tr -d ' \n' || true)
  exported=$work/効果.mid
  check "$where: an export writes 効果.mid with the bytes of tests/packages/export-smf.hex ($(stat -c %s "$work/効果.mid" 2>/dev/null || echo no) bytes)" \
    test -n "$got" -a "$got" = "$want"
  # The English built into the programs: a missing file said in English.
  out=$(cd "$work" && wine "$dir/vantreo-export.exe" --lang en --from missing.mid --print </dev/null 2>&1 | tr -d '\r') || true
  check "$where: vantreo-export.exe --lang en says a missing file in English (got \"$out\")" \
    test "$out" = "vantreo-export: missing.mid: File not found."
}

# The window: started from DIR, seen mapped with its title, closed as a
# user closes it (WM_CLOSE), and the program ended. What wine loaded goes
# to LOG (WINEDEBUG=+loaddll), with what it could not load.
window_mapped() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
check_window() {  # WHERE LOG TITLE PROGRAM [ARGUMENT...]
  local where=$1 log=$2 want=$3 pid
  shift 3
  local what="$where: $(basename "$1")${2:+ $2} shows its window, mapped, titled \"$want\""
  (cd "$tmp" && WINEDEBUG=-all,+loaddll,err+module exec wine "$@" </dev/null >/dev/null 2>"$log") &
  pid=$!
  # Until the window is up, or the program has ended without one.
  wait_for 60 eval 'window_mapped "$want" || ! kill -0 "$pid" 2>/dev/null' || true
  if window_mapped "$want"; then
    pass "$what"
  elif kill -0 "$pid" 2>/dev/null; then
    fail "$what (none within 60 s)"
  else
    fail "$what (the program ended without one; the end of its log: $(grep -v ':trace:' "$log" | tail -3 | tr '\n' ' '))"
  fi
  # taskkill without /f asks the program's windows to close.
  wine taskkill /im vantreo.exe </dev/null >/dev/null 2>&1 || true
  if wait_for 30 eval '! kill -0 "$pid" 2>/dev/null'; then
    pass "$where: vantreo.exe ends when its window is closed"
  else
    fail "$where: vantreo.exe ends when its window is closed (still running after 30 s)"
    kill "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

# The files of the package, relative to its folder, sorted.
list_files() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort); }

# --- The zip ---------------------------------------------------------------------------
echo "== $(basename "$zip")"
new_prefix zip-prefix
mkdir -p "$tmp/unzipped"
unzip -q "$zip" -d "$tmp/unzipped"
check "the zip unpacks to one folder, $name/" test "$(ls -A "$tmp/unzipped")" = "$name"
app=$tmp/unzipped/$name
list_files "$app" >"$tmp/zip-files"
missing=$(printf '%s\n' vantreo.exe vantreo-export.exe platforms/qwindows.dll qt.conf translations/qtbase_ja.qm \
  fonts/ipag.ttf fonts/ipagp.ttf fonts/LiberationSans-Regular.ttf fonts/LiberationSans-Bold.ttf README.md docs/usage.md docs/window.png LICENSE.txt |
  LC_ALL=C sort | LC_ALL=C comm -23 - "$tmp/zip-files")
check "the zip holds both programs, Qt's windows plugin, qt.conf, Qt's Japanese texts, the four fonts, README.md with docs/ and LICENSE.txt (missing: ${missing:-none})" \
  test -z "$missing"
check_export "$app" "zip"
check_window "zip" "$tmp/zip-loaddll.log" "$title" "$app/vantreo.exe"
# Every DLL shipped was loaded from the package (nothing extra), and every
# DLL that is not Windows' own came from the package (nothing missing: a
# DLL missing from the package would have stopped the program, or been
# taken from elsewhere).
app_win=$(wine winepath -w "$app" 2>/dev/null | tr -d '\r')
loaded=$(sed -n 's/.*Loaded L"\([^"]*\)".*: native$/\1/p' "$tmp/zip-loaddll.log" | sed 's/\\\\/\\/g' | sort -u)
from_package=$(grep -iF "$app_win\\" <<<"$loaded" | cut -c$((${#app_win} + 2))- | tr '\\' / | tr '[:upper:]' '[:lower:]' |
  grep '\.dll$' | sort -u || true)
shipped_dlls=$(grep -i '\.dll$' "$tmp/zip-files" | tr '[:upper:]' '[:lower:]' | sort -u || true)
check "zip: the window loaded every shipped DLL and plugin from the package, and no other ($(wc -l <<<"$shipped_dlls") DLLs)" \
  test "$from_package" = "$shipped_dlls"
elsewhere=$(grep -viF "$app_win\\" <<<"$loaded" | grep -viF 'C:\windows\' || true)
check "zip: no DLL of anyone else's was loaded (native DLLs from outside the package and the Windows folder: ${elsewhere:-none})" \
  test -z "$elsewhere"

# --- The installer ------------------------------------------------------------------------
default_value() {  # KEY: the data of its default value, or nothing
  wine reg query "$1" /ve </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^.*REG_SZ[[:space:]]*//p' | grep -vx '(value not set)' || true
}
reg_value() {  # KEY VALUE: the value's data, or nothing
  wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^[[:space:]]*$2[[:space:]]\{1,\}REG_[A-Z_]*[[:space:]]*//p" || true
}
key_exists() { wine reg query "$1" </dev/null >/dev/null 2>&1; }

check_installer() {  # MODE (AllUsers or CurrentUser)
  local mode=$1 hive instdir startmenu
  echo "== $(basename "$setup") /S /$mode"
  new_prefix "setup-prefix-$mode"
  if [ "$mode" = AllUsers ]; then
    hive=HKLM other=HKCU
    instdir=$(unix_path 'C:\Program Files')/Vantreo
    startmenu=$(unix_path 'C:\ProgramData')/Microsoft/Windows/Start\ Menu/Programs
  else
    hive=HKCU other=HKLM
    instdir=$(unix_path "$(wine cmd /c echo %LOCALAPPDATA% </dev/null 2>/dev/null | tr -d '\r')")/Programs/Vantreo
    startmenu=$(unix_path "$(wine cmd /c echo %APPDATA% </dev/null 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
  fi
  local uninstall_key="$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantreo"
  local classes="$hive\\Software\\Classes"
  # .mid is another program's, as on Windows where Windows Media Player has it.
  local player=WMP11.AssocFile.MIDI
  wine reg add "$classes\\.mid" /ve /d "$player" /f </dev/null >/dev/null 2>&1

  local status=0 args=(/S)
  if [ "$mode" = CurrentUser ]; then args+=(/CurrentUser); fi
  timeout 120 wine "$setup" "${args[@]}" </dev/null >/dev/null 2>&1 || status=$?
  check "$mode: the installer ends with status 0 (got $status)" test "$status" = 0
  list_files "$instdir" >"$tmp/installed-files" 2>/dev/null || true
  check "$mode: the installed folder ($instdir) holds the zip's files and uninstall.exe, no more, no fewer" \
    diff <(LC_ALL=C sort - "$tmp/zip-files" <<<uninstall.exe) "$tmp/installed-files"
  check_export "$instdir" "$mode"
  if [ "$mode" = AllUsers ]; then
    check_window "$mode" "$tmp/window.log" "$title" "$instdir/vantreo.exe"
  fi

  check "$mode: the Start menu entry $startmenu/Vantreo.lnk points at vantreo.exe" \
    grep -qai 'vantreo\.exe' "$startmenu/Vantreo.lnk"
  local v
  for v in "DisplayName=Vantreo" "DisplayVersion=$version" "Publisher=The Vantreo developers"; do
    check "$mode: $uninstall_key has ${v%%=*} \"${v#*=}\"" test "$(reg_value "$uninstall_key" "${v%%=*}")" = "${v#*=}"
  done
  local uninstall_string quiet
  uninstall_string=$(reg_value "$uninstall_key" UninstallString)
  quiet=$(reg_value "$uninstall_key" QuietUninstallString)
  check "$mode: UninstallString runs the installed uninstall.exe for this mode ($uninstall_string)" \
    grep -qiF "\\uninstall.exe\" /$mode" <<<"$uninstall_string"
  check "$mode: QuietUninstallString is UninstallString with /S ($quiet)" test "$quiet" = "$uninstall_string /S"
  check "$mode: nothing of ours in $other" eval "! key_exists '$other\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantreo' && ! key_exists '$other\\Software\\Classes\\Applications\\vantreo.exe'"
  local ext
  for ext in .mid .prt .syx; do
    check "$mode: \"Open with\" lists Vantreo for $ext (Applications\\vantreo.exe\\SupportedTypes, $ext\\OpenWithProgids)" \
      eval "key_exists '$classes\\Applications\\vantreo.exe\\SupportedTypes' && wine reg query '$classes\\Applications\\vantreo.exe\\SupportedTypes' /v $ext >/dev/null 2>&1 </dev/null && wine reg query '$classes\\$ext\\OpenWithProgids' /v Vantreo.Setup >/dev/null 2>&1 </dev/null"
  done
  local open_command
  open_command=$(default_value "$classes\\Vantreo.Setup\\shell\\open\\command")
  check "$mode: the ProgID Vantreo.Setup opens a file with the installed vantreo.exe ($open_command)" \
    grep -qiF 'vantreo.exe" "%1"' <<<"$open_command"
  # "Open with" as Explorer does it: the command with the file for %1.
  if [ "$mode" = AllUsers ] && [[ $open_command =~ ^\"([^\"]+)\"\ \"%1\"$ ]]; then
    check_window "$mode, Open with" "$tmp/open-with.log" "効果.mid - $title" "${BASH_REMATCH[1]}" \
      "$(wine winepath -w "$exported" 2>/dev/null | tr -d '\r')"
  fi
  check "$mode: the default program for .mid is left to the other program ($classes\\.mid: $player)" \
    test "$(default_value "$classes\\.mid")" = "$player"

  # Installed again (an update, say), with no mode given: the same mode and
  # folder as before (a file taken away comes back), nothing in the other hive.
  rm -f "$instdir/qt.conf"
  status=0
  timeout 120 wine "$setup" /S </dev/null >/dev/null 2>&1 || status=$?
  list_files "$instdir" >"$tmp/reinstalled-files" 2>/dev/null || true
  check "$mode: installing again (/S, no mode given) ends with status 0 and puts the same files into the same folder (got $status)" \
    eval 'test "$status" = 0 && diff -q "$tmp/installed-files" "$tmp/reinstalled-files" >/dev/null'
  check "$mode: installing again makes no second installation in $other" \
    eval "! key_exists '$other\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantreo'"

  # A file of the user's in the installed folder is not the uninstaller's to remove.
  echo "notes" >"$instdir/メモ.txt"
  if [[ $quiet =~ ^\"([^\"]+)\"\ (.*)$ ]]; then
    local exe=${BASH_REMATCH[1]}
    read -ra args <<<"${BASH_REMATCH[2]}"
    status=0
    timeout 120 wine "$exe" "${args[@]}" </dev/null >/dev/null 2>&1 || status=$?
    check "$mode: the uninstaller ($quiet) ends with status 0 (got $status)" test "$status" = 0
  else
    fail "$mode: QuietUninstallString has the form \"PROGRAM\" ARGUMENTS"
  fi
  # The uninstaller works on from a copy of itself in the temporary folder:
  # wait until its last step, the Add/Remove Programs entry, is gone.
  if wait_for 60 eval "! key_exists '$uninstall_key'"; then
    pass "$mode: the uninstaller removed its Add/Remove Programs entry"
  else
    fail "$mode: the uninstaller removed its Add/Remove Programs entry (still there after 60 s)"
  fi
  list_files "$instdir" >"$tmp/left-files" 2>/dev/null || true
  check "$mode: every installed file is gone, the user's メモ.txt and so the folder are left (left: $(tr '\n' ' ' <"$tmp/left-files"))" \
    test "$(cat "$tmp/left-files")" = "メモ.txt"
  check "$mode: the Start menu entry is gone" test ! -e "$startmenu/Vantreo.lnk"
  local key
  for key in "$classes\\Applications\\vantreo.exe" "$classes\\Vantreo.Setup" \
             "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vantreo.exe"; do
    check "$mode: the registry key $key is gone" eval "! key_exists '$key'"
  done
  for ext in .mid .prt .syx; do
    check "$mode: $ext no longer lists Vantreo.Setup in OpenWithProgids" \
      eval "! wine reg query '$classes\\$ext\\OpenWithProgids' /v Vantreo.Setup >/dev/null 2>&1 </dev/null"
  done
  check "$mode: the default program for .mid is still the other program's" \
    test "$(default_value "$classes\\.mid")" = "$player"
  for ext in .prt .syx; do
    check "$mode: the key $classes\\$ext, which the installer made, is gone" eval "! key_exists '$classes\\$ext'"
  done
  WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
}
check_installer AllUsers
check_installer CurrentUser

if ((failures)); then
  echo "Windows packages: $failures checks FAILED"
  exit 1
fi
echo "Windows packages: all checks passed"
