#!/usr/bin/env bash
# The desktop converter's windows carry the icon its desktop entry names: the program is
# started on the display of x11_session.sh, and the 48-pixel picture of its main window's
# _NET_WM_ICON, which the window manager and the task bar show, must be the pixels of
# packaging/wkaprone-48.png. A screenshot of the window goes to SCREENSHOT_DIR.
# Usage: x11_icon_test.sh WKAPRONE ICON_PNG SCREENSHOT_DIR
set -u
program=$1 icon=$2 shots=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/x11_icon.XXXXXX") || exit 1
pid=""
End() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap End EXIT

(cd "$work" && exec "$program") > "$work/log" 2>&1 &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name 'KAPRONE' 2>/dev/null | head -n 1)
if [ -z "$main" ]; then
    echo "FAIL: no main window" >&2
    cat "$work/log" >&2
    exit 1
fi
sleep 0.5
mkdir -p "$shots"
/usr/bin/python3 -c "
import sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])" "$DISPLAY" "$shots/x11_window_icon.png"
xprop -id "$main" -notype 32c _NET_WM_ICON > "$work/icon" 2>&1
# _NET_WM_ICON: width, height and width * height ARGB values, for each size the window has.
/usr/bin/python3 - "$work/icon" "$icon" <<'PYTHON'
import sys
from PIL import Image
text = open(sys.argv[1]).read()
if '=' not in text:
    sys.exit('FAIL: the window has no icon: ' + text.strip())
values = [int(v) for v in text.split('=', 1)[1].replace(',', ' ').split()]
expected = Image.open(sys.argv[2]).convert('RGBA')
sizes = []
at = 0
while at + 2 <= len(values):
    width, height = values[at], values[at + 1]
    pixels = values[at + 2:at + 2 + width * height]
    at += 2 + width * height
    sizes.append('%dx%d' % (width, height))
    if (width, height) != expected.size:
        continue
    shown = [((p >> 16) & 255, (p >> 8) & 255, p & 255, (p >> 24) & 255) for p in pixels]
    wanted = list(expected.getdata())
    # Qt keeps the picture premultiplied by its alpha: a colour is compared as much as its
    # alpha shows of it (fully transparent pixels carry none).
    def off(a, b):
        return a[3] != b[3] or any(abs(x - y) * b[3] > 255 for x, y in zip(a[:3], b[:3]))
    differ = [i for i, (a, b) in enumerate(zip(shown, wanted)) if off(a, b)]
    if differ:
        i = differ[0]
        sys.exit('FAIL: the %s icon differs from the desktop entry\'s at %d,%d: %s, not %s'
                 % (sizes[-1], i % width, i // width, shown[i], wanted[i]))
    print('x11_icon_test: the window shows the desktop entry\'s icon')
    sys.exit(0)
sys.exit('FAIL: no %dx%d icon among %s' % (expected.size + (sizes,)))
PYTHON
