#!/usr/bin/env bash
# Builds the Debian packages of a source tree without writing into it:
#
#   build_packages.sh SOURCE_DIR WORK_DIR
#
# The tree (its tracked files and new ones not ignored, as the working tree has them; the
# whole tree but build*/ when it is no git checkout) is copied to WORK_DIR/src, and
# `dpkg-buildpackage -us -uc -b` runs there, so the .debs, the .changes and the build log
# (build.log) land in WORK_DIR. KORUMI_PACKAGE_JOBS caps the build's jobs (default: every
# processor). WORK_DIR is emptied first.
set -euo pipefail
source_dir=$(realpath "$1")
work_dir=$(realpath -m "$2")

# What the caller's build and shell set must not reach the package build: it takes its
# flags from dpkg-buildflags and its jobs from DEB_BUILD_OPTIONS.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS MAKEFLAGS MFLAGS MAKELEVEL DEB_BUILD_PROFILES \
    DEB_CFLAGS_APPEND DEB_CXXFLAGS_APPEND DEB_LDFLAGS_APPEND CMAKE_BUILD_PARALLEL_LEVEL

rm -rf "$work_dir"
src=$work_dir/src
mkdir -p "$src"
if git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            # A file deleted in the working tree is left out.
            [ -e "$file" ] && printf '%s\0' "$file"
        done | xargs -0 cp --parents -t "$src")
else
    (cd "$source_dir" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git \
        -exec cp -a -t "$src" {} +)
fi

jobs=${KORUMI_PACKAGE_JOBS:-$(nproc)}
if ! (cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
    dpkg-buildpackage -us -uc -b > "$work_dir/build.log" 2>&1); then
    tail -n 60 "$work_dir/build.log" >&2
    echo "the package build failed (log: $work_dir/build.log)" >&2
    exit 1
fi
