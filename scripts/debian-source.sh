#!/usr/bin/env bash
# Fetches and unpacks one of Debian's source packages, for the Windows
# build: scripts/debian-source.sh PACKAGE DEST WORKDIR
#   PACKAGE  the source package (rtmidi, qt6-base)
#   DEST     the folder the unpacked source (with Debian's patches) goes to
#   WORKDIR  a scratch folder for apt's lists and the download; removed after
#
# apt-get source needs source lists; the machine's own apt configuration
# may have none, so a private one in WORKDIR points at Debian's archive
# (the same keyring checks the signatures). Nothing in /etc is changed.
# apt's output goes to WORKDIR.log; its end is shown if something fails.
set -euo pipefail
pkg=$1 dest=$2 work=$3
log=$work.log
apt_dir=$work/apt
rm -rf "$work"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/dl"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
  >"$apt_dir/sources.list"
apt_opts=(-q -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/none"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=$(id -un)")
fail() { tail -20 "$log" >&2; exit 1; }
apt-get "${apt_opts[@]}" update >"$log" 2>&1 || fail
(cd "$work/dl" && apt-get "${apt_opts[@]}" source --download-only "$pkg" >>"$log" 2>&1) || fail
rm -rf "$dest"
# apt checked the files against the archive's signed index; dpkg-source
# unpacks them and applies Debian's patches.
(cd "$work/dl" && dpkg-source --no-check -x ./*.dsc "$dest" >>"$log" 2>&1) || fail
# Only the unpacked source is kept (the source index alone is ~20 MB;
# dpkg-source also leaves a copy of the upstream tarball beside DEST).
rm -rf "$work" "$(dirname "$dest")/${pkg}_"*.orig.tar.*
