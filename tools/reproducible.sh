#!/bin/sh
# Checks that builds are reproducible: the files git tracks, as they are in
# the working tree, are copied into two folders of different names at
# different times and packaged from each (tools/package.sh); the programs,
# xaltep and Xaltep.exe, the icon, and every package, the Windows installer
# among them, must be the same bytes.
set -eu
cd "$(dirname "$0")/.."
mkdir -p build
work=$(mktemp -d "$PWD/build/reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The copies hold no git history: both take the time of the last commit.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

build_copy() {
    mkdir -p "$1"
    # -m: the copies' files get the time of copying, not the checkout's.
    git ls-files -z | tar --null -T - -cf - | tar -xmf - -C "$1"
    "$1/tools/package.sh" >"$work/$(basename "$1").log" 2>&1 ||
        { cat "$work/$(basename "$1").log"; exit 1; }
}
first=$work/one/xaltep
second=$work/second-copy/src
build_copy "$first"
sleep 1 # at least a second apart, whatever the build takes
build_copy "$second"

differ=0
compare() {
    if cmp -s "$first/build/dist/$1" "$second/build/dist/$1"; then
        echo "same bytes: $1"
    else
        echo "DIFFERENT:  $1"
        differ=1
    fi
}
compare linux/xaltep
compare windows/Xaltep.exe
compare windows/xaltep.ico
# Every package, the installer (.msi) among them: wixl's random package code
# and build time are replaced by ones derived from the inputs
# (cmake/msi_build.cmake), so it too must be the same bytes.
grep -q '\.msi$' "$first/build/dist/SHA256SUMS" || { echo "no installer was made"; exit 1; }
for name in $(awk '{ print $2 }' "$first/build/dist/SHA256SUMS") SHA256SUMS; do
    compare "$name"
done
[ "$differ" -eq 0 ] || { echo "two builds of the same sources differ"; exit 1; }
