#!/bin/sh
# A real console: Xaltep.exe under Wine inside tmux, started by cmd after
# COLOR 1E (bright yellow on blue). The key is typed at the prompt. It must not
# show on the screen, the lines after the prompt must be drawn in the colours
# the console had before it, and the file must encrypt to the known answer.
# Arguments: the Wine loader, Xaltep.exe, the fixtures folder.
set -eu
wine=$1
exe=$2
fixtures=$3

work=$(mktemp -d)
socket=$work/tmux.socket
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $1"
    echo "--- screen (with colours, ESC shown as ^[):"
    tmux -S "$socket" capture-pane -p -e | cat -v
    exit 1
}

# Waits for text on the screen: at most 60 s, for a cold Wine start.
wait_for() {
    tries=0
    until tmux -S "$socket" capture-pane -p | grep -qF -- "$1"; do
        tries=$((tries + 1))
        [ "$tries" -le 600 ] || fail "\"$1\" never appeared"
        sleep 0.1
    done
}

cp "$exe" "$work/Xaltep.exe"
cp "$fixtures/known_plain.bin" "$work/plain.bin"
key=$(cat "$fixtures/known_key.txt")

tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 20 \
    -e "WINEPREFIX=${WINEPREFIX:-$HOME/.wine}" -e WINEDEBUG=-all \
    "cd '$work' && '$wine' cmd /c 'color 1E & Xaltep.exe plain.bin'; echo 'console closed'; sleep 600"

wait_for "Enter the key:" # tmux drops the blank at the line end
tmux -S "$socket" send-keys -l -- "$key"
tmux -S "$socket" send-keys Enter
wait_for "console closed"

screen=$(tmux -S "$socket" capture-pane -p)
coloured=$(tmux -S "$socket" capture-pane -p -e)
case $screen in
*"$key"*) fail "the key shows on the screen" ;;
esac
expected='Enter the key:
Input  file : "plain.bin"
Output file : "plain.bin.kmr"
Encrypting ...'
case $screen in
"$expected"*) ;;
*) fail "the screen is not the prompt and the report" ;;
esac

# Every colour used from the prompt to the last report line: those that
# COLOR 1E set, 93 (bright yellow) on 44 (blue), and no other.
esc=$(printf '\033')
colours=$(printf '%s\n' "$coloured" | sed -n '1,/Encrypting \.\.\./p' |
    grep -o "$esc\[[0-9;]*m" | grep -o '[0-9]\+' | sort -u | tr '\n' ' ')
[ "$colours" = "44 93 " ] || fail "colours drawn before the program ended: $colours"

cmp -s "$work/plain.bin.kmr" "$fixtures/known_cipher.bin" || fail "the encrypted file differs"
echo "key hidden, colours kept, file encrypted as expected"
