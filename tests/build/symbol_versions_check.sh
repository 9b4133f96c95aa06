#!/usr/bin/env bash
# Checks the symbol versions of the built libkorumi.so: every symbol it exports carries
# KORUMI_0 (korumi.h and the public C++ API) or KORUMI_PRIVATE_0 (for the project's own
# programs), none is unversioned or of another version, and each C function that korumi.h
# declares (KORUMI_EXPORT) is exported under KORUMI_0.
#
#   symbol_versions_check.sh LIBKORUMI.so KORUMI.h
set -uo pipefail
library=$1
header=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The defined dynamic symbols, as NAME@@VERSION (NAME alone when unversioned), without the
# absolute symbols that name the version nodes themselves.
defined=$(readelf --dyn-syms -W "$library" |
    awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $8 != "" &&
         !($7 == "ABS" && $8 ~ /^KORUMI_[A-Z_]*[0-9.]+$/) {print $8}')
[ -n "$defined" ] || fail "$library exports nothing"
while read -r symbol; do
    [ -n "$symbol" ] || continue
    case $symbol in
        *@@KORUMI_0 | *@@KORUMI_PRIVATE_0) ;;
        *) fail "exported without KORUMI_0 or KORUMI_PRIVATE_0: $(c++filt <<< "${symbol%%@*}") ($symbol)" ;;
    esac
done <<< "$defined"

# The C functions of korumi.h: the name before the parenthesis of each KORUMI_EXPORT
# declaration.
functions=$(sed -n 's/^KORUMI_EXPORT[^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header")
[ -n "$functions" ] || fail "no KORUMI_EXPORT declaration found in $header"
for function in $functions; do
    grep -qx "$function@@KORUMI_0" <<< "$defined" ||
        fail "$function (korumi.h) is not exported under KORUMI_0"
done

[ "$failures" -eq 0 ] && echo "symbol versions: $(wc -l <<< "$defined") symbols, each C function in KORUMI_0"
exit $((failures > 0))
