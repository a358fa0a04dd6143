# Sourced by the tests that drive a program inside tmux: a work folder, and
# the tmux servers on its sockets, removed at exit; the screen and its waits.
# A script may point socket at another server in the work folder (named
# tmux*.socket), set target to the session it looks at when it runs several,
# and set fail_colours to show the screen's colours when it fails.

work=$(mktemp -d)
socket=$work/tmux.socket
target=
fail_colours=
cleanup() {
    exec 3>&- || true # a FIFO's end held on 3 would keep a read waiting
    for s in "$work"/tmux*.socket; do
        tmux -S "$s" kill-server 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The rendered screen of the target; more options for capture-pane in "$@".
screen() {
    tmux -S "$socket" capture-pane -p ${target:+-t "$target"} "$@"
}

fail() {
    echo "FAIL${target:+ ($target)}: $1"
    if [ -n "$fail_colours" ]; then
        echo "--- screen (with colours, ESC shown as ^[):"
        screen -e | cat -v
    else
        echo "--- screen:"
        screen
    fi
    exit 1
}

has() {
    screen | grep -qF -- "$1"
}

# Runs "$@" every 0.1 s until it succeeds; fails with $2 after $1 more tries.
retry() {
    retry_limit=$1
    retry_message=$2
    shift 2
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -le "$retry_limit" ] || fail "$retry_message"
        sleep 0.1
    done
}

# Waits for text on the screen: at most 60 s, for a cold Wine start.
wait_for() {
    retry 600 "\"$1\" never appeared" has "$1"
}

line_matches() {
    screen | sed -n "$1p" | grep -qE -- "$2"
}

# Waits, at most 60 s, until the screen's line number $1 matches the
# extended regular expression $2.
wait_for_line() {
    retry 600 "line $1 never matched $2" line_matches "$1" "$2"
}
