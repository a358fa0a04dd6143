#!/bin/sh
# A console window of the program's own, as Explorer opens one: Xaltep.exe
# under Wine inside tmux, started from the shell, holds its console alone.
# Such a run waits for a key press before it ends when the key was typed or
# no argument was given, on success and on every error; the process ends
# with the run's status when a key (or Ctrl-C) is pressed. A console shared
# with cmd or with another program that started the run, redirected input or
# output, or the key as an argument, never waits. Ctrl-C while a read of the
# input waits on a FIFO ends the run at once, leaves only the older output,
# whole, and does not wait. Two files dropped onto it (full paths)
# take one key and wait once, after the last. A file made for the user's
# public key, double-clicked, opens with the default identity file that
# --keygen wrote, asking nothing, and waits; with no such file it is the key
# error that says where one goes. Keys typed while a run works do not end its
# wait, nor does a key's release alone.
# Run with no file, it says how to start it: by the right-click entry and Send
# To where the installer put them there, else by dropping a file onto it.
# Arguments: the Wine loader, Xaltep.exe, the fixtures folder, the helpers
# command_lines.exe, console_key.exe and start_child.exe, and the version.
set -eu
wine=$1
exe=$2
fixtures=$3
command_lines_exe=$4
console_key_exe=$5
start_child_exe=$6
version=$7

. "$(dirname "$0")/tmux_support.sh"

# Starts a case: its command in a console of its own, then its status.
start() {
    target=$1 # the screen looked at and the keys typed are this session's
    tmux -S "$socket" -f /dev/null new-session -d -s "$target" -x 100 -y 20 \
        -e "WINEPREFIX=${WINEPREFIX:-$HOME/.wine}" -e WINEDEBUG=-all \
        "cd '$work' && $2; echo \"status=\$?\"; sleep 600"
}

type_line() {
    [ -z "$1" ] || tmux -S "$socket" send-keys -t "$target" -l -- "$1"
    tmux -S "$socket" send-keys -t "$target" Enter
}

# Types the key at the prompt, and again if it is asked for again, until
# the text appears.
answer_key() {
    wait_for "Enter the key:" # tmux drops the blank at the line end
    type_line "$1"
    again=no
    tries=0
    until has "$2"; do
        if [ $again = no ] && has "Enter the key again"; then
            type_line "$1"
            again=yes
        fi
        tries=$((tries + 1))
        [ "$tries" -le 600 ] || fail "\"$2\" never appeared"
        sleep 0.1
    done
}

prompts_shown() {
    [ "$(screen | grep -c '^Enter the key:')" -ge "$1" ]
}

# The screen without the prompts and without the empty lines at its end.
shown() {
    screen | grep -v '^Enter the key' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}'
}

# The lines of $1 appear on the screen in this order, each whole.
expect_lines() {
    rest=$(shown)
    printf '%s\n' "$1" | while IFS= read -r line; do
        case $rest in
        "$line"* | *"
$line"*) rest=${rest#*"$line"} ;;
        *) fail "\"$line\" is not shown where expected" ;;
        esac
    done
}

pause_line='Press any key to close this window.'

