#!/bin/sh
# The typed key leaves the memory of Xaltep.exe once it is taken: in a real
# console (Wine inside tmux) the key is typed twice at the prompts, and while
# the run waits mid-stream on a FIFO, a helper reads every writable page of
# the process, as a memory scanner of the same user could, and looks for the
# key as typed, in its bytes and in UTF-16. The working key the run uses holds
# no run of the key's bytes. As a check that the helper sees the process, the
# hidden file's name, which the run holds in UTF-16, must be found.
# Arguments: the Wine loader, Xaltep.exe, and the helpers command_lines.exe
# and read_memory.exe.
set -eu
wine=$1
exe=$2
lines_exe=$3
memory_exe=$4

. "$(dirname "$0")/tmux_support.sh"

cp "$exe" "$work/Xaltep.exe"
key=Typed-Key-Probe-4711

# The FIFO is held open for writing from the start: Wine opens a FIFO
# without waiting for a writer.
mkfifo "$work/stream"
exec 3<>"$work/stream"
tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 20 \
    -e "WINEPREFIX=${WINEPREFIX:-$HOME/.wine}" -e WINEDEBUG=-all \
    "cd '$work' && '$wine' cmd /c Xaltep.exe stream; echo \"console closed \$?\"; sleep 600" \
    3>&-
for prompt in "Enter the key:" "Enter the key again:"; do
    wait_for "$prompt"
    tmux -S "$socket" send-keys -l -- "$key"
    tmux -S "$socket" send-keys Enter
done

# Past the key, the run has made its hidden file and waits on the FIFO.
hidden() {
    ls -A "$work" | grep -q '^\.stream\.kmr\.'
}
retry 600 "the run never made its hidden file" hidden
pid=$(cd "$work" && "$wine" "$lines_exe" --pid | tr -d '\r' | sed -n 's/^\([0-9]*\) .*stream.*/\1/p')
[ -n "$pid" ] || fail "no running Xaltep.exe found"
key_found=$(cd "$work" && "$wine" "$memory_exe" "$pid" "$key" | tr -d '\r') ||
    fail "the process's memory could not be read"
name_found=$(cd "$work" && "$wine" "$memory_exe" "$pid" ".stream.kmr." | tr -d '\r') ||
    fail "the process's memory could not be read"
exec 3>&-
wait_for "console closed 0"

printf '%s\n' "$name_found" | grep -q '^found UTF-16' ||
    fail "the helper does not find the hidden file's name: $name_found"
case $key_found in
*found*) fail "the typed key is still in memory mid-stream:
$key_found" ;;
esac
echo "the typed key is nowhere in the process's writable memory mid-stream"
echo "($(printf '%s\n' "$key_found" | tail -n 1))"
