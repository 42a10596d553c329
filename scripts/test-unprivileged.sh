#!/usr/bin/env bash
# Runs every test program once more as an ordinary user, so that a test which
# quietly needs root shows up even where the tests run as root (as in CI).
# Without root the step has nothing to add: the tests just ran unprivileged.
#
# The user is `nobody`. The build folder may sit where nobody cannot reach it
# (a clone under /root), so the programs are copied into a fresh folder under
# /tmp, with a home, a TMPDIR and a runtime folder that nobody owns. Every
# test that starts a program (vantreo, vantreo-export) finds its copy through
# VANTREO_TEST_BIN_DIR. VANTREO_REQUIRE_JACK goes on to them as it was set
# (scripts/test.sh sets it: a JACK test whose server cannot start fails).
#
# Usage: scripts/test-unprivileged.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
summary=$(realpath scripts/gtest-summary.awk)

if [ "$(id -u)" -ne 0 ]; then
  echo "Unprivileged run: not needed, the tests above ran as $(id -un)."
  exit 0
fi

user=nobody
group=$(id -gn "$user")
as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups --no-new-privs)
if ! "${as_user[@]}" true 2>/dev/null; then
  echo "Unprivileged run: cannot switch to the user $user here." >&2
  # CI must exercise this path; elsewhere it is not worth failing over.
  if [ "${CI:-}" = true ]; then exit 1; fi
  exit 0
fi

# Every test program CTest runs, each once, as listed by `ctest -N -V`: the
# programs of the build, not a tool a test calls (the translation files'
# check runs a script through bash; it reads the sources, not the machine).
mapfile -t programs < <(ctest --test-dir "$build" -N -V |
  sed -n 's/^[0-9]*: Test command: \([^ ]*\).*/\1/p' | grep "^$build/" | sort -u)
if ((${#programs[@]} == 0)); then
  echo "Unprivileged run: CTest lists no test programs in $build." >&2
  exit 1
fi

scratch=$(mktemp -d /tmp/vantreo-unprivileged.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch"/{bin,home,tmp,run,logs}
# The test programs and the programs beside them that tests start.
cp "${programs[@]}" "$scratch/bin/"
find "$build" -maxdepth 1 -type f -perm -u+x -exec cp -n {} "$scratch/bin/" \;
chmod -R a+rX "$scratch"
chown "$user:$group" "$scratch"/{home,tmp,run}
chmod 0700 "$scratch/run"

echo "Unprivileged run: every test program once more as the user $user."
failed=0
# Runs one program as the user, with its output in $2; its status.
run_as_user() {
  local status=0
  (cd "$scratch/home" &&
    env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
      HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/run" \
      QT_QPA_PLATFORM=offscreen VANTREO_TEST_BIN_DIR="$scratch/bin" \
      ${VANTREO_REQUIRE_JACK:+VANTREO_REQUIRE_JACK="$VANTREO_REQUIRE_JACK"} \
      timeout 600 "${as_user[@]}" "$scratch/bin/$1") >"$2" 2>&1 || status=$?
  return "$status"
}
for program in "${programs[@]}"; do
  name=$(basename "$program")
  log="$scratch/logs/$name.log"
  status=0
  run_as_user "$name" "$log" || status=$?
  # As CTest does (scripts/test.sh), a program that fails runs once more
  # before it counts as failed: the JACK tests compare the server's timing
  # with the pauses, and a busy moment of the machine can upset one. A
  # fault of the code fails both times; the first run's failures are shown.
  if [ "$status" -ne 0 ]; then
    first=$(awk -v failures=1 -f "$summary" "$log")
    if run_as_user "$name" "$scratch/logs/$name.again.log"; then
      echo "  $name: failed once (exit status $status), passed when run again; the first run's failures:"
      printf '%s\n' "${first:-$(tail -n 20 "$log")}" | sed 's/^/    /'
      log="$scratch/logs/$name.again.log"
      status=0
    fi
  fi
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log")
  skips=$(awk -f "$summary" "$log")
  nskipped=0
  if [ -n "$skips" ]; then nskipped=$(printf '%s\n' "$skips" | wc -l); fi
  if [ "$status" -eq 0 ]; then
    echo "  $name: ${passed:-0} passed, $nskipped skipped"
    if [ -n "$skips" ]; then printf '%s\n' "$skips" | sed 's/^/  /'; fi
  else
    failed=1
    echo "  $name: FAILED (exit status $status) as $user:"
    report=$(awk -v failures=1 -f "$summary" "$log")
    if [ -n "$report" ]; then
      printf '%s\n' "$report"
    else
      # It failed outside any test (at start-up, at exit): show how it ended.
      tail -n 40 "$log"
    fi
  fi
done
exit "$failed"
