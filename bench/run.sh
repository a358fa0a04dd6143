#!/bin/sh
# Times whole runs of the release program side by side with dd, cat and
# openssl enc, and prints the median ratios against the performance targets:
#   - encrypting and decrypting 1 GiB: at most 1.20 times `dd bs=64K`, the
#     same reads and writes with no cipher; the ratio to `cat f > out` is
#     printed too, for reference: cat copies in the kernel, a floor that a
#     program that must see every byte cannot reach;
#   - a whole run on 1 KiB: at most 0.3 times `openssl enc -aes-256-cbc
#     -pbkdf2`, openssl's encryption of a file with a password;
#   - peak memory (maximum resident set) for 1 MiB and 256 MiB: at most
#     4 MiB, and the same for both sizes.
# It times 1 GiB encrypted in a pipe, cat f | xaltep -e -k key - > out, beside
# cat f > out and the same pipe through cat.
# For reference it also times encrypting 1 GiB over an existing output, which
# the new file replaces, and over a hard-linked one, which is written in
# place: written to a temporary first, then copied into the existing file.
#
#
# The strong format (-s, age v1 with a passphrase) beside Debian's age 1.1,
# which reads a passphrase only from a terminal: bench/strong.py runs each
# command with a pseudo-terminal of its own and types the passphrase at each
# prompt. Each round runs every command once, in an order that turns by one
# place each round:
#   - the key derivation (scrypt at 2^18): encrypting an empty file, and
#     decrypting the empty file age wrote, in each program;
#   - the payload: xaltep's is its run on 512 MiB (encrypting it, decrypting
#     the file age wrote of it) less its run on the empty file in the same
#     round; age's is its whole run on 512 MiB with an X25519 recipient (age-keygen),
#     the same payload behind a header that needs no scrypt. age's runs with
#     a passphrase, less their empty runs, are shown too, as a check: age's
#     scrypt moves from run to run by more than its payload takes.
# Every run starts after a sync, with its output deleted. Each run is counted in processor time (user and system, from the kernel's
# account of the process), which a loaded machine moves far less than the
# wall clock, and in wall time from the last passphrase typed to the exit.
# Targets, in processor time: the payload at most 0.8 times age's both ways,
# the key derivation at most 1.5 times age's.
# Memory: each program encrypts 256 MiB read from a pipe fed at 100 MiB/s,
# and decrypts age's file of it the same way, while bench/strong.py samples
# its resident set (VmRSS) every 5 ms: the peak of the whole run (scrypt's
# 256 MiB), the resident set when the first output byte comes (the header
# for encrypting, the first chunk for decrypting: after the derivation), and
# the lowest and highest while the rest streams. Targets: scrypt's memory
# given back before the payload, and the resident set flat while streaming
# (highest - lowest <= 256 KiB, at most 4 MiB).
#
# Public keys: a 1 KiB file encrypted for an X25519 recipient (age-keygen's)
# and decrypted with its identity, 300 runs each beside age -r and age -d -i;
# no key is derived, so the whole run is the program's start, one X25519
# exchange and the file. Target: encrypting at most 1.5 times age -r's wall
# time.
#
# Usage: bench/run.sh [RUNS]   (RUNS: timed runs per 1 GiB command, and rounds
#                               of the strong format's, default 11)
#        XALTEP=path/to/xaltep bench/run.sh   times that build instead
#        BENCH_ONLY=kmr bench/run.sh      the .kmr runs alone (1 GiB, 1 KiB, memory)
#        BENCH_ONLY=strong bench/run.sh   the strong format beside age alone
#        BENCH_ONLY=public bench/run.sh   the public keys' 1 KiB runs beside age alone
# Needs cmake, a C++ compiler, hyperfine, GNU time (/usr/bin/time), openssl,
# python3, age and age-keygen; on Debian:
# sudo apt-get install hyperfine time openssl python3 age
# The files go to a temporary folder under build/ (or under $BENCH_DIR), about
# 4.6 GiB at most, removed at the end. Run it on a quiet machine: the ratios
# are only as good as the machine is idle.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-11}
only=${BENCH_ONLY:-}
case $only in
"" | kmr | strong | public) ;;
*) echo "BENCH_ONLY is kmr, strong or public, not $only"; exit 1 ;;
esac
# Whether a part is run: all of them, or the one BENCH_ONLY names.
want() { [ -z "$only" ] || [ "$only" = "$1" ]; }

