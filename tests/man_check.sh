#!/bin/sh
# Renders the manual page as man shows it, as plain text, and checks what a
# reader sees: no warning from the formatter, the escapes of control
# characters as the program prints them (\xHH, \xc2\x9b) and no stray
# escape character, and the rules a user must not miss, each in one piece.
# The ENVIRONMENT section names every variable the program's sources read.
# Usage: man_check.sh PAGE SOURCES
set -eu
page=$1
sources=$2
fail() {
    echo "$*"
    exit 1
}
err=$(mktemp)
trap 'rm -f "$err"' EXIT

# A UTF-8 locale, as a reader has; words the formatter broke with a hyphen at
# a line's end are joined again, and runs of blanks become one space.
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$err" | col -b) ||
    fail "man -l failed: $(cat "$err")"
[ ! -s "$err" ] || fail "man -l warned: $(cat "$err")"
# A message or a name broken with a hyphen is no longer what the program prints.
if printf '%s\n' "$text" | grep -q '‐$'; then
    fail "the rendered page breaks a word with a hyphen at a line's end"
fi
flat=$(printf '%s\n' "$text" | sed -e ':a' -e '/‐$/{N;s/‐\n *//;ba' -e '}' | tr -s ' \t\n' '   ')

expect() {
    case $flat in
    *"$1"*) ;;
    *) fail "the rendered page lacks '$1'" ;;
    esac
}
refuse() {
    case $flat in
    *"$1"*) fail "the rendered page shows '$1'" ;;
    esac
}

expect 'one \xHH for each of its bytes'
expect '(\xc2\x9b for U+009B)'
refuse '\e'
expect 'xaltep - encrypt or decrypt files: with a Vigenère (Vigenere) cipher over bytes (.kmr), or strongly as age v1 with a passphrase or public keys (.age)'
expect '“Enter the key again: ”'
expect 'A key with spaces must be quoted: xaltep report.pdf my key is refused'
expect '“"notes.txt" exists. Replace it? [y/N] ”'
expect 'xaltep: a.txt.kmr: an input that another file'"'"'s output would replace'
expect 'A key piped without a line end is another key.'
expect "printf 'my key' | xaltep report.pdf encrypts with another key"
expect 'A key file saved with a UTF-8 byte-order mark is another key.'
expect '“The keys differ.” and asks for both again, three times in all'
expect '42% 8.4 GiB of 20.0 GiB 85.3 MiB/s 2 min 40 s left'
expect 'xaltep: notes.txt: No such file or directory'
expect '“Press any key to close this window.”'
expect 'A successful run writes nothing on standard error but its messages, where they go there (the input - written to standard output, or -o -), and the line of a file that does not begin as its name says'
refuse 'stays silent'
expect 'A changed salt cannot be told from a wrong passphrase'
expect 'the file was made for a public key: give its secret key with -i, or put it in ~/.config/xaltep/identity.txt (xaltep --keygen makes one there)'
expect 'it exists, and a new key never replaces a file'
expect 'none of the given keys opens this file'
expect '“Error in the system, not in the file.”'
expect 'it is written in place, and an input that can be read only once cannot be verified before it: kept'
# The cipher's weakness comes first, before anything the program does, and
# again at the head of SECURITY, with the public pad that makes it so.
description=$(printf '%s\n' "$text" | sed -n '/^DESCRIPTION$/,/^$/p' | tr -s ' \t\n' '   ')
case $description in
*"can guess its first few bytes (every PDF begins with %PDF-1.4) can compute the key"*) ;;
*) fail "DESCRIPTION does not begin with the cipher's weakness: $description" ;;
esac
security=$(printf '%s\n' "$text" | sed -n '/^SECURITY$/,/^$/p' | tr -s ' \t\n' '   ')
for fact in "can compute the key." "the ASCII characters of the digits of π ('3', '1', '4', ...)" \
    "must never be a password used anywhere else"; do
    case $security in
    *"$fact"*) ;;
    *) fail "SECURITY does not begin with '$fact': $security" ;;
    esac
done
refuse '2400 consecutive plain bytes'
refuse 'always was'
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES NOTES SECURITY \
    EXAMPLES "SEE ALSO"; do
    printf '%s\n' "$text" | grep -q -x -F -- "$section" || fail "the rendered page lacks the section $section"
done
environment=$(printf '%s\n' "$text" | sed -n '/^ENVIRONMENT$/,/^FILES$/p')
variables=$(grep -rhoE '(getenv|_wgetenv)\((L?)"[A-Za-z_]+"\)' "$sources" | sed -E 's/.*"(.*)".*/\1/' | sort -u)
# Windows' temporary folder is the one its TMP or TEMP variable names.
if grep -rq 'GetTempPathW' "$sources"; then
    variables="$variables TMP TEMP"
fi
[ -n "$variables" ] || fail "no environment variable found in $sources"
for variable in $variables; do
    printf '%s\n' "$environment" | grep -q -w -- "$variable" ||
        fail "ENVIRONMENT does not name $variable, which the program reads"
done
