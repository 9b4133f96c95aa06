#!/usr/bin/env bash
# The message catalogues against the sources: po/korumi.pot is what po/update-pot makes of
# them today, and each catalogue of po/LINGUAS translates every message of it, none fuzzy,
# with the placeholders of each format kept (msgfmt --check).
#
#   catalogue_check.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

made=$(mktemp)
trap 'rm -f "$made"' EXIT
"$source_dir/po/update-pot" "$made" || fail "po/update-pot failed"
cmp -s "$made" "$source_dir/po/korumi.pot" ||
    fail "po/korumi.pot is not up to date with the sources: run po/update-pot ($(diff "$source_dir/po/korumi.pot" "$made" | head -20))"

while read -r language; do
    case $language in '' | '#'*) continue ;; esac
    po=$source_dir/po/$language.po
    statistics=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1) ||
        fail "$language.po: msgfmt --check: $statistics"
    case $statistics in
        *fuzzy* | *untranslated*) fail "$language.po: $statistics" ;;
    esac
    # Every message of the template has a translation (msgcmp counts neither untranslated
    # nor fuzzy ones).
    msgcmp "$po" "$source_dir/po/korumi.pot" 2>"$made.err" ||
        fail "$language.po lacks translations: $(grep -v 'this message is not used' "$made.err")"
    rm -f "$made.err"
done < "$source_dir/po/LINGUAS"

exit $((failures > 0))