missing=""
command -v hyperfine >/dev/null 2>&1 || missing="$missing hyperfine"
[ -x /usr/bin/time ] || missing="$missing time"
command -v openssl >/dev/null 2>&1 || missing="$missing openssl"
command -v python3 >/dev/null 2>&1 || missing="$missing python3"
command -v age >/dev/null 2>&1 && command -v age-keygen >/dev/null 2>&1 || missing="$missing age"
if [ -n "$missing" ]; then
    echo "bench/run.sh needs:$missing (Debian: sudo apt-get install$missing)"
    exit 1
fi

if [ -n "${XALTEP:-}" ]; then
    xaltep=$(cd "$(dirname "$XALTEP")" && pwd)/$(basename "$XALTEP") # another build, to compare
else
    echo "Building the release program in build/bench ..."
    cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DXALTEP_TESTS=OFF >/dev/null
    cmake --build build/bench --target xaltep -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
    xaltep=$root/build/bench/xaltep
fi

parent=${BENCH_DIR:-$root/build}
free_kib=$(df -Pk "$parent" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt 5242880 ]; then
    echo "bench/run.sh needs 5 GiB free in $parent ($((free_kib / 1024)) MiB free); set BENCH_DIR"
    exit 1
fi
work=$(mktemp -d "$parent/bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
cd "$work"

key=benchkey

# the median of the numbers on standard input, one a line
middle() { sort -g | awk '{ t[NR] = $1 } END { print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) }'; }
# median of a command's times in a CSV file of "command,seconds" lines
median() { awk -F, -v name="$2" '$1 == name { print $2 }' "$1" | middle; }
# median over the rounds of strong.csv of a column (3 wall, 4 processor) of a
# command, less the same round's of another when one is named
strong_median() {
    awk -F, -v c="$1" -v a="$2" -v b="${3:-}" '$2 == a { x[$1] = $c } $2 == b { y[$1] = $c }
        END { for (r in x) print x[r] - (b == "" ? 0 : y[r]) }' strong.csv | middle
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
minimum() { awk -F, -v name="$2" '$1 == name { print $2 }' "$1" | sort -g | head -n 1; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "NOT met") }'; }

echo "Making the test files in $work ..."
want kmr || want strong && head -c 268435456 /dev/urandom >m256
if want kmr; then
    head -c 1073741824 /dev/urandom >f
    head -c 1024 /dev/urandom >small
    head -c 1048576 /dev/urandom >m1
    mkdir dec
    "$xaltep" f "$key" >/dev/null
    mv f.kmr dec/f.kmr # decrypting it writes dec/f, apart from f
    # Warm the page cache: every timed run reads its input from memory, so the
    # timings compare the programs, not the disk.
    cat f dec/f.kmr small m1 >/dev/null
fi
want strong && head -c 536870912 /dev/urandom >h
want kmr || want strong && cat m256 >/dev/null

if want kmr; then

echo
echo "== 1 GiB: $runs rounds of cat, encrypt, decrypt and dd, one run each, so that"
echo "   a busy spell of the machine hits all four; inputs warm in the page cache;"
echo "   before every run the outputs are deleted and sync'ed, outside the timing =="
: >big.csv
round=0
while [ "$round" -le "$runs" ]; do # round 0 warms up and is not counted
    # The order turns by one place each round, so that every command runs
    # in every place of a round as often.
    set --
    place=0
    while [ "$place" -lt 4 ]; do
        case $(((place + round) % 4)) in
        0) set -- "$@" -n cat "sh -c 'cat f > out'" ;;
        1) set -- "$@" -n encrypt "'$xaltep' f $key" ;;
        2) set -- "$@" -n decrypt "'$xaltep' dec/f.kmr $key" ;;
        3) set -- "$@" -n "dd bs=64K" "dd if=f of=out bs=64K status=none" ;;
        esac
        place=$((place + 1))
    done
    # -N runs the preparation without a shell too: it needs one of its own.
    hyperfine -N --style none --runs 1 --export-csv round.csv \
        --prepare "sh -c 'rm -f f.kmr out dec/f; sync'" "$@" >/dev/null
    if [ "$round" -gt 0 ]; then
        awk -F, 'NR > 1 { print $1 "," $4 }' round.csv >>big.csv
        awk -F, -v r="$round" 'NR > 1 { printf "%s%s %.0f ms", (NR == 2 ? "round " r ": " : ", "), $1, $4 * 1000 } END { print "" }' round.csv
    fi
    round=$((round + 1))
