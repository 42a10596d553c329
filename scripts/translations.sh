#!/usr/bin/env bash
# Every text of the programs with its English, in translations/*.ts (Qt's
# translation files; the build compiles them, translations/CMakeLists.txt).
#
#   scripts/translations.sh update   reads the code again with Qt's lupdate:
#       new texts are added to the .ts files (without English yet), texts the
#       code no longer has are removed. Then write the English of the new
#       ones into the files (Qt Linguist, or by hand: the <translation>).
#   scripts/translations.sh check    fails when the code has a text the
#       files lack, a text has no English, or the files hold a text the code
#       no longer has; changes nothing. A test runs it.
#
# The core marks its texts with Tr() and TrNoop() (model/Text.h), which
# lupdate is told to read as Qt's translate() and QT_TRANSLATE_NOOP(); the
# window's are Qt's own tr() and QCoreApplication::translate().
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=
for p in lupdate lupdate6 /usr/lib/qt6/bin/lupdate; do
  if command -v "$p" > /dev/null 2>&1 && "$p" -version 2>&1 | grep -q ' 6\.'; then lupdate=$p; break; fi
done
[ -n "$lupdate" ] || { echo "translations: Qt 6's lupdate is missing (Debian package qt6-l10n-tools; scripts/deps.sh run)" >&2; exit 2; }

# NAME then the folders whose code it lists, and lupdate's extra options.
update_one() {
  local ts=$1 opts=$2; shift 2
  # shellcheck disable=SC2086
  # (lupdate's notes on classes it cannot place are of no concern here.)
  "$lupdate" -silent -locations none -no-obsolete -source-language ja -target-language en $opts "$@" -ts "$ts" \
    2> >(grep -v 'Ignoring definition of undeclared qualified class' >&2)
}
update_all() {
  local dir=$1
  update_one "$dir/vantreo_core_en.ts" "-tr-function-alias translate+=Tr,QT_TRANSLATE_NOOP+=TrNoop" \
    -I . model formats fileio platform
  update_one "$dir/vantreo_en.ts" "-I ." ui
}

# The texts a .ts file lists: "group | text" a line each, sorted, a text
# of several lines joined with \n.
texts() {
  awk '/<name>/ { ctx = $0; sub(/^ *<name>/, "", ctx); sub(/<\/name>.*/, "", ctx) }
       /<source>/ { src = ""; insrc = 1 }
       insrc { line = $0; sub(/^ *<source>/, "", line); src = src (src == "" ? "" : "\\n") line }
       /<\/source>/ { insrc = 0; sub(/<\/source>.*/, "", src); print ctx " | " src }' "$1" | LC_ALL=C sort
}

case "${1:-}" in
  update)
    update_all translations
    n=$(grep -c 'type="unfinished"' translations/*.ts || true)
    echo "translations: updated; texts without English: $(echo "$n" | tr '\n' ' ')"
    ;;
  check)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    cp translations/*.ts "$tmp/"
    update_all "$tmp"
    status=0
    for f in translations/*.ts; do
      # The texts each file lists, one line each (its group, then the text),
      # in any order: another Qt's lupdate may lay the file out otherwise.
      texts "$f" > "$tmp/listed"
      texts "$tmp/$(basename "$f")" > "$tmp/code"
      if ! diff "$tmp/listed" "$tmp/code" > "$tmp/diff"; then
        echo "translations: $f does not list the texts of the code as they are now" \
          "(> a text to add, < a text the code no longer has); run scripts/translations.sh update:" >&2
        grep '^[<>]' "$tmp/diff" >&2
        status=1
      fi
      # Every text has its English: no unfinished or empty translation.
      if grep -n 'type="unfinished"\|<translation></translation>\|<translation/>' "$f" >&2; then
        echo "translations: $f: the texts above have no English" >&2
        status=1
      fi
    done
    [ "$status" = 0 ] && echo "translations: every text of the code is listed, each with its English"
    exit "$status"
    ;;
  *) echo "usage: scripts/translations.sh update|check" >&2; exit 2 ;;
esac
