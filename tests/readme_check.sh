#!/bin/sh
# Checks README.md against the program it describes: short enough to be read
# in a few minutes, the cipher's weakness before anything else, and the usage
# line, the help, the version line and the messages it quotes exactly as the
# program prints them.
# Usage: readme_check.sh PROGRAM README
set -eu
program=$1 readme=$2
fail() {
    echo "$*"
    exit 1
}
# The help it quotes is a fifth of it; the strong format took 500 bytes more.
size=$(wc -c <"$readme")
[ "$size" -le 7700 ] || fail "README.md has $size bytes, more than 7700"

# The first section after the introduction is the weakness.
first=$(sed -n '/^## /{p;q}' "$readme")
[ "$first" = "## Read this first" ] || fail "the first section is '$first'"
sed -n '/^## Read this first/,/^## /p' "$readme" | tr -s ' \n' '  ' |
    grep -q -F "can guess its first few bytes can compute the key." ||
    fail "'Read this first' does not say that the key can be computed"

# A code block of the README: the lines after the line that introduces it,
# up to the fence that closes it.
block_after() {
    awk -v intro="$1" 'found == 2 && /^```/ { exit }
        found == 2 { print }
        found == 1 && /^```/ { found = 2 }
        $0 == intro { found = 1 }' "$readme"
}
help=$("$program" --help) || fail "--help ended with status $?"
[ "$(block_after 'prints:')" = "$help" ] ||
    fail "the help README.md quotes is not the program's:
$help"
status=0
usage=$("$program") || status=$?
[ "$status" -eq 1 ] || fail "without arguments the status was $status"
usage_line=$(printf '%s\n' "$usage" | sed -n '2s/^Usage: //p')
[ "$(block_after '## Usage')" = "$usage_line" ] || fail "the usage line is not '$usage_line'"
version=$("$program" --version)
grep -q -F "\`$version\`" "$readme" || fail "README.md does not show the version line '$version'"

# Each message quoted is one the program prints.
for message in "Enter the key: " "Enter the key again: " "Key error." "Read error in the file." \
    "Error writing the file." "Error in the system, not in the file." "Encrypting ..." \
    "Decrypting ..." "Done." "Not replaced."; do
    grep -q -F "\`$message\`" "$readme" || fail "README.md does not quote '$message'"
    grep -q -a -F "$message" "$program" || fail "the program does not print '$message'"
done
