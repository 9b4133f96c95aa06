#!/usr/bin/env bash
# A Qt 5 image viewer opens a MAG file through the Qt 5 plugin of the build: qimgv (run on
# the X server of x11_session.sh, its settings in a home of its own) is started with the
# plugin directory on QT_PLUGIN_PATH; its window must come up titled with the picture's
# size, and a screenshot of the window must show the picture's most common colours.
# Usage: qimgv_test.sh KORUMI PLUGINS BMP SCREENSHOT_DIR
set -euo pipefail
korumi=$1 plugins=$2 bmp=$3 shots=$4
command -v qimgv > /dev/null || { echo "qimgv is not installed (scripts/setup installs it)" >&2; exit 1; }
work=$(mktemp -d)
viewer=""
trap '[ -n "$viewer" ] && kill "$viewer" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$shots"
"$korumi" tomag --exact-levels -o "$work/picture.mag" "$bmp" > /dev/null
size=$(/usr/bin/python3 -c 'import sys; from PIL import Image; w, h = Image.open(sys.argv[1]).size; print(f"{w} x {h}")' "$bmp")

HOME=$work/home XDG_RUNTIME_DIR=$work QT_PLUGIN_PATH=$plugins qimgv "$work/picture.mag" \
    > "$work/qimgv.log" 2>&1 &
viewer=$!
window=""
for _ in $(seq 1 150); do
    window=$(xdotool search --name "picture.mag.*$size" 2> /dev/null | head -n1) || true
    [ -n "$window" ] && break
    kill -0 "$viewer" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no qimgv window shows picture.mag at $size; its windows:" >&2
    xdotool search --name . getwindowname %@ >&2 2>/dev/null || true
    cat "$work/qimgv.log" >&2
    exit 1
fi
sleep 1  # the first frame drawn
eval "$(xdotool getwindowgeometry --shell "$window")"
/usr/bin/python3 - "$bmp" "$shots/qimgv.png" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY'
import sys
from PIL import Image, ImageGrab
bmp, shot, x, y, w, h = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
screen = ImageGrab.grab(xdisplay=None).convert("RGB")
screen.save(shot)
window = screen.crop((x, y, x + w, y + h))
shown = {colour for _, colour in window.getcolors(w * h)}
picture = Image.open(bmp).convert("RGB")
common = [colour for _, colour in sorted(picture.getcolors(1 << 24), reverse=True)[:3]]
missing = [c for c in common if c not in shown]
if missing:
    sys.exit(f"the window ({shot}) lacks the picture's colours {missing}")
PY
