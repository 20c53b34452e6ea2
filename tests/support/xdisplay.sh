#!/usr/bin/env bash
# The window tests' display, as a ctest fixture: `start DIR` starts Xvfb on a free display (it
# picks the number itself; other jobs may hold some) with a private cookie, and openbox on it,
# and leaves DIR/display, DIR/xauthority and DIR/pids; `stop DIR` ends both by their process ids.
set -uo pipefail
action=$1 dir=$2
case "$action" in
start)
    rm -rf "$dir" && mkdir -p "$dir/home"
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    xauth -q -f "$dir/xauthority" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
    Xvfb -displayfd 3 -auth "$dir/xauthority" -noreset -screen 0 1600x1000x24 -nolisten tcp \
        3> "$dir/number" > "$dir/xvfb.log" 2>&1 < /dev/null &
    echo $! > "$dir/pids"
    for _ in $(seq 200); do [ -s "$dir/number" ] && break; sleep 0.05; done
    number=$(tr -dc 0-9 < "$dir/number")
    [ -n "$number" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
    echo ":$number" > "$dir/display"
    xauth -q -f "$dir/xauthority" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
    env -i PATH="$PATH" HOME="$dir/home" DISPLAY=":$number" XAUTHORITY="$dir/xauthority" openbox \
        > "$dir/openbox.log" 2>&1 < /dev/null &
    echo $! >> "$dir/pids"
    for _ in $(seq 200); do
        XAUTHORITY="$dir/xauthority" xprop -display ":$number" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
            grep -q 'window id' && { echo "display :$number with openbox"; exit 0; }
        sleep 0.05
    done
    echo "openbox did not start"; cat "$dir/openbox.log"; exit 1 ;;
stop)
    [ -f "$dir/pids" ] || exit 0
    for pid in $(tac "$dir/pids"); do
        kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
    done
    rm -f "$dir/pids"; exit 0 ;;
esac
echo "usage: xdisplay.sh start|stop DIR"; exit 2
