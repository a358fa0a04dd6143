#!/bin/sh
# A real console: Xaltep.exe under Wine inside tmux, started by cmd after
# COLOR 1E (bright yellow on blue). The report shows first; the key is typed
# at the prompt, and again at the second prompt, as encrypting asks. It must
# not show on the screen, the lines after the prompt must be drawn in the
# colours the console had before it, the run ends with "Done.", and the file
# must encrypt to the known answer. Over an existing output the run asks
# first, and "n" keeps the file. Two different keys, three times, end in "Key
# error." with status 2 and nothing created; so does a key with letters the
# console's code page (437) lacks, which it says, and an empty line after such
# a refused line, which does not. A line typed while a strong file's
# passphrase is judged is discarded, never shown nor taken as the next try.
# A missing file fails with status 3 before any prompt. A run of some
# seconds shows a progress line under the report, erased when it ends. Names
# outside ASCII show as dir shows them, and a redirected report keeps the OEM
# code page's bytes; causes are
# the system's own words; a read-only output, and one another program holds
# without letting it be deleted, fail before any report line; the help fits
# 79 columns.
# Arguments: the Wine loader, Xaltep.exe, the fixtures folder, the helpers
# system_messages.exe and hold_file.exe.
set -eu
wine=$1
exe=$2
fixtures=$3
messages_exe=$4
hold_exe=$5

. "$(dirname "$0")/tmux_support.sh"
sessions=0
fail_colours=yes

cp "$exe" "$work/Xaltep.exe"
cp "$fixtures/known_plain.bin" "$work/plain.bin"
key=$(cat "$fixtures/known_key.txt")

# Starts Xaltep.exe with the arguments $1 in a new console, a tmux server of
# its own; the status shows after it closes.
start() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    sessions=$((sessions + 1))
    socket=$work/tmux.$sessions.socket
    tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 20 \
        -e "WINEPREFIX=${WINEPREFIX:-$HOME/.wine}" -e WINEDEBUG=-all \
        "cd '$work' && '$wine' cmd /c 'color 1E & Xaltep.exe $1'; echo \"console closed \$?\"; sleep 600" \
        3>&- # a FIFO's writing end held below stays with this script alone
}

# Types $2 at the prompt $1, then Enter; at its $3-th showing when given.
answer() {
    retry 600 "\"$1\" never appeared ${3:-1} times" shows "$1" "${3:-1}"
    tmux -S "$socket" send-keys -l -- "$2"
    tmux -S "$socket" send-keys Enter
}

# Whether the screen has $2 lines holding $1 (tmux drops a blank at a line's
# end).
shows() {
    [ "$(screen | grep -cF -- "$1")" -ge "$2" ]
}

start plain.bin
answer "Enter the key:" "$key"
answer "Enter the key again:" "$key"
wait_for "console closed 0"

screen=$(screen)
coloured=$(screen -e)
case $screen in
*"$key"*) fail "the key shows on the screen" ;;
esac
expected='Input  file : "plain.bin"
Output file : "plain.bin.kmr"
Encrypting ...
Enter the key:
Enter the key again:
Done.'
case $screen in
"$expected"*) ;;
*) fail "the screen is not the report, the prompts and Done." ;;
esac

# Every colour used from the report to Done.: those that COLOR 1E set, 93
# (bright yellow) on 44 (blue), and no other.
esc=$(printf '\033')
colours=$(printf '%s\n' "$coloured" | sed -n '1,/Done\./p' |
    grep -o "$esc\[[0-9;]*m" | grep -o '[0-9]\+' | sort -u | tr '\n' ' ')
[ "$colours" = "44 93 " ] || fail "colours drawn before the program ended: $colours"

cmp -s "$work/plain.bin.kmr" "$fixtures/known_cipher.bin" || fail "the encrypted file differs"

printf 'older' >"$work/plain.bin.kmr"
start plain.bin
answer '"plain.bin.kmr" exists. Replace it? [y/N]' n
wait_for "console closed 3"
screen=$(screen)
case $screen in
*'Not replaced.
Xaltep.exe: plain.bin.kmr: kept, as asked
console closed 3'*) ;;
*) fail "\"n\" does not keep the file" ;;
esac
has "Enter the key" && fail "a key was asked for a file kept"
[ "$(cat "$work/plain.bin.kmr")" = older ] || fail "the file kept changed"
rm "$work/plain.bin.kmr"

start plain.bin
for try in 1 2 3; do
    answer "Enter the key:" "$key" $try
    answer "Enter the key again:" "${key}x" $try
done
wait_for "console closed 2"
screen=$(screen)
case $screen in
*"The keys differ.
Key error.
console closed 2"*) ;;
*) fail "two different keys three times do not end in \"Key error.\"" ;;
esac
[ ! -e "$work/plain.bin.kmr" ] || fail "two different keys created the output"

