#!/usr/bin/env bash
# Without $TMPDIR the tool keeps its temporary files in /dev/shm, but only where that is a
# memory file system of its own. In a chroot or a container /dev/shm may be a plain
# directory of /dev, where the tool creates no file; a conversion must then go through
# /tmp rather than fail. The test makes such a /dev in a mount namespace of its own (a
# fresh tmpfs over /dev with a directory shm in it) and converts a fixture there.
#
#   memory_temp_test.sh KORUMI FIXTURE.bmp WORK_DIR
# Exit status 77 (skipped) where no user and mount namespace can be made.
set -euo pipefail
korumi=$1 fixture=$2 work=$3

unshare --user --map-root-user --mount true 2> /dev/null || {
    echo "no user and mount namespaces here: skipped"
    exit 77
}
rm -rf "$work"
mkdir -p "$work"
cp "$fixture" "$work/in.bmp"
status=0
# shellcheck disable=SC2016  # expanded by the inner shell
env -u TMPDIR unshare --user --map-root-user --mount sh -c '
    mount -t tmpfs tmpfs /dev && mkdir /dev/shm && exec "$0" tomag -q "$1"' \
    "$korumi" "$work/in.bmp" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: korumi tomag exited with $status" >&2; exit 1; }
[ -s "$work/in.mag" ] || { echo "FAIL: korumi wrote no in.mag" >&2; exit 1; }
rm -rf "$work"
