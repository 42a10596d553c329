# Sourced by the scripts that build in a Debian made with debootstrap
# (check-debian-package.sh: Debian 12 for the package; test-debian13.sh:
# Debian 13 for the tests). They run as root. The caller sets:
#   root  the chroot's folder
#   log   a folder for the steps' logs
# and calls `trap chroot_unmount_all EXIT` (or its own cleanup that calls it).
#
#   step NAME / done_step          one line per step on the screen, with its time
#   run_logged NAME CMD...         runs CMD with its output in $log/NAME.log;
#                                  on failure shows the log's end and exits 1
#   chroot_sources SUITE MIRROR    apt's sources: SUITE, its updates, security
#   chroot_mount                   /proc, /dev/pts and a fresh /dev/shm
#   chroot_unmount_all             undoes chroot_mount, and any mount left
#                                  under $root by a run that was killed
#   in_root CMD...                 CMD in the chroot as root, in a clean environment

step_start=0
step_name=""
step() {
  step_name=$1
  step_start=$SECONDS
  printf '%-60s' "$step_name..."
}
done_step() { echo " $((SECONDS - step_start)) s"; }

run_logged() {
  local name=$1
  shift
  local status=0
  "$@" >"$log/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo " FAILED (exit status $status)"
    echo "The end of $log/$name.log:" >&2
    tail -n 40 "$log/$name.log" >&2
    exit 1
  fi
}

chroot_sources() {
  local suite=$1 mirror=$2
  cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${mirror%/debian}/debian-security $suite-security main
EOF
}

# The JACK tests' servers need /dev/shm (a tmpfs of the chroot's own, so
# that what they might leave there goes with it); the window's tests need
# /proc.
chroot_mount() {
  local fs
  for fs in proc dev/pts dev/shm; do
    mkdir -p "$root/$fs"
    case "$fs" in
      proc) mount -t proc proc "$root/proc" ;;
      dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ;;
      dev/shm) mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm" ;;
    esac
  done
}

# Every mount point under $root, deepest first (as /proc/self/mounts lists
# them, with spaces written \040).
chroot_unmount_all() {
  [ -n "${root:-}" ] || return 0
  local real m
  real=$(realpath -m "$root")
  awk -v r="$real" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts | sort -r |
    while read -r m; do umount -l "$(printf '%b' "$m")" 2>/dev/null || true; done
}

in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
