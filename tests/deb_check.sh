#!/bin/sh
# Makes the .deb with cpack into a fresh folder and checks it without
# installing it: Debian's lintian finds no error or warning, and none of its
# tags for missing hardening or an unneeded section (those are information
# tags); its fields and description; its files (unpacked with dpkg-deb -x):
# the licences and the changelog of this version where Debian keeps them;
# the program from it encrypting the fixture's plain text into the cipher text
# that the independent model made, and man -l rendering its manual page.
# A Debug build (the sanitizers' build, never packaged for users) is not
# optimised, and fortified functions need optimisation: that one tag is
# expected of it.
# Usage: deb_check.sh CPACK CPACK_CONFIG WORK_DIR FIXTURES VERSION SOURCE_DIR BUILD_TYPE
set -eu
cpack=$1 config=$2 work=$3 fixtures=$4 version=$5 source=$6 build_type=${7:-Release}
fail() {
    echo "$*"
    exit 1
}
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$config" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$work/xaltep_${version}_$arch.deb
[ -f "$deb" ] || fail "cpack made no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
for pair in "Package=xaltep" "Version=$version" "Architecture=$arch"; do
    [ "$(field "${pair%%=*}")" = "${pair#*=}" ] || fail "${pair%%=*} is '$(field "${pair%%=*}")'"
done
summary=$(field Description | head -n 1)
[ -n "$summary" ] && [ ${#summary} -le 80 ] || fail "the short description is '$summary'"
# What the program does today: several files, the .kmr format and the
# strong one.
description=$(field Description | tr -s ' \n' '  ')
for text in "several files" ".kmr format" "age v1 with a passphrase"; do
    case $description in
    *"$text"*) ;;
    *) fail "the description does not say '$text': $description" ;;
    esac
done

lintian --fail-on none --no-tag-display-limit -I "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" ||
    fail "lintian could not check the package: $(cat "$work/lintian.err")"
expected='^$'
[ "$build_type" = Debug ] && expected='^I: [^ ]+: hardening-no-fortify-functions '
grep -E '^[EW]: |^I: [^ ]+: (hardening-|binary-has-unneeded-section)' "$work/lintian.txt" |
    grep -v -E "$expected" && fail "lintian reports the tags above"

root=$work/root
dpkg-deb -x "$deb" "$root"
files=$(cd "$root" && find . -type f | sort | tr '\n' ' ')
[ "$files" = "./usr/bin/xaltep ./usr/share/doc/xaltep/changelog.gz ./usr/share/doc/xaltep/copyright ./usr/share/man/man1/xaltep.1.gz " ] ||
    fail "the package holds $files"
cmp "$root/usr/share/doc/xaltep/copyright" "$source/doc/copyright" || fail "the copyright file is not doc/copyright"
gzip -dc "$root/usr/share/doc/xaltep/changelog.gz" | head -n 1 | grep -qx "xaltep ($version) unstable; urgency=medium" ||
    fail "the changelog's entry is not of version $version"

# Every library the program names comes from a package the .deb depends on
# (what those libraries load in turn, their own packages' dependencies bring).
depends=$(field Depends)
needed=$(objdump -p "$root/usr/bin/xaltep" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || fail "objdump found no library the program names"
for lib in $(ldd "$root/usr/bin/xaltep" | awk -v needed=" $(echo $needed) " \
    'index(needed, " " $1 " ") && $2 == "=>" && $3 ~ /^\// { print $3 }'); do
    # /lib and /usr/lib are one folder; dpkg knows each file under one name.
    owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "/usr$lib" 2>/dev/null ||
        dpkg -S "${lib#/usr}" 2>/dev/null) ||
        fail "no package holds $lib"
    owner=${owner%%:*}
    case ", $depends" in
    *", $owner "* | *", $owner,"* | *", $owner") ;;
    *) fail "the program needs $lib from $owner, but the .deb depends on: $depends" ;;
    esac
done

mkdir "$work/run"
cp "$fixtures/known_plain.bin" "$work/run/plain.bin"
(cd "$work/run" && "$root/usr/bin/xaltep" plain.bin "$(cat "$fixtures/known_key.txt")" >/dev/null) ||
    fail "the packaged program failed"
cmp "$work/run/plain.bin.kmr" "$fixtures/known_cipher.bin" ||
    fail "the packaged program's cipher text differs from the model's"

page=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/xaltep.1.gz" 2>"$work/man.err") ||
    fail "man -l failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -l warned: $(cat "$work/man.err")"
# Blanks run together: man justifies the lines.
page=$(printf '%s\n' "$page" | tr -s ' ')
for text in "xaltep - encrypt or decrypt files" "EXIT STATUS" "FILES" "NOTES" "SECURITY"; do
    printf '%s\n' "$page" | grep -q -F -- "$text" || fail "the rendered page lacks '$text'"
done
