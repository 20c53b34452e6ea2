# Shared by the show window scripts (sourced): finding the window of a `show` process on the
# fixture's display and closing it as a user does. The caller defines fail().

# Sets $win to the visible window of process $1 (asking again for up to 30 s: a search stops at
# an X error when another window goes away while it looks); fails with the log file $2.
find_show_window() {
    local pid=$1 log=$2
    win=
    for _ in $(seq 150); do
        win=$(timeout 5 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
        [ -n "$win" ] && break
        sleep 0.2
    done
    [ -n "$win" ] || fail "no window of $pid: $(cat "$log")"
}

# Closes window $2 of process $1 as its title bar's close button does: the window manager is
# asked to close that one window (EWMH _NET_CLOSE_WINDOW, through wmctrl) and sends it the delete
# request. A key press such as Alt+F4 would go to whichever window has the focus when it arrives,
# which on a display shared with other windows need not be this one. Checks a clean exit within
# 30 s (name $3 and log $4 for the messages).
close_show_window() {
    local pid=$1 win=$2 name=$3 log=$4
    wmctrl -i -c "$win" || fail "the window manager did not take the close request for show $name"
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "show $name did not close with its window"
    wait "$pid"; local rc=$?
    [ $rc -eq 0 ] || fail "show $name exited $rc: $(cat "$log")"
}

# Points DISPLAY and XAUTHORITY at the display fixture's X server.
use_fixture_display() {
    local dir=${CINDER_XDISPLAY_DIR:?the display fixture sets CINDER_XDISPLAY_DIR}
    export DISPLAY=$(cat "$dir/display") XAUTHORITY="$dir/xauthority"
}

# Empties folder $1 and makes $1/home the home of a musician who has met the demo before: the
# first-run marker is written, so no first-run demo takes the field over.
returning_user_home() {
    rm -rf "$1" && mkdir -p "$1/home/.config/Moxenbrook" || fail "cannot make $1/home"
    printf 'tutorial seen 2026-01-01T00:00:00\r\n' > "$1/home/.config/Moxenbrook/CinderHollow.tutorial"
}
