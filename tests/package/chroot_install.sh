#!/usr/bin/env bash
# Installs the Debian packages into a fresh Debian system and checks that they work there
# as installed, with their maintainer scripts and the triggers of the packages they put
# files under. Run by hand, as root, on a machine that reaches a Debian mirror:
#
#   tests/package/chroot_install.sh [BUILD_DIR]      (default: build)
#
# Everything is written into BUILD_DIR/package_chroot: the packages (built by
# build_packages.sh from a copy of the tree), and a chroot made by debootstrap of the
# host's release (minbase) from the mirror the host's apt uses (KORUMI_MIRROR overrides
# it). In the chroot:
#   1. `dpkg -i` of the packages, `apt-get -f install` to bring their dependencies from the
#      mirror, then
#   2. they are purged and installed again with `dpkg -i` alone, so that what the caches
#      hold afterwards comes of their own installation's triggers, not of the dependencies'
#      first set-up;
#   3. checks: ldconfig's cache has libkorumi.so.0 and the programs and plugins find it
#      there, gdk-pixbuf's loader cache lists the MAG loader, the MIME database knows the
#      type of korumi-mag.xml, the installed korumi converts a picture both ways and
#      writes a thumbnail; after purging korumi-desktop the loader cache and the MIME
#      database no longer hold them.
# /proc is mounted in the chroot inside a mount namespace of its own, so it goes when the
# script ends. The chroot is kept for a look; the next run starts afresh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
work=$build_dir/package_chroot
root=$work/root

[ "$(id -u)" -eq 0 ] || { echo "chroot_install.sh: run as root" >&2; exit 1; }
for tool in debootstrap dpkg-buildpackage unshare; do
    command -v "$tool" > /dev/null || { echo "chroot_install.sh: $tool is missing" >&2; exit 1; }
done

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
step() { echo "== $*"; }
started=$SECONDS

step "building the packages in $work/debs"
bash "$here/build_packages.sh" "$source_dir" "$work/debs"
debs=()
for file in "$work"/debs/*.deb; do
    [[ $file == *-dbgsym_* ]] || debs+=("${file##*/}")
done

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${KORUMI_MIRROR:-}
if [ -z "$mirror" ]; then
    # The URI of the deb822 stanza of the release itself, else of a one-line entry.
    mirror=$(cat /etc/apt/sources.list.d/*.sources 2> /dev/null | awk -v release="$codename" '
        /^[[:space:]]*$/ { if (uri && suites) { print uri; exit } uri = ""; suites = 0; next }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; ++i) if ($i == release) suites = 1 }
        END { if (uri && suites) print uri }' | head -n1 || true)
    [ -n "$mirror" ] || mirror=$(awk -v release="$codename" '$1 == "deb" && $3 == release {
        print $2; exit }' /etc/apt/sources.list 2> /dev/null || true)
    mirror=${mirror:-http://deb.debian.org/debian}
fi

step "debootstrap $codename from $mirror into $root"
rm -rf "$root"
if ! debootstrap --variant=minbase "$codename" "$root" "$mirror" > "$work/debootstrap.log" 2>&1; then
    tail -n 30 "$work/debootstrap.log" >&2
    echo "chroot_install.sh: debootstrap failed (log: $work/debootstrap.log)" >&2
    exit 1
fi
mkdir -p "$root/tmp/korumi"
cp "${debs[@]/#/$work/debs/}" "$root/tmp/korumi/"
cp "$source_dir/tests/data/rose_70x46_8bit.bmp" "$root/tmp/korumi/"

# Runs a shell command in the chroot, with /proc mounted for it alone.
in_root() {
    unshare --mount --propagation private -- sh -c '
        mount -t proc proc "$1/proc" && exec chroot "$1" /usr/bin/env -i \
            PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 \
            sh -ec "$2"' sh "$root" "$1"
}

step "dpkg -i, then apt-get -f install for the dependencies"
in_root "cd /tmp/korumi && { dpkg -i ${debs[*]} || true; } && apt-get update -qq &&
    apt-get -f install -y -qq" > "$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log" >&2; fail "the packages do not install"; }

step "purged and installed again with dpkg -i alone"
in_root "dpkg --purge korumi-desktop wkaprone korumi libkorumi-dev libkorumi0" \
    > "$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "the packages do not purge"; }
in_root "ldconfig -p" | grep -q 'libkorumi\.so\.0 ' && fail "libkorumi.so.0 outlived its package"
in_root "cd /tmp/korumi && dpkg -i ${debs[*]}" > "$work/reinstall.log" 2>&1 ||
    { cat "$work/reinstall.log" >&2; fail "dpkg -i does not install the packages"; }
grep -E '^Processing triggers' "$work/reinstall.log" || true

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
mime_type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$source_dir/packaging/korumi-mag.xml")

step "ldconfig knows libkorumi.so.0"
in_root "ldconfig -p" | grep -qE "libkorumi\.so\.0 .*=> (/usr)?/lib/$multiarch/libkorumi\.so\.0$" ||
    fail "ldconfig's cache has no libkorumi.so.0"
# The programs and modules find the one shared codec through the system's loader.
for file in /usr/bin/korumi /usr/bin/wkaprone \
    "/usr/lib/$multiarch/qt6/plugins/imageformats/libkorumi_mag.so" \
    "/usr/lib/$multiarch/qt5/plugins/imageformats/libkorumi_mag.so" \
    "/usr/lib/$multiarch/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-mag.so"; do
    in_root "ldd $file" | grep -qE "libkorumi\.so\.0 => (/usr)?/lib/$multiarch/libkorumi\.so\.0 " ||
        fail "$file does not find libkorumi.so.0"
done

step "the loader cache lists the MAG loader"
cache=/usr/lib/$multiarch/gdk-pixbuf-2.0/2.10.0/loaders.cache
in_root "cat $cache" | grep -q 'libpixbufloader-mag\.so' || fail "$cache does not list the MAG loader"
in_root "cat $cache" | grep -qF "\"$mime_type\"" || fail "$cache does not name $mime_type"

step "the MIME database knows $mime_type"
in_root "grep -qx '$mime_type' /usr/share/mime/types" || fail "/usr/share/mime/types lacks $mime_type"
[ -f "$root/usr/share/mime/${mime_type}.xml" ] || fail "no /usr/share/mime/${mime_type}.xml"

step "korumi converts, tells and makes thumbnails in the chroot"
in_root "cd /tmp/korumi && korumi tomag -q rose_70x46_8bit.bmp && korumi tobmp -q -o back.bmp rose_70x46_8bit.mag &&
    korumi info rose_70x46_8bit.mag && korumi thumbnail -s 32 rose_70x46_8bit.mag thumb.png" ||
    fail "korumi does not convert in the chroot"
for file in rose_70x46_8bit.mag back.bmp thumb.png; do
    [ -s "$root/tmp/korumi/$file" ] || fail "korumi wrote no $file"
done

step "purging korumi-desktop takes the loader and the type away again"
in_root "dpkg --purge korumi-desktop" > "$work/purge-desktop.log" 2>&1 ||
    { cat "$work/purge-desktop.log" >&2; fail "korumi-desktop does not purge"; }
in_root "cat $cache" | grep -q 'libpixbufloader-mag\.so' && fail "the loader cache still lists the MAG loader"
in_root "grep -qx '$mime_type' /usr/share/mime/types" && fail "the MIME database still knows $mime_type"

echo "took $((SECONDS - started)) s"
if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed; the chroot is kept in $root" >&2
    exit 1
fi
echo "the packages install, trigger and work in a $codename chroot ($root)"
