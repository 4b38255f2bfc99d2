#!/usr/bin/env bash
# fresh-machine-test.sh [ROOT]: proves the README's test command on a machine
# that has never had Wine or any of the project's packages. Makes a fresh
# Debian 12 root with debootstrap (from the package source this machine
# already uses), clones the committed HEAD of this repository into it, and
# runs scripts/test.sh there as root under chroot, with /proc, /dev and /tmp
# bound. Needs root, debootstrap and network access to the Debian mirror.
# ROOT defaults to /var/tmp/veltrim-fresh-root; it is removed and made anew.
# Exit code: that of scripts/test.sh inside the root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-/var/tmp/veltrim-fresh-root}

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine-test.sh: run as root (debootstrap and chroot need it)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  echo "fresh-machine-test.sh: debootstrap is missing (apt-get install debootstrap)" >&2
  exit 2
fi

# The mirror this machine's apt uses (deb822 or one-line sources).
mirror=$(sed -n 's/^URIs:[[:space:]]*\(http[^[:space:]]*debian\/\{0,1\}\)[[:space:]]*$/\1/p' \
           /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n1 || true)
if [ -z "$mirror" ]; then
  mirror=$(awk '$1 == "deb" && $2 ~ /^http/ && $2 !~ /security/ {print $2; exit}' \
             /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}
security=${mirror%/debian*}/debian-security

unmount_all() {
  for m in tmp dev/pts dev proc; do
    mountpoint -q "$root/$m" && umount -l "$root/$m" || true
  done
}
trap unmount_all EXIT

unmount_all
rm -rf "$root"
mkdir -p "$root"
echo "== debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  tail -n 30 "$root.debootstrap.log" >&2
  exit 1
}
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"

echo "== clean clone of $(git -C "$top" rev-parse --short HEAD)"
git clone -q --no-hardlinks "$top" "$root/veltrim"
git -C "$root/veltrim" checkout -q "$(git -C "$top" rev-parse HEAD)"

mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind /tmp "$root/tmp"

echo "== scripts/test.sh inside the fresh root"
set +e
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c 'cd /veltrim && scripts/test.sh'
code=$?
set -e
echo "== scripts/test.sh in the fresh root ended with exit code $code"
exit $code
