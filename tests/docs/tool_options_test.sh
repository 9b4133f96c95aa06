#!/usr/bin/env bash
# The table of options in the tool's guide holds the options `korumi --help` lists, no more
# and no fewer.
#
#   tool_options_test.sh KORUMI GUIDE
set -uo pipefail
korumi=$1
guide=$2
# The first column of the table under "## Options".
table=$(awk '/^## / { inside = ($0 == "## Options"); next } inside && /^\|/' "$guide" |
    cut -d'|' -f2)
[ -n "$table" ] || { echo "FAIL: $guide has no table of options" >&2; exit 1; }
names() { grep -oE '(^|[ ,`])--?[a-z0-9][a-z-]*' | tr -d ' ,`' | sort -u; }
help_options=$("$korumi" --help | names)
guide_options=$(names <<< "$table")
[ -n "$help_options" ] || { echo "FAIL: korumi --help lists no options" >&2; exit 1; }
missing=$(comm -23 <(echo "$help_options") <(echo "$guide_options"))
extra=$(comm -13 <(echo "$help_options") <(echo "$guide_options"))
[ -z "$missing" ] || echo "FAIL: the guide's table lacks" $missing >&2
[ -z "$extra" ] || echo "FAIL: the guide's table has options --help does not list:" $extra >&2
[ -z "$missing$extra" ] || exit 1
echo "the guide's table holds:" $help_options
