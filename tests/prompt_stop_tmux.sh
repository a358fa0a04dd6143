#!/bin/sh
# Ctrl-Z at the key prompt in a real shell with job control, twice: each time
# the shell stops the program with the terminal as it was, and after fg the
# prompt shows again with the typed key still hidden; the run then ends as
# usual, with echo on and a setting changed while it was stopped (stty -ixon)
# kept. The output's bytes are checked against the key decrypting them again.
# Argument: the program.
set -eu
program=$1

. "$(dirname "$0")/tmux_support.sh"

printf 'plain text\n' >"$work/a.txt"
tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 20 \
    "cd '$work' && PS1='$ ' exec sh -i"
wait_for '$'
tmux -S "$socket" send-keys "'$program' a.txt" Enter
wait_for 'Enter the key:'

# Each of the terminal's settings asked for prints its word ("echo" or
# "-echo", "ixon" or "-ixon") on a line of its own: after the screen is
# cleared, a line of the answer's, or the prompt's when echo is off and the
# command typed does not show. The command typed ends in a quote. echo comes
# last: once it shows, the answer is whole.
ask_settings() {
    tmux -S "$socket" send-keys \
        "clear; stty -a | tr ' ' '\\n' | grep -xE -- '-?(echo|ixon)'" Enter
}
setting_shown() {
    screen | grep -qE -- "(^|\\$ )-?$1\$"
}
setting_is() {
    screen | grep -qE -- "(^|\\$ )$1\$"
}

# Ctrl-Z with part of the key typed, round $1: the program stopped, the
# terminal given back with echo on, then fg and the prompt again.
stop_and_go_on() {
    tmux -S "$socket" send-keys 'sec' C-z
    wait_for 'Stopped'
    ask_settings
    retry 100 "stty never answered (stop $1)" setting_shown echo
    setting_is echo || fail "the program stopped the $1 time left echo off"
    if [ "$1" = first ]; then
        tmux -S "$socket" send-keys 'stty -ixon' Enter
    fi
    tmux -S "$socket" send-keys 'clear; fg' Enter
    retry 100 "the prompt was not shown again after fg (stop $1)" has 'Enter the key:'
}
stop_and_go_on first
stop_and_go_on second
# Each stop discarded what was typed before it, as the terminal does.
tmux -S "$socket" send-keys 'secret' Enter
wait_for 'Enter the key again:'
tmux -S "$socket" send-keys 'secret' Enter
wait_for 'Done.'
has 'sec' && fail "the key showed on the screen"
ask_settings
retry 100 "stty never answered after the run" setting_shown echo
setting_is echo || fail "echo is off after the run"
setting_is -ixon || fail "the run undid the setting changed while it was stopped"
cd "$work"
mkdir back && mv a.txt back/ && printf 'secret\n' | "$program" a.txt.kmr >/dev/null
cmp -s a.txt back/a.txt || fail "the output does not decrypt with the key typed around the stops"
echo "the prompt showed again after each Ctrl-Z and fg, the key hidden, the terminal's settings kept"