done
"$xaltep" dec/f.kmr "$key" >/dev/null
cmp -s f dec/f || { echo "decrypting did not give the input back"; exit 1; }
rm -rf f.kmr out dec # room for the output written in place and its temporary

echo
echo "== 1 GiB over an existing output: $runs runs, each replacing the output of the"
echo "   run before; sync'ed before every run, outside the timing =="
"$xaltep" f "$key" >/dev/null
hyperfine -N --style none --runs "$runs" --export-csv replace-runs.csv --prepare "sync" \
    -n replace "'$xaltep' f $key" >/dev/null
awk -F, 'NR > 1 { print $1 "," $4 }' replace-runs.csv >replace.csv

echo
echo "== 1 GiB over a hard-linked output, which is written in place: $runs runs; the"
echo "   output is written to a temporary, then copied into the existing file;"
echo "   sync'ed before every run, outside the timing =="
ln f.kmr f.kmr.link
hyperfine -N --style none --runs "$runs" --export-csv in-place-runs.csv --prepare "sync" \
    -n "in place" "'$xaltep' f $key" >/dev/null
awk -F, 'NR > 1 { print $1 "," $4 }' in-place-runs.csv >in-place.csv
cmp -s f.kmr f.kmr.link || { echo "the output's two names differ"; exit 1; }
rm -f f.kmr f.kmr.link

echo
echo "== 1 GiB through a pipe: $runs runs each of cat f | xaltep -e -k key - > out,"
echo "   cat f > out and cat f | cat > out (the same pipe with no cipher) =="
printf '%s\n' "$key" >keyfile
hyperfine -N --style none --runs "$runs" --export-csv pipe-runs.csv \
    --prepare "sh -c 'rm -f out; sync'" \
    -n "pipe xaltep" "sh -c 'cat f | \"$xaltep\" -e -k keyfile - > out'" \
    -n "cat" "sh -c 'cat f > out'" \
    -n "pipe cat" "sh -c 'cat f | cat > out'" >/dev/null
awk -F, 'NR > 1 { print $1 "," $4 }' pipe-runs.csv >pipe.csv
cat f | "$xaltep" -e -q -k keyfile - >out
"$xaltep" f "$key" >/dev/null
cmp -s out f.kmr || { echo "the pipe's output differs from the file's"; exit 1; }
rm -f out f.kmr

echo
echo "== 1 KiB, 300 runs each (outputs overwritten) =="
hyperfine -N --style basic --warmup 30 --runs 300 --export-csv small-runs.csv \
    -n xaltep "'$xaltep' small $key" \
    -n openssl "openssl enc -aes-256-cbc -pbkdf2 -pass pass:x -in small -out small.aes"
# command, median wall seconds, mean processor seconds (user and system)
awk -F, 'NR > 1 { print $1 "," $4 "," $5 + $6 }' small-runs.csv >small.csv

rss() { /usr/bin/time -f %M "$xaltep" "$1" "$key" 2>&1 >/dev/null | tail -n 1; }
rss_1m=$(rss m1)
rss_256m=$(rss m256)
rm -f f small small.aes m1 keyfile # room for the strong format's files
fi

if want strong; then

