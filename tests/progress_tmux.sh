#!/bin/sh
# The progress line on a real terminal: the program inside tmux, one run
# reading a FIFO fed slowly (a length not known) and one writing a FIFO read
# slowly (a file of known length), each lasting about three seconds. While it
# runs, a progress line shows under the report; once it ends, the rendered
# screen holds exactly the report lines and "Done.", the line erased. A third run, over a
# sparse input of 2 TiB written into a FIFO read slowly, shows the length in
# TiB and hours left, and is ended by SIGINT: the line is erased all the same.
# Argument: the program.
set -eu
program=$1

. "$(dirname "$0")/tmux_support.sh"

size='[0-9.]+ (B|KiB|MiB)'

# Runs the program on $1 in a new tmux session while $2 (a shell command run
# in the work folder) feeds or drains the FIFO, and checks the screen during
# and after the run against the progress line's pattern $3.
check_run() {
    in=$1
    pump=$2
    line=$3
    tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 20 \
        "cd '$work' && '$program' '$in' key; echo \"status \$?\"; sleep 600"
    (cd "$work" && sh -c "$pump") &
    pump_pid=$!
    wait_for_line 4 "$line"
    wait_for_line 5 '^status '
    wait "$pump_pid"
    screen=$(screen)
    expected="Input  file : \"$in\"
Output file : \"$in.kmr\"
Encrypting ...
Done.
status 0"
    [ "$screen" = "$expected" ] || fail "the screen after the run is not the report, Done. and the status"
    tmux -S "$socket" kill-server
}

# A FIFO as input: 12 pieces of 20000 bytes, a quarter of a second apart.
mkfifo "$work/stream"
check_run stream \
    'i=0; while [ $i -lt 12 ]; do head -c 20000 /dev/zero; sleep 0.25; i=$((i + 1)); done >stream' \
    "^$size  $size/s *\$"
[ "$(wc -c <"$work/stream.kmr")" -eq 240000 ] || fail "the FIFO's output is not whole"

# A file of 1 MiB written into a FIFO that takes 16 KiB every 50 ms.
head -c 1048576 /dev/zero >"$work/file"
mkfifo "$work/file.kmr"
check_run file \
    'exec 3<file.kmr; while dd bs=16384 count=1 iflag=fullblock status=none <&3 | grep -q .; do sleep 0.05; done' \
    "^ *[0-9]+%  $size of 1.0 MiB  $size/s  [0-9]+ s left *\$"
# The program on a sparse input of 2 TiB, its process id left in a file for
# the interrupt; the FIFO takes 16 KiB every 50 ms.
if truncate -s 2T "$work/huge" 2>/dev/null; then
    mkfifo "$work/huge.kmr"
    tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 20 \
        "cd '$work' && sh -c 'echo \$\$ >pid && exec \"\$0\" huge key' '$program'; echo \"status \$?\""'; sleep 600'
    (cd "$work" && exec 3<huge.kmr &&
        while dd bs=16384 count=1 iflag=fullblock status=none <&3 | grep -q .; do sleep 0.05; done) &
    pump_pid=$!
    wait_for_line 4 "^ *0%  $size of 2\.0 TiB  $size/s  [0-9]+ h [0-5][0-9] min left *\$"
    kill -INT "$(cat "$work/pid")"
    wait_for 'status '
    wait "$pump_pid"
    screen=$(screen)
    expected='Input  file : "huge"
Output file : "huge.kmr"
Encrypting ...
status 130'
    [ "$screen" = "$expected" ] || fail "the interrupted run's line was not erased"
    tmux -S "$socket" kill-server
else
    echo "no sparse file of 2 TiB here: the interrupted run is left out"
fi
echo "a progress line showed under the report and was erased"
