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

[ "$failures" -eq 0 ] || exit 1
echo "x11_argument_test: every check passed"