start plain.bin
answer "Enter the key:" "ключ"
wait_for "console closed 2"
screen=$(screen)
case $screen in
*"Key error.
Xaltep.exe: the key has letters that code page 437 cannot hold
console closed 2"*) ;;
*) fail "a key the code page cannot hold is not refused" ;;
esac
[ ! -e "$work/plain.bin.kmr" ] || fail "a refused key created the output"

# A refused line is forgotten at the next one: a second line the code page
# cannot hold, then an empty first line, is an empty key, asked again, with
# no word of the code page; the third try, empty too, ends in the key error.
start plain.bin
answer "Enter the key:" "$key"
answer "Enter the key again:" "ключ"
retry 600 "the key was not asked again" shows "Enter the key:" 2
tmux -S "$socket" send-keys Enter
retry 600 "the key was not asked a third time" shows "Enter the key:" 3
tmux -S "$socket" send-keys Enter
wait_for "console closed 2"
screen=$(screen)
case $screen in
*"The keys differ.
Enter the key:
The key is empty.
Enter the key:
The key is empty.
Key error.
console closed 2"*) ;;
*) fail "an empty line after a refused one is not a plain empty key" ;;
esac
[ ! -e "$work/plain.bin.kmr" ] || fail "an empty key created the output"

# A strong file's passphrase is judged for a second or more (scrypt at
# 2^18): a line typed meanwhile is discarded, not taken as the next try, and
# never shows; the right passphrase at the second prompt opens the file.
(cd "$work" && "$wine" Xaltep.exe -q -s plain.bin "$key" </dev/null >/dev/null 2>&1) ||
    fail "the strong file was not made"
start "-o strong.bin plain.bin.age"
answer "Enter the key:" "wrong pass"
tmux -S "$socket" send-keys -l -- "typed ahead"
tmux -S "$socket" send-keys Enter
answer "Enter the key:" "$key" 2
wait_for "console closed 0"
screen=$(screen)
case $screen in
*"typed ahead"*) fail "the line typed ahead shows" ;;
esac
[ "$(screen | grep -cF "The key does not open this file.")" = 1 ] ||
    fail "the line typed ahead was taken as a try"
cmp -s "$work/strong.bin" "$work/plain.bin" || fail "the strong file did not open"
rm "$work/strong.bin" "$work/plain.bin.age"

# The system's own words, as FormatMessageW gives them in this system's
# language: file not found, access denied, sharing violation.
messages=$(cd "$work" && "$wine" "$messages_exe" --utf8 2 5 32 | tr -d '\r')
not_found=$(printf '%s\n' "$messages" | sed -n 1p)
denied=$(printf '%s\n' "$messages" | sed -n 2p)
sharing=$(printf '%s\n' "$messages" | sed -n 3p)
[ -n "$not_found" ] && [ -n "$denied" ] && [ -n "$sharing" ] || fail "no system texts: $messages"

start missing.bin
wait_for "console closed 3"
screen=$(screen)
expected="Read error in the file.
Xaltep.exe: missing.bin: $not_found
console closed 3"
[ "$screen" = "$expected" ] || fail "a missing file is not said before any prompt"

# A cause that does not fit after a long name goes on between words, on lines
# of at most 79 columns.
long=missing-file-with-a-name-long-enough-to-leave-no-room-after-it.bin
start "$long"
wait_for "console closed 3"
wide=$(screen | awk 'length($0) > 79')
[ -z "$wide" ] || fail "cause lines wider than 79 columns: $wide"
joined=$(screen | sed -n '2,/^console closed/p' | sed '$d' | paste -sd ' ')
[ "$joined" = "Xaltep.exe: $long: $not_found" ] || fail "the long cause is not broken between words"

# A folder, a file another process holds open without sharing, and a
# read-only output, with the key given and with the key to be typed (before
# any report line or prompt, the output unchanged, no hidden file). Each
# case: the arguments, the message, the file named, its cause.
mkdir "$work/folder"
cp "$fixtures/known_plain.bin" "$work/held.bin"
cp "$fixtures/known_plain.bin" "$work/readonly.bin"
echo "an older output" >"$work/readonly.bin.kmr"
(cd "$work" && "$wine" cmd /c attrib +r readonly.bin.kmr)
(cd "$work" && exec "$wine" "$hold_exe" held.bin released >held.txt 2>&1) 3>&- &
holder=$!
retry 600 "the helper never held the file" grep -q "^held" "$work/held.txt"
# An output held as a viewer holds a document: reading and writing shared,
# deleting not, so it could be written but never replaced. It is found before
# the report and the key, whether the key is typed or given.
echo "a document in use" >"$work/viewed.pdf"
cp "$fixtures/known_plain.bin" "$work/viewed.pdf.kmr"
(cd "$work" && exec "$wine" "$hold_exe" --share-rw viewed.pdf released >viewed.txt 2>&1) 3>&- &
viewer=$!
retry 600 "the helper never held the output" grep -q "^held" "$work/viewed.txt"
while IFS='|' read -r arguments message name cause; do
    start "$arguments"
    wait_for "console closed 3"
    expected="$message