# The strong format beside age: see the header. strong.csv has a line per
# run: round, command, wall seconds, processor seconds, peak KiB.
strong="python3 $root/bench/strong.py"
pass=benchpass
: >empty
age-keygen -o identity 2>/dev/null
recipient=$(age-keygen -y identity)
$strong time --type "$pass" --prompts 2 -- age -p -o empty-p.age empty >/dev/null
$strong time --type "$pass" --prompts 2 -- age -p -o h-p.age h >/dev/null
age -r "$recipient" -o h-x.age h
cat h h-p.age h-x.age >/dev/null

strong_run() { # the command's name, then strong.py's arguments
    name=$1
    shift
    rm -f out out.age
    sync
    measured=$($strong time "$@")
    # shellcheck disable=SC2086 # three numbers, split into $1 to $3
    set -- $measured
    echo "$round,$name,$1,$2,$3" >>strong.csv
    [ "$round" -eq 0 ] || printf ' %s %.2f' "$name" "$2"
}

echo
echo "== The strong format beside age $(age --version 2>&1 | head -n 1 | sed 's/^v//'): $runs rounds of ten"
echo "   runs, each command once a round, processor seconds shown; inputs warm"
echo "   in the page cache; before every run the outputs are deleted and sync'ed =="
: >strong.csv
round=0
while [ "$round" -le "$runs" ]; do # round 0 warms up and is not counted
    [ "$round" -gt 0 ] && printf 'round %s:' "$round"
    place=0
    while [ "$place" -lt 10 ]; do
        case $(((place + round) % 10)) in
        0) strong_run x-enc-0 -- "$xaltep" -s -q -o out.age empty "$pass" ;;
        1) strong_run x-enc-512M -- "$xaltep" -s -q -o out.age h "$pass" ;;
        2) strong_run x-dec-0 -- "$xaltep" -q -o out empty-p.age "$pass" ;;
        3) strong_run x-dec-512M -- "$xaltep" -q -o out h-p.age "$pass" ;;
        4) strong_run age-enc-0 --type "$pass" --prompts 2 -- age -p -o out.age empty ;;
        5) strong_run age-enc-512M --type "$pass" --prompts 2 -- age -p -o out.age h ;;
        6) strong_run age-dec-0 --type "$pass" --prompts 1 -- age -d -o out empty-p.age ;;
        7) strong_run age-dec-512M --type "$pass" --prompts 1 -- age -d -o out h-p.age ;;
        8) strong_run x25519-enc-512M -- age -r "$recipient" -o out.age h ;;
        9) strong_run x25519-dec-512M -- age -d -i identity -o out h-x.age ;;
        esac
        place=$((place + 1))
    done
    if [ "$round" -gt 0 ]; then echo; else sed -i 1,10d strong.csv; fi
    round=$((round + 1))
done
# Both ways, each program reads what the other wrote.
rm -f out out.age
"$xaltep" -q -o out h-p.age "$pass"
cmp -s h out || { echo "xaltep did not decrypt age's file into the input"; exit 1; }
"$xaltep" -s -q -o out.age h "$pass"
rm -f out
$strong time --type "$pass" --prompts 1 -- age -d -o out out.age >/dev/null
cmp -s h out || { echo "age did not decrypt xaltep's file into the input"; exit 1; }
rm -f out out.age h-x.age

echo
echo "== Memory: 256 MiB encrypted from a pipe fed at 100 MiB/s, and age's file of"
echo "   it decrypted so, the resident set sampled every 5 ms =="
$strong time --type "$pass" --prompts 2 -- age -p -o m256-p.age m256 >/dev/null
printf '%s\n' "$pass" >passfile
mem_x_enc=$($strong stream --input m256 --rate 100 -- "$xaltep" -s -e -q -k passfile -)
mem_x_dec=$($strong stream --input m256-p.age --rate 100 -- "$xaltep" -s -d -q -k passfile -)
mem_age_enc=$($strong stream --input m256 --rate 100 --type "$pass" --prompts 2 -- age -p)
mem_age_dec=$($strong stream --input m256-p.age --rate 100 --type "$pass" --prompts 1 -- age -d)
fi

