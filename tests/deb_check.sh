#!/bin/sh
# Makes the .deb with cpack into a fresh folder and checks it without
# installing it: its fields, its files (unpacked with dpkg-deb -x), the
# program from it encrypting the fixture's plain text into the cipher text
# that the independent model made, and man -l rendering its manual page.
# Usage: deb_check.sh CPACK CPACK_CONFIG WORK_DIR FIXTURES VERSION
set -eu
cpack=$1 config=$2 work=$3 fixtures=$4 version=$5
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

root=$work/root
dpkg-deb -x "$deb" "$root"
files=$(cd "$root" && find . -type f | sort | tr '\n' ' ')
[ "$files" = "./usr/bin/xaltep ./usr/share/man/man1/xaltep.1.gz " ] ||
    fail "the package holds $files"

# Every library the program loads comes from a package the .deb depends on.
depends=$(field Depends)
for lib in $(ldd "$root/usr/bin/xaltep" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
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
for text in "xaltep - encrypt or decrypt a file" "EXIT STATUS" "FILES" "NOTES" "SECURITY"; do
    printf '%s\n' "$page" | grep -q -F -- "$text" || fail "the rendered page lacks '$text'"
done
