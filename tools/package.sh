#!/bin/sh
# Makes every package of this checkout with one command: the Linux tarball and
# .deb from a release build, the Windows zip from a MinGW-w64 build, all in
# one folder with one SHA256SUMS.
# Usage: tools/package.sh [OUT_DIR]   (default build/dist; the two builds go
# to OUT_DIR/linux and OUT_DIR/windows)
set -eu
cd "$(dirname "$0")/.."
out=${1:-build/dist}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$out"
out=$(cd "$out" && pwd)

cmake -S . -B "$out/linux" -DCMAKE_BUILD_TYPE=Release -DXALTEP_TESTS=OFF >/dev/null
cmake --build "$out/linux" -j "$jobs" --target package
cmake -S . -B "$out/windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DXALTEP_TESTS=OFF >/dev/null
cmake --build "$out/windows" -j "$jobs" --target package

rm -f "$out"/*.deb "$out"/*.tar.gz "$out"/*.zip "$out/SHA256SUMS"
for dir in "$out/linux/packages" "$out/windows/packages"; do
    # Only what the SHA256SUMS there lists: the packages of this version.
    awk '{ print $2 }' "$dir/SHA256SUMS" | while read -r name; do cp "$dir/$name" "$out/"; done
done
cat "$out/linux/packages/SHA256SUMS" "$out/windows/packages/SHA256SUMS" |
    LC_ALL=C sort -k 2 >"$out/SHA256SUMS"
(cd "$out" && sha256sum -c --quiet SHA256SUMS)
echo "Packages in $out:"
(cd "$out" && ls -l $(awk '{ print $2 }' SHA256SUMS) SHA256SUMS)