if want public; then

echo
echo "== Public keys, 1 KiB: 300 runs each of encrypting for an X25519 recipient and"
echo "   decrypting with its identity, beside age -r and age -d -i (outputs overwritten) =="
age-keygen -o public-identity 2>/dev/null
public=$(age-keygen -y public-identity)
head -c 1024 /dev/urandom >tiny
age -r "$public" -o tiny-age.age tiny
hyperfine -N --style basic --warmup 30 --runs 300 --export-csv public-runs.csv \
    -n xaltep-r "'$xaltep' -q -f -r $public -o tiny-x.age tiny" \
    -n age-r "age -r $public -o tiny-x.age tiny" \
    -n xaltep-i "'$xaltep' -q -f -i public-identity -o tiny-out tiny-age.age" \
    -n age-i "age -d -i public-identity -o tiny-out tiny-age.age"
awk -F, 'NR > 1 { print $1 "," $4 "," $5 + $6 }' public-runs.csv >public.csv
# Both ways, each program reads what the other wrote.
"$xaltep" -q -f -r "$public" -o tiny-x.age tiny
age -d -i public-identity tiny-x.age | cmp -s - tiny || { echo "age did not decrypt xaltep's file"; exit 1; }
"$xaltep" -q -f -i public-identity -o tiny-out tiny-age.age
cmp -s tiny tiny-out || { echo "xaltep did not decrypt age's file"; exit 1; }
fi

if want kmr; then

cat_ms=$(median big.csv cat)
enc_ms=$(median big.csv encrypt)
dec_ms=$(median big.csv decrypt)
dd_ms=$(median big.csv "dd bs=64K")
replace_ms=$(median replace.csv replace)
in_place_ms=$(median in-place.csv "in place")
small_ms=$(median small.csv xaltep)
ssl_ms=$(median small.csv openssl)
small_cpu=$(awk -F, '$1 == "xaltep" { print $3 }' small.csv | middle)
ssl_cpu=$(awk -F, '$1 == "openssl" { print $3 }' small.csv | middle)
enc_ratio=$(ratio "$enc_ms" "$cat_ms")
dec_ratio=$(ratio "$dec_ms" "$cat_ms")
enc_dd=$(ratio "$enc_ms" "$dd_ms")
dec_dd=$(ratio "$dec_ms" "$dd_ms")
small_ratio=$(ratio "$small_ms" "$ssl_ms")
small_cpu_ratio=$(ratio "$small_cpu" "$ssl_cpu")
rss_flat=$(awk -v a="$rss_1m" -v b="$rss_256m" 'BEGIN { d = b - a; if (d < 0) d = -d; print (d <= 256 && a <= 4096 && b <= 4096 ? 1 : 2) }')

echo
echo "== Medians and ratios =="
awk -v c="$cat_ms" -v e="$enc_ms" -v d="$dec_ms" -v dd="$dd_ms" -v s="$small_ms" -v o="$ssl_ms" 'BEGIN {
    printf "1 GiB  cat %.0f ms, encrypt %.0f ms, decrypt %.0f ms, dd bs=64K %.0f ms\n", c * 1000, e * 1000, d * 1000, dd * 1000
    printf "1 KiB  xaltep %.2f ms, openssl enc %.2f ms\n", s * 1000, o * 1000 }'
awk -v s="$small_cpu" -v o="$ssl_cpu" 'BEGIN {
    printf "1 KiB  processor time (mean user and system): xaltep %.2f ms, openssl enc %.2f ms\n", s * 1000, o * 1000 }'
awk -v c="$(minimum big.csv cat)" -v e="$(minimum big.csv encrypt)" -v d="$(minimum big.csv decrypt)" -v dd="$(minimum big.csv "dd bs=64K")" 'BEGIN {
    printf "1 GiB  fastest rounds: cat %.0f ms, encrypt %.0f ms, decrypt %.0f ms, dd bs=64K %.0f ms\n", c * 1000, e * 1000, d * 1000, dd * 1000 }'
