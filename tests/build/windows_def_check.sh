#!/usr/bin/env bash
# Checks the .def files that korumi.dll is linked with against korumi.h: every function
# that the C compiler sees declared in korumi.h (its -aux-info list) is exported, under its
# plain name, nothing else is; CNV_TOMAG, CNV_TOBMP and WEP are at the ordinals 1 to 3
# (on 32-bit Windows aliases of the __stdcall symbols CNV_TOMAG@16, CNV_TOBMP@8, WEP@4),
# and the ordinals run from 1 without a gap.
#
#   windows_def_check.sh CC KORUMI.h DEF_FROM_HEADER.cmake CMAKE WORK_DIR
set -uo pipefail
cc=$1 header=$(realpath "$2") script=$3 cmake=$4 work=$5
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
mkdir -p "$work"

"$cc" -x c -fsyntax-only -aux-info "$work/declared.txt" "$header" || fail "$cc does not read $header"
declared=$(grep -F "$header:" "$work/declared.txt" |
    sed -E 's/.*[ *]([A-Za-z_][A-Za-z0-9_]*) \(.*/\1/' | sort | tr '\n' ' ')
[ -n "$declared" ] || fail "no function declared in $header"

for pointer in 4 8; do
    link=$work/korumi-$pointer.def import=$work/korumi_import-$pointer.def
    "$cmake" -DHEADER="$header" -DLINK_DEF="$link" -DIMPORT_DEF="$import" \
        -DPOINTER_SIZE=$pointer -P "$script" || { fail "$script failed ($pointer-byte pointers)"; continue; }
    # "    NAME @N" or "    NAME = SYMBOL @N"
    exported=$(awk 'NR > 2 { print $1 }' "$link" | sort | tr '\n' ' ')
    [ "$exported" = "$declared" ] ||
        fail "$pointer-byte pointers: korumi.def exports $exported; korumi.h declares $declared"
    ordinals=$(awk 'NR > 2 { print substr($NF, 2) }' "$link" | sort -n | tr '\n' ' ')
    [ "$ordinals" = "$(seq -s ' ' 1 "$(awk 'NR > 2' "$link" | wc -l)") " ] ||
        fail "$pointer-byte pointers: the ordinals are $ordinals"
    for entry in CNV_TOMAG:16:1 CNV_TOBMP:8:2 WEP:4:3; do
        IFS=: read -r name bytes ordinal <<<"$entry"
        if [ $pointer = 4 ]; then
            want_link="$name = $name@$bytes @$ordinal" want_import="$name@$bytes @$ordinal"
        else
            want_link="$name @$ordinal" want_import="$name @$ordinal"
        fi
        grep -qxF "    $want_link" "$link" || fail "$pointer-byte pointers: no \"$want_link\" in korumi.def"
        grep -qxF "    $want_import" "$import" ||
            fail "$pointer-byte pointers: no \"$want_import\" in korumi_import.def"
    done
done
[ "$failures" -eq 0 ] && echo "korumi.def: $(wc -w <<<"$declared") functions of korumi.h exported"
exit $((failures > 0))