# The run waits: its last lines are an empty line and the pause line.
expect_pause() {
    wait_for "$pause_line"
    [ "$(shown | tail -n 2)" = "
$pause_line" ] || fail "the pause line is not the last line, after an empty one"
}

expect_no_pause() {
    ! has "$pause_line" || fail "the run waits"
}

# The status the run ended with, once it has ended.
expect_status() {
    wait_for "status="
    status=$(screen | sed -n 's/^status=//p')
    [ "$status" = "$1" ] || fail "status $status, expected $1"
}

press() {
    tmux -S "$socket" send-keys -t "$target" "$1"
}

key=$(cat "$fixtures/known_key.txt")
cp "$exe" "$work/Xaltep.exe"
for name in own shared child argument; do
    cp "$fixtures/known_plain.bin" "$work/$name.bin"
done
for name in piped redirected keyless; do
    cp "$fixtures/known_cipher.bin" "$work/$name.bin.kmr"
done
mkdir "$work/folder" "$work/blocked.bin.kmr"
cp "$fixtures/known_plain.bin" "$work/blocked.bin"

# A typed key in a console of its own: the report, the prompt, Done., the
# pause; still waiting 2 s later; a key press ends it with the run's status.
start own "'$wine' Xaltep.exe own.bin"
answer_key "$key" "$pause_line"
expect_lines 'Input  file : "own.bin"
Output file : "own.bin.kmr"
Encrypting ...
Done.'
expect_pause
sleep 2
! has "status=" || fail "the run did not wait"
press x
expect_status 0
cmp -s "$work/own.bin.kmr" "$fixtures/known_cipher.bin" || fail "the encrypted file differs"

# Keys typed while the run works do not end the wait: they are dropped
# before the pause line shows. The input is a FIFO held open here, so that
# the run waits in its read while the keys are typed.
mkfifo "$work/typed.bin"
exec 4<>"$work/typed.bin"
start typed "'$wine' Xaltep.exe typed.bin"
wait_for "Enter the key:"
type_line "$key"
wait_for "Enter the key again:"
type_line "$key"
sleep 1 # in the read of the FIFO
press z
press Enter
sleep 1
cat "$fixtures/known_plain.bin" >&4
exec 4>&-
expect_pause
sleep 2
! has "status=" || fail "a key typed while the run worked ended the wait"
press x
expect_status 0
cmp -s "$work/typed.bin.kmr" "$fixtures/known_cipher.bin" || fail "the encrypted file differs"

# A key's release alone does not end the wait, as one let go after the pause
# line showed would: another process puts the release of X into the run's
# console, and the run still waits; then the press of X ends it.
start release "'$wine' Xaltep.exe released-key.kmr"
expect_pause
pid=$("$wine" "$command_lines_exe" --pid | tr -d '\r' | sed -n 's/^\([0-9]*\) .*released-key\.kmr.*/\1/p')
[ -n "$pid" ] || fail "no running Xaltep.exe with released-key.kmr"
"$wine" "$console_key_exe" "$pid" up || fail "the release could not be put into the console"
sleep 2
! has "status=" || fail "a key's release ended the wait"
"$wine" "$console_key_exe" "$pid" down || fail "the press could not be put into the console"
expect_status 3

# A console shared with cmd: no pause.
start shared "'$wine' cmd /c Xaltep.exe shared.bin"
answer_key "$key" "status="
expect_status 0
expect_no_pause
cmp -s "$work/shared.bin.kmr" "$fixtures/known_cipher.bin" || fail "the encrypted file differs"

# A console shared with another program that started the run, the two of
# them alone in it (from cmd, Wine lists start.exe too): no pause.
start child "'$wine' '$start_child_exe' 'Xaltep.exe child.bin'"
answer_key "$key" "status="
expect_status 0
expect_no_pause
cmp -s "$work/child.bin.kmr" "$fixtures/known_cipher.bin" || fail "the encrypted file differs"

# The key as an argument, in a console of its own: no pause.
start argument "'$wine' Xaltep.exe argument.bin '$key'"
expect_status 0
expect_no_pause
cmp -s "$work/argument.bin.kmr" "$fixtures/known_cipher.bin" || fail "the encrypted file differs"

# Input or output redirected, in a console of its own: no pause.
start piped "printf '%s\\n' '$key' | '$wine' Xaltep.exe piped.bin.kmr"
expect_status 0
expect_no_pause
cmp -s "$work/piped.bin" "$fixtures/known_plain.bin" || fail "the decrypted file differs"
# The prompt talks to the person at the console, and the redirected output
# holds the report alone.
start redirected "'$wine' Xaltep.exe redirected.bin.kmr >redirected.txt"
wait_for "Enter the key:"
type_line "$key"
expect_status 0
! grep -qF "$pause_line" "$work/redirected.txt" || fail "the run waits"
! grep -qF "Enter the key" "$work/redirected.txt" || fail "the prompt went into the redirected output"
grep -qF "Decrypting ..." "$work/redirected.txt" || fail "the report is not in the redirected output"
cmp -s "$work/redirected.bin" "$fixtures/known_plain.bin" || fail "the decrypted file differs"

# No argument, as a double click gives: the banner, the usage line, what to
# do, and the pause; no line wider than 79 columns, so that none wraps in the
# usual window of 80.
banner="Xaltep v$version - Encrypts and decrypts a binary file with the Vigenere cipher.
Usage: Xaltep.exe [-edfnqs] [-k file] [-o output] [filename.ext[.kmr]] [\"key\"]"
# Where the installer's values are not there (an earlier run may have
# left them in the prefix).
settings='HKCU\Software\Xaltep'
"$wine" reg delete "$settings" /f </dev/null >/dev/null 2>&1 || true
start usage "'$wine' Xaltep.exe"
expect_pause
expect_lines "$banner
Drop a file onto Xaltep.exe to encrypt or decrypt it, or run it from a
Command Prompt."
wide=$(screen | awk 'length($0) > 79')
[ -z "$wide" ] || fail "lines wider than 79 columns: $wide"
press Enter
expect_status 1
# The same where the installer put the right-click entry and Send To: the
# values it writes under HKCU\Software\Xaltep, alone or both.
for value in SendTo RightClick; do
    "$wine" reg add "$settings" /v $value /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1 ||
        fail "reg add $value failed"
    start "installed_$value" "'$wine' Xaltep.exe"
    expect_pause
    if [ $value = SendTo ]; then # the right-click entry is not there yet
        expect_lines "$banner
Drop a file onto Xaltep.exe"
    else
        expect_lines "$banner
Right-click a file and choose \"Encrypt or decrypt with Xaltep\" (on Windows
11, first \"Show more options\"), or \"Send to\", \"Xaltep\" for several files;
or type Xaltep and a file's name in a Command Prompt."
        wide=$(screen | awk 'length($0) > 79')
        [ -z "$wide" ] || fail "lines wider than 79 columns: $wide"
    fi
    press Enter
    expect_status 1
done
"$wine" reg delete "$settings" /f </dev/null >/dev/null 2>&1 || fail "reg delete failed"

# Two files dropped onto Xaltep.exe, which Explorer passes as full paths: one
# key for both, asked twice once; each file done; the pause after the last.
for name in dropped1 dropped2; do
    cp "$fixtures/known_plain.bin" "$work/$name.bin"
done
folder=$(printf 'Z:%s' "$work" | tr / '\\')
start drop "'$wine' Xaltep.exe '$folder\\dropped1.bin' '$folder\\dropped2.bin'"
answer_key "$key" "$pause_line"
expect_pause
[ "$(screen | grep -c '^Enter the key:')" = 1 ] && [ "$(screen | grep -c '^Enter the key again:')" = 1 ] ||
    fail "the key was not asked once, twice, for both files"
[ "$(screen | grep -c '^Done\.$')" = 2 ] || fail "not both files done"
press x
expect_status 0
for name in dropped1 dropped2; do
    cmp -s "$work/$name.bin.kmr" "$fixtures/known_cipher.bin" || fail "$name.bin.kmr differs"
done

# A double click on a file made for the user's public key, which Explorer
# passes as its full path alone. With no default identity file it is the key
# error, whose cause says where that file goes, and nothing is written. Once
# --keygen has written it (in the prefix's %APPDATA%, which Wine sets from the
# prefix whatever this shell says; one found there is put back at the end),
# the file opens with it, asking nothing, and the run waits as every run whose
# key is not on the command line does.
appdata=$("$wine" cmd /c echo %APPDATA% </dev/null | tr -d '\r')
roaming=$("$wine" winepath -u "$appdata" </dev/null)
[ -d "$roaming" ] || fail "%APPDATA% ($appdata) is no folder of the prefix"
identity=$roaming/Xaltep/identity.txt
[ ! -e "$identity" ] || mv "$identity" "$work/identity.kept"
restore_identity() {
    rm -f "$identity"
    rmdir "${identity%/*}" 2>/dev/null || true
    if [ -e "$work/identity.kept" ]; then
        mkdir -p "${identity%/*}"
        mv "$work/identity.kept" "$identity"
    fi
}
trap 'restore_identity; cleanup' EXIT
cp "$fixtures/age_x25519_by_age.age" "$work/stranger.bin.age"
start no_identity "'$wine' Xaltep.exe '$folder\\stranger.bin.age'"
expect_pause
! has "Enter the key" || fail "a key was asked for"
expect_lines 'Decrypting ...
Key error.'
# the cause wraps between words
screen | tr '\n' ' ' | grep -qF "Xaltep.exe: $folder\\stranger.bin.age: the file was made for a public key: give its secret key with -i, or put it in %APPDATA%\\Xaltep\\identity.txt (Xaltep.exe --keygen makes one there)" ||
    fail "the cause does not say where the default identity file goes"
press x
expect_status 2
for left in "$work"/stranger* "$work"/.stranger*; do
    [ "$left" = "$work/stranger.bin.age" ] || [ ! -e "$left" ] ||
        fail "something was written for the file not opened: $left"
done

public=$("$wine" "$exe" --keygen </dev/null | tr -d '\r') # a failure prints no key
printf '%s\n' "$public" | grep -qxE 'age1[a-z0-9]{58}' || fail "--keygen printed no public key: $public"
[ -f "$identity" ] || fail "--keygen wrote no $identity"
if command -v age >/dev/null; then
    age -r "$public" -o "$work/mine.bin.age" "$fixtures/known_plain.bin" || fail "age -r failed"
else # the program's own writer then, as age is not there
    cp "$fixtures/known_plain.bin" "$work/mine.bin"
    "$wine" "$exe" -r "$public" "$folder\\mine.bin" </dev/null >/dev/null || fail "-r failed"
    rm "$work/mine.bin"
fi
start own_identity "'$wine' Xaltep.exe '$folder\\mine.bin.age'"
expect_pause
! has "Enter the key" || fail "a key was asked for"
expect_lines "Output file : \"$folder\\mine.bin\"
Decrypting ...
Done."
sleep 2
! has "status=" || fail "the run did not wait"
press x
expect_status 0
cmp -s "$work/mine.bin" "$fixtures/known_plain.bin" || fail "the decrypted file differs"

# Every error waits too, also one met before any key is asked (an input that
# cannot be read, an output that cannot be written); Ctrl-C ends the wait as
# a key does, with the run's status.
# Each case: its name, the file, the typed key ("-": no prompt comes), the
# message, the status, the key that ends the wait.
while IFS='|' read -r name file typed message status end; do
    start "$name" "'$wine' Xaltep.exe $file"
    if [ "$typed" = - ]; then
        wait_for "$pause_line"
        ! has "Enter the key" || fail "a key was asked for"
    elif [ "$typed" = empty ]; then
        # An empty line is said and asked again, three times in all.
        for try in 1 2 3; do
            retry 600 "the prompt never came $try times" prompts_shown "$try"
            type_line ""
        done
        wait_for "$pause_line"
        [ "$(screen | grep -c '^The key is empty\.$')" = 3 ] || fail "empty keys not said"
    else
        answer_key "$typed" "$pause_line"
    fi
    expect_lines "$message"
    expect_pause
    press "$end"
    expect_status "$status"
done <<EOF
key_error|keyless.bin.kmr|empty|Key error.|2|C-c
read_error|missing.kmr|-|Read error in the file.|3|Space
folder|folder|-|Read error in the file.|3|C-c
write_error|blocked.bin|-|Error writing the file.|3|q
EOF
[ ! -e "$work/keyless.bin" ] && [ ! -e "$work/missing" ] && [ ! -e "$work/folder.kmr" ] ||
    fail "an output was left"

# A decryption into a PDF whose bytes no PDF begins with (the fixture is no
# PDF, so the right key gives them too): asked before anything is written;
# no writes nothing, a key error of that file's.
cp "$fixtures/known_cipher.bin" "$work/report.pdf.kmr"
start wrong_key "'$wine' Xaltep.exe report.pdf.kmr"
answer_key "$key" 'Write it anyway? [y/N]'
has '"report.pdf" would not begin as a PDF file does: the key may be wrong.' ||
    fail "the wrong key's question does not name the file and its kind"
type_line n
expect_pause
expect_lines 'Not written.
Xaltep.exe: report.pdf: not written, as asked'
press Enter
expect_status 2
[ ! -e "$work/report.pdf" ] && [ -z "$(ls -A "$work" | grep '^\.report')" ] ||
    fail "something was written for the file not written"

# Ctrl-C while the run waits on a FIFO that has a writer and no more data:
# the run ends as interrupted, with no pause, and only the older output is
# left, whole. Wine opens a FIFO without waiting for a writer, so the test
# holds it open before the program starts.
mkfifo "$work/stream.kmr"
echo "an older output" >"$work/stream"
exec 3<>"$work/stream.kmr"
start interrupt "'$wine' Xaltep.exe stream.kmr"
wait_for '"stream" exists. Replace it? [y/N]'
type_line y
answer_key "$key" "Decrypting ..."
cat "$fixtures/known_cipher.bin" >&3
size=$(wc -c <"$fixtures/known_cipher.bin")
block_written() {
    [ "$(find "$work" -maxdepth 1 -name '.stream*' -size "${size}c" | wc -l)" = 1 ]
}
retry 600 "the run never wrote the block" block_written
sleep 0.5 # back in the read
sent=$(date +%s%N)
press C-c
retry 150 "Ctrl-C did not end the run within 15 s" has "status="
ended=$(date +%s%N)
expect_status 58 # STATUS_CONTROL_C_EXIT, 0xC000013A
expect_no_pause
[ "$(ls -A "$work" | grep -c '^stream')" = 2 ] && [ -z "$(ls -A "$work" | grep '^\.stream')" ] ||
    fail "not only the input and the older output are left: $(ls -A "$work")"
[ "$(cat "$work/stream")" = "an older output" ] || fail "the older output changed"

echo "waits in a window of its own, not elsewhere; Ctrl-C ended a waiting read in" \
    "$(((ended - sent) / 1000000)) ms"