echo "1 GiB encrypt / dd 64K  $enc_dd  (target <= 1.20: $(verdict "$enc_dd" 1.20))"
echo "1 GiB decrypt / dd 64K  $dec_dd  (target <= 1.20: $(verdict "$dec_dd" 1.20))"
echo "1 GiB encrypt / cat     $enc_ratio  (for reference: cat copies in the kernel, no byte passes through it)"
echo "1 GiB decrypt / cat     $dec_ratio"
echo "1 GiB encrypt over an existing output / dd 64K  $(ratio "$replace_ms" "$dd_ms")  (for reference: the new file replaces the old one; ext4 starts writing it out then)"
awk -v r="$replace_ms" -v p="$in_place_ms" 'BEGIN {
    printf "1 GiB  over an existing output %.0f ms, over a hard-linked output (in place) %.0f ms\n", r * 1000, p * 1000 }'
echo "1 GiB in place / encrypt (a new output)    $(ratio "$in_place_ms" "$enc_ms")  (the copy into the existing file: one more pass, for outputs written in place only)"
echo "1 GiB in place / over an existing output  $(ratio "$in_place_ms" "$replace_ms")  (no rename over a file, so ext4 starts no write-out)"
pipe_ms=$(median pipe.csv "pipe xaltep")
echo "1 GiB through a pipe: xaltep $(awk -v t="$pipe_ms" 'BEGIN { printf "%.0f", t * 1000 }') ms, cat f > out $(awk -v t="$(median pipe.csv cat)" 'BEGIN { printf "%.0f", t * 1000 }') ms, cat | cat $(awk -v t="$(median pipe.csv "pipe cat")" 'BEGIN { printf "%.0f", t * 1000 }') ms"
echo "1 GiB pipe xaltep / pipe cat  $(ratio "$pipe_ms" "$(median pipe.csv "pipe cat")")  (both read and write a pipe)"
echo "1 KiB xaltep / openssl  $small_ratio  (target <= 0.30: $(verdict "$small_ratio" 0.30))"
echo "1 KiB xaltep / openssl, processor time  $small_cpu_ratio  (target <= 0.30: $(verdict "$small_cpu_ratio" 0.30))"
echo "peak RSS 1 MiB file     $rss_1m KiB"
echo "peak RSS 256 MiB file   $rss_256m KiB  (target <= 4096 KiB and flat: $(verdict "$rss_flat" 1))"
fi

if want strong; then

