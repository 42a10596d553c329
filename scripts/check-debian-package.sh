#!/usr/bin/env bash
# Builds the Debian package the way the README tells a user to, on a clean
# Debian 12 made for the purpose, so that a build dependency missing from
# debian/control shows up here and not on a user's machine:
#
#   1. debootstrap a minimal Debian 12 (bookworm) into a scratch folder;
#   2. copy the project's files (those git knows, as they are now) into it;
#   3. install build-essential, then the Build-Depends read from
#      debian/control itself (apt-get build-dep on the source folder);
#   4. dpkg-buildpackage -us -uc -b as an ordinary user, tests included;
#   5. install the .deb with apt, start both programs from it, run lintian.
#
# Usage: scripts/check-debian-package.sh [--keep] [--mirror URL]
#   --keep    leave the chroot in place (its folder is printed at the end)
#   --mirror  the Debian mirror (default http://deb.debian.org/debian)
#
# Needs root (debootstrap, chroot, mounts), or sudo; installs debootstrap
# when missing (scripts/deps.sh package). Each step's output goes to a log
# in the chroot's folder; the screen gets one line per step with its time,
# and the end of the log when a step fails. Exit status 0 when the package
# built, installed and ran, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

args=("$@")
keep=0
mirror=http://deb.debian.org/debian
while (($#)); do
  case "$1" in
    --keep) keep=1 ;;
    --mirror) mirror=$2; shift ;;
    *) echo "usage: $0 [--keep] [--mirror URL]" >&2; exit 2 ;;
  esac
  shift
done

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -- "$0" "${args[@]}"
fi
bash scripts/deps.sh package

# Not under /tmp: the chroot holds about 1.5 GB once the build is done.
work=$(mktemp -d /var/tmp/vantreo-debcheck.XXXXXX)
root=$work/root
log=$work/logs
mkdir -p "$log"
# shellcheck source=lib/chroot.sh
. scripts/lib/chroot.sh
cleanup() {
  chroot_unmount_all
  if ((keep)); then
    echo "The chroot stays in $root (logs in $log)."
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

total_start=$SECONDS
as_builder() { chroot "$root" setpriv --reuid=builder --regid=builder --init-groups \
  env -i PATH=/usr/bin:/bin HOME=/home/builder LANG=C.UTF-8 "$@"; }

step "Debian 12 (minbase) into $work"
run_logged debootstrap debootstrap --variant=minbase bookworm "$root" "$mirror"
chroot_sources bookworm "$mirror"
chroot_mount
done_step

step "The project's files, and an ordinary user to build"
src=$root/home/builder/vantreo
mkdir -p "$src"
git ls-files -z | xargs -0 cp --parents -t "$src"
in_root useradd --no-create-home --home-dir /home/builder --shell /bin/bash builder
chroot "$root" chown -R builder:builder /home/builder
done_step

step "build-essential"
run_logged apt-essential in_root sh -c \
  'apt-get update && apt-get install -y --no-install-recommends build-essential'
done_step

step "The Build-Depends of debian/control"
before=$(in_root dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed')
run_logged build-dep in_root apt-get build-dep -y --no-install-recommends /home/builder/vantreo
after=$(in_root dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed')
printf ' %d packages' $((after - before))
done_step

step "dpkg-buildpackage -us -uc -b (as the user builder, with tests)"
run_logged build as_builder sh -c 'cd /home/builder/vantreo && dpkg-buildpackage -us -uc -b'
done_step
grep -E '^[0-9]+% tests passed' "$log/build.log" | sed 's/^/  /' || true
# Each skipped test once, with its name (gtest prints "[  SKIPPED ] Name (0 ms)").
skipped=$(grep -oE '\[  SKIPPED \] [A-Za-z0-9_/.]+ \([0-9]+ ms\)' "$log/build.log" | sort -u | wc -l)
echo "  $skipped tests skipped (the build log is $log/build.log)"

debs=("$root"/home/builder/vantreo_*.deb)
step "apt install ./${debs[0]##*/}"
run_logged install in_root sh -c 'apt-get install -y --no-install-recommends /home/builder/vantreo_*.deb'
done_step

step "The installed programs"
run_logged programs in_root sh -c 'set -e; vantreo-export --version; vantreo --version
  vantreo-export --fx1-type 5 --smf /tmp/a.mid && vantreo-export --from /tmp/a.mid --show
  test -f /usr/share/qt6/translations/qtbase_ja.qm'
done_step

step "lintian"
run_logged lintian-install in_root apt-get install -y --no-install-recommends lintian
status=0
as_builder sh -c 'cd /home/builder && lintian --info vantreo_*.changes' >"$log/lintian.log" 2>&1 || status=$?
done_step
if [ -s "$log/lintian.log" ]; then sed 's/^/  /' "$log/lintian.log"; else echo "  (nothing to say)"; fi
if [ "$status" -ne 0 ]; then
  echo "lintian found errors (exit status $status)." >&2
  exit 1
fi

echo "The package builds, installs and runs on a clean Debian 12: $((SECONDS - total_start)) s in all."
