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

# Closes window $2 of process $1 with Alt+F4 through the window manager and checks a clean exit
# (name $3 and log $4 for the messages). On a loaded machine the window manager can still be
# activating the window when the keys arrive, and drops them: press again once after 10 s, as a
# user would, and wait 30 s in all.
close_show_window() {
    local pid=$1 win=$2 name=$3 log=$4 tries
    for tries in 1 2; do
        xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
        for _ in $(seq $((tries == 1 ? 100 : 200))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null || break
        echo "show $name still open 10 s after Alt+F4: pressing it again"
    done
    kill -0 "$pid" 2>/dev/null && fail "show $name did not close with its window"
    wait "$pid"; local rc=$?
    [ $rc -eq 0 ] || fail "show $name exited $rc: $(cat "$log")"
}
