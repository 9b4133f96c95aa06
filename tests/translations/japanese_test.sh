#!/usr/bin/env bash
# The reasons of the tool, of the gdk-pixbuf loader (its GError) and of the Qt plugin (its
# errorString) under the Japanese locale the build generated and under the C locale, with
# the build's catalogue.
#
#   japanese_test.sh KORUMI PIXBUF_REASON QT_REASON PIXBUF_CACHE MIME_SHARE
# PIXBUF_REASON and QT_REASON may be "" where the plugin is not built. The environment
# holds LOCPATH and KORUMI_LOCALEDIR.
set -uo pipefail
korumi=$1 pixbuf_reason=$2 qt_reason=$3 cache=$4 share=$5
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'hello' > "$work/plain.mag"
printf 'MAKI02  no end of the comment' > "$work/open.mag"

# What a program prints (standard output and error) under a locale.
run() {
    local lang=$1
    shift
    env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang" GDK_PIXBUF_MODULE_FILE="$cache" \
        XDG_DATA_DIRS="$share" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="korumi.mag=false" \
        "$@" 2>&1
}
check() {
    local lang=$1 expected=$2
    shift 2
    local got
    got=$(run "$lang" "$@")
    [ "$got" = "$expected" ] || fail "LANG=$lang $*: got '$got', expected '$expected'"
}

ja=ja_JP.UTF-8
check "$ja" "korumi: $work/plain.mag: MAGファイルではありません
korumi: $work/open.mag: MAGファイルではありません（コメントの終わりがありません）
korumi: 変換 0 件、スキップ 0 件、失敗 2 件" \
    "$korumi" tobmp -j 1 -d "$work" "$work/plain.mag" "$work/open.mag"
check C "korumi: $work/plain.mag: not a MAG file
korumi: $work/open.mag: not a MAG file (the comment has no end)
korumi: 0 converted, 0 skipped, 2 failed" \
    "$korumi" tobmp -j 1 -d "$work" "$work/plain.mag" "$work/open.mag"
# A reason of the tool's own with its particulars.
check "$ja" "korumi: $work/plain.mag: 出力 $work/plain.mag は入力そのものです" \
    "$korumi" tomag -f -o "$work/plain.mag" "$work/plain.mag"
# A locale of another encoding keeps the tool in English rather than mixing encodings.
check ja_JP.EUC-JP "korumi: $work/plain.mag: not a MAG file" "$korumi" tobmp -d "$work" "$work/plain.mag"

if [ -n "$pixbuf_reason" ]; then
    check "$ja" "MAG画像を読み込めません: MAGファイルではありません（コメントの終わりがありません）" \
        "$pixbuf_reason" "$work/open.mag"
    check C "Cannot read the MAG picture: not a MAG file (the comment has no end)" \
        "$pixbuf_reason" "$work/open.mag"
fi
if [ -n "$qt_reason" ]; then
    check "$ja" "読み込めるMAGファイルではありません: MAGファイルではありません（コメントの終わりがありません）" \
        "$qt_reason" "$work/open.mag"
    check C "not a MAG file it can read: not a MAG file (the comment has no end)" \
        "$qt_reason" "$work/open.mag"
fi

exit $((failures > 0))
