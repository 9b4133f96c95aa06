#!/usr/bin/env bash
# Every option that turns a part of the build on or off (KORUMI_BUILD_*, KORUMI_WITH_*,
# BUILD_TESTING in this build's cache) has its case in scripts/option-matrix, which builds
# and tests the tree with each off.
#
#   option_matrix_check.sh CMAKE_CACHE SCRIPT
set -euo pipefail
cache=$1 script=$2
mapfile -t names < <(sed -n 's/^\(KORUMI_BUILD_[A-Z0-9_]*\|KORUMI_WITH_[A-Z0-9_]*\|BUILD_TESTING\):BOOL=.*/\1/p' "$cache")
[ ${#names[@]} -gt 0 ] || { echo "FAIL: no option in $cache" >&2; exit 1; }
missing=()
for name in "${names[@]}"; do
    grep -q -- "-D$name=OFF" "$script" || missing+=("$name")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "FAIL: $script turns off none of: ${missing[*]}" >&2
    exit 1
fi
echo "in the option matrix: ${names[*]}"