Xaltep.exe: $name: $cause
console closed 3"
    [ "$(screen)" = "$expected" ] || fail "$arguments: not \"$message\" and the system's cause"
done <<CASES
folder key|Read error in the file.|folder|$denied
held.bin key|Read error in the file.|held.bin|$sharing
readonly.bin key|Error writing the file.|readonly.bin.kmr|$denied
viewed.pdf.kmr key|Error writing the file.|viewed.pdf|$sharing
viewed.pdf.kmr|Error writing the file.|viewed.pdf|$sharing
readonly.bin|Error writing the file.|readonly.bin.kmr|$denied
CASES
touch "$work/released"
wait "$holder"
wait "$viewer"
[ "$(cat "$work/readonly.bin.kmr")" = "an older output" ] || fail "the read-only output changed"
[ "$(cat "$work/viewed.pdf")" = "a document in use" ] || fail "the held output changed"
left=$(ls -A "$work" | grep -e '^\.' -e '\.kmr$' -e '^rf.*\.tmp$' |
    grep -vx -e 'readonly.bin.kmr' -e 'viewed.pdf.kmr' || true)
[ -z "$left" ] || fail "a failed run left a file: $left"

# Names outside ASCII: Latin with the euro sign, Cyrillic, and one outside
# the BMP. Each shows in the report as dir /b shows it in the same console;
# as given, where marked exact (Wine's console draws a character outside the
# BMP as two replacement characters, in dir's listing too). Redirected, the
# report is in the OEM code page, as ever.
while IFS='|' read -r name exact; do
    printf 'plain' >"$work/$name"
    start "$name key & dir /b $name"
    wait_for "console closed 0"
    listed=$(screen | sed -n 5p)
    [ "$exact" != exact ] || [ "$listed" = "$name" ] || fail "dir shows $name as $listed"
    expected="Input  file : \"$listed\"
Output file : \"$listed.kmr\"
Encrypting ...
Done.
$listed
console closed 0"
    [ "$(screen)" = "$expected" ] || fail "the report does not show $name as dir does"
done <<CASES
Müller€.txt|exact
Отчёт.txt|exact
note😀.txt|
CASES
# The help, at the console: no line wider than 79 columns. Then the console's
# code page, the OEM one.
start "/? & chcp"
wait_for "console closed 0"
wide=$(screen | awk 'length($0) > 79')
[ -z "$wide" ] || fail "help lines wider than 79 columns: $wide"
page=$(screen | sed -n 's/^Active code page: *\([0-9]*\).*/\1/p')

printf 'plain' >"$work/Müller.txt"
(cd "$work" && "$wine" Xaltep.exe Müller.txt key >redirected.txt)
printf 'Input  file : "Müller.txt"\r\nOutput file : "Müller.txt.kmr"\r\nEncrypting ...\r\n' |
    iconv -f UTF-8 -t "CP$page" >"$work/expected.txt"
cmp -s "$work/redirected.txt" "$work/expected.txt" ||
    fail "a redirected report is not in the OEM code page $page: $(od -c "$work/redirected.txt")"
# A FIFO fed 12 pieces of 20000 bytes a quarter of a second apart, once the
# program reads it. It is held open for writing from the start: Wine opens a
# FIFO without waiting for a writer.
mkfifo "$work/stream"
exec 3<>"$work/stream"
start "stream key"
wait_for "Encrypting ..."
(
    i=0
    while [ $i -lt 12 ]; do
        head -c 20000 /dev/zero >&3
        sleep 0.25
        i=$((i + 1))
    done
) &
feeder=$!
wait_for_line 4 '^[0-9.]+ (B|KiB|MiB)  [0-9.]+ (B|KiB|MiB)/s *$'
wait "$feeder"
exec 3>&-
wait_for "console closed 0"
screen=$(screen)
expected='Input  file : "stream"
Output file : "stream.kmr"
Encrypting ...
Done.
console closed 0'
[ "$screen" = "$expected" ] || fail "the progress line is not erased"
[ "$(wc -c <"$work/stream.kmr")" -eq 240000 ] || fail "the FIFO's output is not whole"

echo "report first, key hidden and asked twice, colours kept, file encrypted as expected;"
echo "a file kept after n; keys that differ three times, a key code page 437 lacks and a"
echo "missing file fail before any output; causes in the system's words; names as dir"
echo "shows them; progress shown and erased"
