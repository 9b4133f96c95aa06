#!/usr/bin/env bash
# The desktop converter started as a desktop opens a BMP file with it (wkaprone FILE), on
# the display of x11_session.sh, driven by keys from xdotool: Enter in the MAG box (which
# has the focus and the derived name) moves to the run button, Enter there converts, Enter
# closes the completion box; the MAG file then stands beside the BMP file. A file that is
# not there gives the file error of the run instead, and no MAG file. Both under a Japanese
# locale, where the boxes have their Japanese titles, and under the C and an English locale,
# where they have their English ones. A screenshot of each start goes to SCREENSHOT_DIR
# when ImageMagick's import is there.
# Usage: x11_argument_test.sh WKAPRONE FIXTURE SCREENSHOT_DIR
set -u
program=$1 fixture=$2 shots=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/x11_argument.XXXXXX") || exit 1
pid=""
failures=0
End() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap End EXIT
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Waits up to 20 seconds for a visible window whose title matches; prints its id.
Window_Wait() {
    timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
Keys() { xdotool key --delay 100 "$@"; }
Screenshot() {
    command -v import > /dev/null || return 0
    mkdir -p "$shots" && import -window root "$shots/$1.png"
}

# Start NAME: the program started with $work/NAME under the locale $locale, its main window
# up.
Start() {
    env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$locale" TMP="$work" \
        "$program" "$work/$1" > "$work/log" 2>&1 &
    pid=$!
    main=$(Window_Wait 'KAPRONE')
    [ -n "$main" ] || { fail "no main window for $1"; cat "$work/log" >&2; return 1; }
    xdotool windowactivate --sync "$main" 2>/dev/null
    sleep 0.5
    Screenshot "started_with_$1.$locale"
}
Stop() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=""
}

# The locales made here (LOCPATH), as the machine need not have them: without its locale
# the C library cannot give the X server the window titles' characters.
mkdir -p "$work/locales"
for locale in ja_JP en_US; do
    localedef -i "$locale" -f UTF-8 "$work/locales/$locale.UTF-8" ||
        fail "the locale $locale.UTF-8 could not be made"
done
export LOCPATH=$work/locales

# The locale, and the titles of the completion box and of the file error under it.
for language in "ja_JP.UTF-8|完了表示|ファイルエラー" "C|Completed|File Error" \
    "en_US.UTF-8|Completed|File Error"; do
    IFS='|' read -r locale done_title error_title <<< "$language"
    rm -f "$work/logo.mag"
    cp "$fixture" "$work/logo.bmp"
    if Start logo.bmp; then
        Keys Return Return
        box=$(Window_Wait "^$done_title\$")
        if [ -n "$box" ]; then
            Screenshot "converted_logo.bmp.$locale"
            Keys Return
            head -c 8 "$work/logo.mag" 2>/dev/null | grep -q '^MAKI02  $' ||
                fail "$locale: no MAG file beside the BMP file"
        else
            fail "$locale: no box \"$done_title\" after converting the file it was started with"
        fi
        Stop
    fi

    if Start gone.bmp; then
        Keys Return Return
        [ -n "$(Window_Wait "^$error_title\$")" ] ||
            fail "$locale: no box \"$error_title\" for a missing BMP file"
        Screenshot "failed_gone.bmp.$locale"
        [ ! -e "$work/gone.mag" ] || fail "$locale: a MAG file was left for a missing BMP file"
        Stop
    fi
done

# The rest under the Japanese locale, whose box titles it waits for.
locale=ja_JP.UTF-8

