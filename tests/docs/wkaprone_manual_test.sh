#!/usr/bin/env bash
# The manual page of wkaprone describes every option and argument that `wkaprone --help`
# lists, in its OPTIONS section, and groff reads it without a warning.
#
#   wkaprone_manual_test.sh WKAPRONE PAGE
set -uo pipefail
wkaprone=$1
page=$2
[ -f "$page" ] || { echo "FAIL: $page is missing" >&2; exit 1; }
help=$(QT_QPA_PLATFORM=offscreen "$wkaprone" --help 2> /dev/null) ||
    { echo "FAIL: wkaprone --help failed" >&2; exit 1; }
# The OPTIONS section without roff escapes and font changes.
options_text=$(awk '/^\.SH/ { inside = ($2 == "OPTIONS") ; next } inside' "$page" |
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')
[ -n "$options_text" ] || { echo "FAIL: $page has no OPTIONS section" >&2; exit 1; }
options=$(grep -oE '(^|[ ,])--?[a-z][a-z-]*' <<< "$help" | tr -d ' ,' | sort -u)
arguments=$(awk '/^Arguments:/ { inside = 1; next } inside && NF { print $1 }' <<< "$help")
[ -n "$options" ] || { echo "FAIL: wkaprone --help lists no options" >&2; exit 1; }
failures=0
for word in $options $arguments; do
    if ! grep -qE -- "(^|[^A-Za-z-])$word([^A-Za-z-]|\$)" <<< "$options_text"; then
        echo "FAIL: the OPTIONS of $(basename "$page") do not describe $word" >&2
        failures=$((failures + 1))
    fi
done
if command -v groff > /dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "FAIL: groff about $page: $warnings" >&2; failures=$((failures + 1)); }
fi
[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$page") describes:" $options $arguments
