# Sourced by the scripts that write into the Windows build's cache (Qt for
# Windows, RtMidi's source, GoogleTest, the Debian packages unpacked for the
# Windows packages, the wine prefix): two clones on one machine share that
# cache, and two runs at once would each remove the other's work.
#
#   lock_cache DIR WHO   holds an exclusive lock on DIR/.lock until the
#                        calling script ends; when another run holds it,
#                        says so on stderr (WHO: the script's name) and waits
#                        for it, then goes on with what that run left there.
#
# The scripts that such a script starts (build-windows.sh starts the other
# two) inherit the lock with VANTREO_CACHE_LOCKED naming the folder, and do
# not wait on it again.
lock_cache() {
  local dir who=$2
  dir=$(realpath -m "$1")
  if [ "${VANTREO_CACHE_LOCKED:-}" = "$dir" ]; then return 0; fi
  mkdir -p "$dir"
  exec {vantreo_cache_lock_fd}>"$dir/.lock"
  if ! flock -n "$vantreo_cache_lock_fd"; then
    echo "$who: another run is using the cache $dir (it holds $dir/.lock): waiting until it ends..." >&2
    flock "$vantreo_cache_lock_fd"
    echo "$who: the other run has ended; going on with the cache as it left it." >&2
  fi
  export VANTREO_CACHE_LOCKED=$dir
}
