#!/usr/bin/env bash
# The Qt 5 plugin reads as the Qt 6 plugin does: the probe built for each Qt version, with
# its own plugin on QT_PLUGIN_PATH, prints every file of one set (MAG files the tool makes
# of the BMP fixtures, with header texts; the plugin's fuzz corpus, a 200-line picture and
# texts that are no CP932 among them; a cut file and the plugin's crash files), and the
# prints must be the same, with every MAG file of the first two kinds read as "mag".
# Environment: KORUMI, DATA, CORPUS, CRASHERS, PROBE6, PLUGINS6, PROBE5, PLUGINS5.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

readable=()
for bmp in wizard_61x77_4bit.bmp rose_70x46_8bit.bmp logo_640x480_4bit.bmp \
           gradient_181x181_8bit.bmp; do
    mag=$work/${bmp%.bmp}.mag
    "$KORUMI" tomag --exact-levels --machine PC98 --user TARO --memo "made for the probe" \
        -o "$mag" "$DATA/$bmp" > /dev/null
    readable+=("$mag")
done
readable+=("$CORPUS"/*.mag)
head -c 900 "$work/rose_70x46_8bit.mag" > "$work/cut.mag"
shopt -s nullglob
files=("${readable[@]}" "$work/cut.mag" "$CRASHERS"/qt_plugin_*)

export QT_QPA_PLATFORM=offscreen
QT_PLUGIN_PATH=$PLUGINS6 "$PROBE6" "${files[@]}" > "$work/qt6.txt"
QT_PLUGIN_PATH=$PLUGINS5 "$PROBE5" "${files[@]}" > "$work/qt5.txt"

status=0
for mag in "${readable[@]}"; do
    block=$(awk -v name="file ${mag##*/}" '$0 == name { on = 1; next } /^file / { on = 0 } on' \
        "$work/qt6.txt")
    if ! grep -qx "format mag" <<< "$block" || ! grep -q "^pixels " <<< "$block"; then
        echo "Qt 6 does not read ${mag##*/} as MAG:" >&2
        echo "$block" >&2
        status=1
    fi
done
if ! diff -u --label "Qt 6" --label "Qt 5" "$work/qt6.txt" "$work/qt5.txt" >&2; then
    echo "the Qt 5 plugin reads differently from the Qt 6 plugin" >&2
    status=1
fi
exit $status