# A PNG file named on the command line converts itself, not the BMP file beside it.
cp "$(dirname "$fixture")/png/pillow_palette_4bit.png" "$work/photo.png"
cp "$fixture" "$work/photo.bmp"
if Start photo.png; then
    Keys Return Return
    if [ -n "$(Window_Wait '完了表示')" ]; then
        Screenshot converted_photo.png
        Keys Return
        # The MAG header's width (offset 8 and 10 of the header after the comment) is 23.
        width=$(/usr/bin/python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
h = data.index(b"\x1a") + 1
print(int.from_bytes(data[h + 8:h + 10], "little") - int.from_bytes(data[h + 4:h + 6], "little") + 1)
' "$work/photo.mag" 2>/dev/null)
        [ "$width" = 23 ] || fail "photo.mag is not the 23-pixel PNG picture (width ${width:-none})"
    else
        fail "the PNG file the program was started with did not convert"
    fi
    Stop
fi

# The signals that end a program: the real program in a directory of its own, whose
# settings choose the low-speed run, started with a picture large enough for the run to
# take seconds; the signal comes while the run works (its directory exists), or while the
# window waits. The program must end with 128 + the signal, leaving no run directory and
# no MAG file it made, and a MAG file that was there before as it was.
bin=$work/bin
mkdir -p "$bin" "$work/tmp"
cp "$program" "$(dirname "$program")/libkorumi.so" "$bin/"
printf '[\x83R\x83\x93\x83o\x81[\x83g]\r\n\x8f\x88\x97\x9d\x91\xac\x93x=1\r\n' > "$bin/wkaprone.ini"
/usr/bin/python3 - "$work/big.bmp" <<'PY'
import struct, sys
w, h = 1200, 900
rows = bytes((x * 7 + y * 13 + (x * y) % 11) % 256 for y in range(h) for x in range(w))
table = bytes(c for i in range(256) for c in (i, 255 - i, i // 2, 0))
off = 14 + 40 + len(table)
head = struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 0, 0, 256, 0)
open(sys.argv[1], "wb").write(head + info + table + rows)
PY
Run_Dirs() { find "$work/tmp" -maxdepth 1 -name 'wkaprone-*' | wc -l; }
# Signal_Case LABEL "SIGNALS" RUN(yes|no) EXISTING(yes|no)
Signal_Case() {
    local label=$1 signals=$2 run=$3 existing=$4 status expected number
    rm -f "$work/big.mag"
    [ "$existing" = yes ] && printf 'keep me' > "$work/big.mag"
    # A script's background job starts with SIGINT ignored, which the program keeps.
    env --default-signal=INT TMP="$work/tmp" "$bin/wkaprone" "$work/big.bmp" > "$work/log" 2>&1 &
    pid=$!
    main=$(Window_Wait 'KAPRONE')
    [ -n "$main" ] || { fail "$label: no main window"; Stop; return; }
    xdotool windowactivate --sync "$main" 2>/dev/null
    sleep 0.5
    if [ "$run" = yes ]; then
        Keys Return Return
        for _ in $(seq 100); do [ "$(Run_Dirs)" -gt 0 ] && break; sleep 0.1; done
        [ "$(Run_Dirs)" -gt 0 ] || fail "$label: the low-speed run did not start"
        sleep 1
        Screenshot "signal_$label"
    fi
    for signal in $signals; do kill -s "$signal" "$pid"; done
    number=$(kill -l "${signals%% *}")
    expected=$((128 + number))
    timeout 20 tail --pid="$pid" -f /dev/null
    if kill -0 "$pid" 2>/dev/null; then
        fail "$label: the program did not end"
        kill -KILL "$pid"
    fi
    wait "$pid"
    status=$?
    pid=""
    [ "$status" -eq "$expected" ] || fail "$label: status $status, not $expected"
    [ "$(Run_Dirs)" -eq 0 ] || fail "$label: a run directory was left"
    if [ "$existing" = yes ]; then
        [ "$(cat "$work/big.mag")" = "keep me" ] || fail "$label: the MAG file there before was changed"
    else
        [ ! -e "$work/big.mag" ] || fail "$label: the MAG file the run made was left"
    fi
    rm -rf "$work/tmp"/*
}
Signal_Case term_during_run TERM yes no
Signal_Case hup_during_run_existing_mag HUP yes yes
Signal_Case int_twice_during_run "INT INT" yes no
Signal_Case term_while_waiting TERM no no

[ "$failures" -eq 0 ] || exit 1
echo "x11_argument_test: every check passed"
