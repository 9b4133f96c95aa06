#!/usr/bin/env bash
# Runs a command on a display of its own: an Xvfb server on a free display number, the
# openbox window manager and the Japanese kana keyboard layout, as a user with a JIS
# keyboard and kana input on has it (or the layout X11_SESSION_LAYOUT). Usage: x11_session.sh COMMAND [ARGUMENT...]
# The server and the window manager end with the command, whichever way it ends.
set -u

session=$(mktemp -d "${TMPDIR:-/tmp}/x11_session.XXXXXX") || exit 1
xvfb_pid=""
openbox_pid=""
command_pid=""

Session_End() {
    trap - EXIT INT TERM HUP
    for pid in "$command_pid" "$openbox_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    for pid in "$command_pid" "$openbox_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null
    done
    rm -rf "$session"
}
trap Session_End EXIT
trap 'exit 1' INT TERM HUP

# Waits until `test FLAG FILE` holds, for at most 30 seconds and only while the process
# that is to make it hold runs: Wait_For FLAG FILE PID MESSAGE.
Wait_For() {
    local tries=0
    until [ "$1" "$2" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ] || ! kill -0 "$3" 2>/dev/null; then
            echo "x11_session: $4" >&2
            return 1
        fi
        sleep 0.05
    done
}

# Xvfb picks the first free display number and writes it once it accepts connections.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 \
    3>"$session/display" >"$session/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! Wait_For -s "$session/display" "$xvfb_pid" "the X server did not start"; then
    cat "$session/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$session/display")"

# The window manager keeps its files in the session directory.
mkdir -m 700 "$session/runtime"
export XDG_RUNTIME_DIR="$session/runtime" XDG_CONFIG_HOME="$session/config" \
    XDG_CACHE_HOME="$session/cache" XDG_DATA_HOME="$session/data"
openbox --sm-disable --startup "touch $session/openbox_ready" >"$session/openbox.log" 2>&1 &
openbox_pid=$!
if ! Wait_For -e "$session/openbox_ready" "$openbox_pid" "the window manager did not start"; then
    cat "$session/openbox.log" >&2
    exit 1
fi

# X11_SESSION_LAYOUT: another layout for setxkbmap ("us" for an English keyboard).
if ! setxkbmap ${X11_SESSION_LAYOUT:--layout jp -variant kana}; then
    echo "x11_session: the keyboard layout could not be set" >&2
    exit 1
fi

unset QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# The command gets 45 seconds, so that the session still ends itself within a minute.
timeout --kill-after=5 45 "$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
exit "$status"
