#!/bin/sh
# Ctrl-Z at the key prompt in a real shell with job control: the shell stops
# the program with the terminal as it was, and after fg the prompt shows
# again with the typed key still hidden; the run then ends as usual. The
# output's bytes are checked against the key decrypting them again.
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
tmux -S "$socket" send-keys 'sec' C-z
wait_for 'Stopped'
tmux -S "$socket" send-keys 'stty -a | grep -o -- "-*echo " | head -n 1' Enter
# stty's answer, "echo" or "-echo", ends a line (tmux drops the blank after
# it): a line of its own, or the prompt's when echo is off and the command
# typed does not show. The command typed holds the word too.
echo_shown() {
    screen | grep -qE -- '(^|\$ )-?echo$'
}
retry 100 "stty never answered" echo_shown
screen | grep -qE -- '(^|\$ )echo$' || fail "the stopped program left echo off"
tmux -S "$socket" send-keys 'clear; fg' Enter
retry 100 "the prompt was not shown again after fg" sh -c \
    "[ \$(tmux -S '$socket' capture-pane -p | grep -c 'Enter the key:') -ge 1 ]"
# The stop discarded what was typed before it, as the terminal does.
tmux -S "$socket" send-keys 'secret' Enter
wait_for 'Enter the key again:'
tmux -S "$socket" send-keys 'secret' Enter
wait_for 'Done.'
has 'sec' && fail "the key showed on the screen"
cd "$work"
mkdir back && mv a.txt back/ && printf 'secret\n' | "$program" a.txt.kmr >/dev/null
cmp -s a.txt back/a.txt || fail "the output does not decrypt with the key typed around the stop"
echo "the prompt showed again after Ctrl-Z and fg, the key hidden"
