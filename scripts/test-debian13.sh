#!/usr/bin/env bash
# Builds and runs the Linux tests on Debian 13 (trixie), in a chroot, so that
# what a newer compiler, Qt, GoogleTest or JACK has to say about the code is
# seen here and not first on a user's machine (scripts/test.sh runs the same
# tests on the machine's own Debian):
#
#   1. debootstrap a minimal Debian 13 into a cache folder outside the clone
#      ($VANTREO_DEBIAN13_CACHE, else ~/.cache/vantreo-debian13), once; later
#      runs update its packages;
#   2. copy the project's files (those git knows, as they are now) into it;
#   3. scripts/build.sh there, which installs what it needs with the
#      project's own scripts/deps.sh, then configures and builds as on 12
#      (warnings as errors, tests and benchmarks);
#   4. ctest, as root; the JACK tests must run (VANTREO_REQUIRE_JACK=1: a
#      server that cannot start fails them).
#
# The build folder stays in the cache, so a second run rebuilds only what
# changed. A lock on the cache makes a second run (another clone) wait.
#
# Usage: scripts/test-debian13.sh [--mirror URL] [--fresh]
#   --mirror  the Debian mirror (default $VANTREO_DEBIAN_MIRROR, else
#             http://deb.debian.org/debian)
#   --fresh   remove the cached chroot first
#
# Needs root (debootstrap, chroot, mounts), or sudo; installs debootstrap
# when missing (scripts/deps.sh package). Each step's output goes to a log in
# the cache's logs/ folder; the screen gets one line per step with its time,
# and the end of the log (or the failed tests) when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

args=("$@")
mirror=${VANTREO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
fresh=0
while (($#)); do
  case "$1" in
    --mirror) mirror=$2; shift ;;
    --fresh) fresh=1 ;;
    *) echo "usage: $0 [--mirror URL] [--fresh]" >&2; exit 2 ;;
  esac
  shift
done

if [ "$(id -u)" -ne 0 ]; then
  # (The cache stays the user's, not root's.)
  exec sudo -- env VANTREO_DEBIAN13_CACHE="${VANTREO_DEBIAN13_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantreo-debian13}" \
    VANTREO_DEBIAN_MIRROR="$mirror" bash "$0" "${args[@]}"
fi
bash scripts/deps.sh package

cache=${VANTREO_DEBIAN13_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantreo-debian13}
mkdir -p "$cache"
cache=$(realpath "$cache")
# One run at a time per cache: another clone's run waits here, then reuses
# the chroot (its build folder is rebuilt from this clone's files).
exec 9>"$cache/.lock"
if ! flock -n 9; then
  echo "test-debian13: another run holds $cache/.lock; waiting for it to end..." >&2
  flock 9
fi

root=$cache/root
log=$cache/logs
# shellcheck source=lib/chroot.sh
. scripts/lib/chroot.sh
trap chroot_unmount_all EXIT
chroot_unmount_all  # what a killed run left mounted
rm -rf "$log"
mkdir -p "$log"
total_start=$SECONDS

# Written last, so that an interrupted debootstrap is never taken for a
# whole one.
stamp=$root/.vantreo-debootstrapped
if ((fresh)) || [ ! -f "$stamp" ]; then
  step "Debian 13 (minbase) into $root"
  rm -rf --one-file-system "$root"
  run_logged debootstrap debootstrap --variant=minbase trixie "$root" "$mirror"
  chroot_sources trixie "$mirror"
  touch "$stamp"
  done_step
fi
chroot_mount
# The chroot is a cache that can be made again: dpkg need not sync every
# file it unpacks (that is most of an install's time on a busy disk).
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/vantreo-unsafe-io"

step "Its packages brought up to date"
run_logged apt-upgrade in_root sh -c \
  'apt-get -q update && apt-get -q -y --no-install-recommends upgrade && apt-get clean'
done_step

# The files as git knows them now, their times kept, so that the build
# folder beside them rebuilds only what changed since the last run.
step "The project's files"
src=$root/vantreo
mkdir -p "$src"
# Only what differs is copied, and it gets the time of the copy, so that the
# build kept from the last run rebuilds exactly what changed: the clone's
# own times say nothing about that build (a fresh clone's are all new, a
# file brought back from an older commit has an older one).
git ls-files -z | sort -z >"$log/files"
(cd "$src" && find . -path ./build -prune -o \( -type f -o -type l \) -printf '%P\0' | sort -z) >"$log/files-there"
comm -z -13 "$log/files" "$log/files-there" | (cd "$src" && xargs -0 -r rm -f --)
while IFS= read -r -d '' f; do
  if ! cmp -s -- "$f" "$src/$f"; then
    mkdir -p -- "$src/$(dirname -- "$f")"
    cp -P -- "$f" "$src/$f"
  fi
done <"$log/files"
done_step

step "scripts/build.sh (packages through scripts/deps.sh)"
run_logged build in_root sh -c 'cd /vantreo && bash scripts/build.sh'
done_step
grep -E '^Missing Debian packages' "$log/build.log" | cut -c1-100 | sed 's/^/  /' || true

# Shows why the tests failed: CTest's list of failures, and the failed tests'
# own lines.
test_failed() {
  echo " FAILED"
  sed -n '/tests passed/,$p' "$log/$1.log" >&2
  awk -v failures=1 -f scripts/gtest-summary.awk "$log/$1.log" >&2 || true
  echo "The whole log: $log/$1.log" >&2
  exit 1
}

step "ctest -j$(nproc) (as root, JACK required)"
in_root sh -c 'cd /vantreo && VANTREO_REQUIRE_JACK=1 ctest --test-dir build --output-on-failure --repeat until-pass:2 -j "$(nproc)"' \
  >"$log/ctest.log" 2>&1 || test_failed ctest
done_step
grep -E '^[0-9]+% tests passed' "$log/ctest.log" | sed 's/^/  /'
skips=$(awk -f scripts/gtest-summary.awk "$root/vantreo/build/Testing/Temporary/LastTest.log" 2>/dev/null || true)
if [ -n "$skips" ]; then printf '  Skipped, and why:\n%s\n' "$skips" | sed 's/^/  /'; fi

# (The run as the user nobody is left to the Debian 12 stage: what it
# checks does not depend on the release, and CI's time is better spent.)

# What the JACK servers of the tests left in the chroot's /dev/shm.
left=$(find "$root/dev/shm" -mindepth 1 | wc -l)
if [ "$left" -ne 0 ]; then
  echo "The tests left $left files in /dev/shm:" >&2
  find "$root/dev/shm" -mindepth 1 | sed "s|^$root||" | head -n 20 >&2
  exit 1
fi

echo "Debian 13: built and tested in $((SECONDS - total_start)) s (the chroot is in $cache)."