echo
echo "== The strong format beside age: medians of $runs rounds, in processor seconds"
echo "   (user and system) and, in brackets, wall seconds from the last passphrase"
echo "   typed; the payload is the 512 MiB run less the empty file's run of the round =="
seconds() { awk -v c="$(strong_median 4 "$@")" -v w="$(strong_median 3 "$@")" 'BEGIN { printf "%.2f s (%.2f s)", c, w }'; }
echo "key derivation, encrypting  xaltep $(seconds x-enc-0), age $(seconds age-enc-0)"
echo "key derivation, decrypting  xaltep $(seconds x-dec-0), age $(seconds age-dec-0)"
echo "payload of 512 MiB, encrypting  xaltep $(seconds x-enc-512M x-enc-0), age $(seconds age-enc-512M age-enc-0), age to X25519 (whole) $(seconds x25519-enc-512M)"
echo "payload of 512 MiB, decrypting  xaltep $(seconds x-dec-512M x-dec-0), age $(seconds age-dec-512M age-dec-0), age from X25519 (whole) $(seconds x25519-dec-512M)"
strong_ratio() { # target, column, xaltep's command [less], age's command [less]
    r=$(ratio "$(strong_median "$2" "$3" "$4")" "$(strong_median "$2" "$5" "$6")")
    if [ "$2" = 4 ]; then echo "$r  (target <= $1: $(verdict "$r" "$1"))"; else echo "$r  (wall)"; fi
}
echo "key derivation, encrypting, xaltep / age  $(strong_ratio 1.50 4 x-enc-0 "" age-enc-0 "")"
echo "key derivation, decrypting, xaltep / age  $(strong_ratio 1.50 4 x-dec-0 "" age-dec-0 "")"
echo "payload of 512 MiB, encrypting, xaltep / age to X25519  $(strong_ratio 0.80 4 x-enc-512M x-enc-0 x25519-enc-512M "")"
echo "payload of 512 MiB, decrypting, xaltep / age from X25519  $(strong_ratio 0.80 4 x-dec-512M x-dec-0 x25519-dec-512M "")"
echo "payload of 512 MiB, encrypting, xaltep / age -p less its empty run  $(ratio "$(strong_median 4 x-enc-512M x-enc-0)" "$(strong_median 4 age-enc-512M age-enc-0)")  (a check: age's scrypt moves more than its payload takes)"
echo "payload of 512 MiB, decrypting, xaltep / age -p less its empty run  $(ratio "$(strong_median 4 x-dec-512M x-dec-0)" "$(strong_median 4 age-dec-512M age-dec-0)")"
echo "key derivation, encrypting, xaltep / age  $(strong_ratio 1.50 3 x-enc-0 "" age-enc-0 "")"
echo "key derivation, decrypting, xaltep / age  $(strong_ratio 1.50 3 x-dec-0 "" age-dec-0 "")"
echo "payload of 512 MiB, encrypting, xaltep / age to X25519  $(strong_ratio 0.80 3 x-enc-512M x-enc-0 x25519-enc-512M "")"
echo "payload of 512 MiB, decrypting, xaltep / age from X25519  $(strong_ratio 0.80 3 x-dec-512M x-dec-0 x25519-dec-512M "")"
awk -F, '{ if ($2 ~ /^x-/) x = $5 > x ? $5 : x; else if ($2 ~ /^age-/) a = $5 > a ? $5 : a }
    END { printf "peak resident set of a whole run  xaltep %.1f MiB, age %.1f MiB\n", x / 1024, a / 1024 }' strong.csv
memory() { # the figures strong.py printed, what they are of
    echo "$1" | awk -v what="$2" '{ printf "%s  peak %.1f MiB, at the first output byte %.1f MiB, streaming %.1f to %.1f MiB (%d samples)\n", what, $1 / 1024, $2 / 1024, $3 / 1024, $4 / 1024, $5 }'
}
given_back() { echo "$1" | awk '{ print ($2 <= 4096 && $4 <= 4096 && $4 - $3 <= 256 ? "met" : "NOT met") }'; }
memory "$mem_x_enc" "256 MiB from a pipe, xaltep encrypting"
memory "$mem_x_dec" "256 MiB from a pipe, xaltep decrypting"
memory "$mem_age_enc" "256 MiB from a pipe, age encrypting   "
memory "$mem_age_dec" "256 MiB from a pipe, age decrypting   "
echo "scrypt's memory given back before the payload, and flat while streaming (<= 4 MiB, within 256 KiB): encrypting $(given_back "$mem_x_enc"), decrypting $(given_back "$mem_x_dec")"
fi

if want public; then

echo
echo "== Public keys, 1 KiB: medians of 300 runs, wall (processor, mean user and system) =="
public_ms() { awk -v w="$(median public.csv "$1")" -v c="$(awk -F, -v n="$1" '$1 == n { print $3 }' public.csv | middle)" 'BEGIN { printf "%.2f ms (%.2f ms)", w * 1000, c * 1000 }'; }
echo "encrypting for a recipient  xaltep $(public_ms xaltep-r), age -r $(public_ms age-r)"
echo "decrypting with an identity  xaltep $(public_ms xaltep-i), age -d -i $(public_ms age-i)"
r=$(ratio "$(median public.csv xaltep-r)" "$(median public.csv age-r)")
echo "1 KiB for a recipient, xaltep / age -r  $r  (target <= 1.50: $(verdict "$r" 1.50))"
echo "1 KiB with an identity, xaltep / age -d -i  $(ratio "$(median public.csv xaltep-i)" "$(median public.csv age-i)")  (for reference)"
fi
