#!/bin/sh
# Makes every package of this checkout with one command: the Linux tarball and
# .deb from a release build, the Windows zip and installer (.msi) from a
# MinGW-w64 build, all in one folder with one SHA256SUMS.
# Usage: tools/package.sh [OUT_DIR]   (default build/dist; the two builds go
# to OUT_DIR/linux and OUT_DIR/windows)
set -eu
cd "$(dirname "$0")/.."
out=${1:-build/dist}

# What the two builds need, from Debian 12: CMake and the compilers, the
# MinGW-w64 cross compiler for Xaltep.exe, icoutils for its icon, wixl and
# msitools for the installer, dpkg-dev and file for the .deb, git for the
# packages' date, and the MinGW-w64 libgcrypt and libgpg-error, whose
# copyright files COPYRIGHT.txt carries.
# Missing ones are installed (as root, or through sudo); where that cannot
# be done, the command is shown and nothing is built.
packages="cmake make g++ g++-mingw-w64-x86-64-posix icoutils wixl msitools dpkg-dev file git
libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev"
missing=$(sh tools/missing_packages.sh $packages)
if [ -n "$missing" ]; then
    install="apt-get update && apt-get install -y --no-install-recommends$missing"
    if [ "$(id -u)" -eq 0 ]; then
        sh -c "$install"
    elif command -v sudo >/dev/null 2>&1; then
        sudo sh -c "$install"
    else
        echo "tools/package.sh needs these Debian packages:$missing" >&2
        echo "install them as root, then run it again: $install" >&2
        exit 1
    fi
fi
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$out"
out=$(cd "$out" && pwd)

cmake -S . -B "$out/linux" -DCMAKE_BUILD_TYPE=Release -DXALTEP_TESTS=OFF >/dev/null
cmake --build "$out/linux" -j "$jobs" --target package
cmake -S . -B "$out/windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DXALTEP_TESTS=OFF >/dev/null
cmake --build "$out/windows" -j "$jobs" --target package

rm -f "$out"/*.deb "$out"/*.tar.gz "$out"/*.zip "$out"/*.msi "$out/SHA256SUMS"
for dir in "$out/linux/packages" "$out/windows/packages"; do
    # Only what the SHA256SUMS there lists: the packages of this version.
    awk '{ print $2 }' "$dir/SHA256SUMS" | while read -r name; do cp "$dir/$name" "$out/"; done
done
cat "$out/linux/packages/SHA256SUMS" "$out/windows/packages/SHA256SUMS" |
    LC_ALL=C sort -k 2 >"$out/SHA256SUMS"
version=$(sed -n 's/^project(xaltep VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for name in "xaltep_${version}_amd64.deb" "Xaltep-$version-win64.zip" "Xaltep-$version-win64.msi"; do
    grep -q "  $name\$" "$out/SHA256SUMS" || { echo "tools/package.sh made no $name" >&2; exit 1; }
done
(cd "$out" && sha256sum -c --quiet SHA256SUMS)
echo "Packages in $out:"
(cd "$out" && ls -l $(awk '{ print $2 }' SHA256SUMS) SHA256SUMS)
