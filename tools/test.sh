#!/bin/sh
# Builds the program and runs the whole test suite: a release build, then the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# Windows program, Xaltep.exe, cross-built with MinGW-w64 and tested under
# Wine: its unit tests, and the end-to-end suite of the release build driven
# against Xaltep.exe (which includes the check that files travel between the
# two builds). Each build also tests its packages. Last, two more builds of
# the same sources must give the same bytes.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

build_and_test() {
    dir=$1
    shift
    cmake -S . -B "$dir" -DXALTEP_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

build_and_test build/release -DCMAKE_BUILD_TYPE=Release -DXALTEP_BENCHMARKS=ON
build_and_test build/sanitize -DCMAKE_BUILD_TYPE=Debug -DXALTEP_SANITIZE=ON

# The fuzzers, built with clang, a minute each: a failed check or a memory
# error stops the suite with the input saved.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DXALTEP_WERROR=ON -DXALTEP_TESTS=OFF \
    -DXALTEP_FUZZERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/fuzz -j "$jobs"
# The age header's harness starts from files: the age program's fixtures,
# and files the release build's writer seals with the passphrase "fuzz" at
# the work factor 1, which the harness opens whole (and armored, by base64),
# and some changed as a damaged or hostile file would be.
seeds=build/fuzz/seeds/age_header
rm -rf "$seeds"
mkdir -p "$seeds"
cp tests/fixtures/age_*.age "$seeds"
for length in 0 1 65536 65537; do
    head -c $length /dev/urandom | build/release/tests/age_tool seal fuzz 1 >"$seeds/sealed_$length.age"
done
# And headers at the work factor's limit and just past it, with a stanza of
# another kind before the scrypt one and in its place, a file extended by a
# byte after its last chunk and one cut after a full chunk.
for work in 22 23; do
    sed "2s/ 1\$/ $work/" "$seeds/sealed_1.age" >"$seeds/work_$work.age"
done
sed '2i -> X25519 abc\n' "$seeds/sealed_1.age" >"$seeds/two_stanzas.age"
sed '2s/^-> scrypt .*/-> X25519 abc/' "$seeds/sealed_1.age" >"$seeds/public_key.age"
{ cat "$seeds/sealed_65536.age"; printf x; } >"$seeds/extended.age"
head -c -17 "$seeds/sealed_65537.age" >"$seeds/cut.age"
{
    echo -----BEGIN AGE ENCRYPTED FILE-----
    base64 -w 64 "$seeds/sealed_1.age"
    echo -----END AGE ENCRYPTED FILE-----
} >"$seeds/armored_1.age"
# The key files' harness starts from the fixtures' identity file, a
# recipients file of its public key, and one with CR LF, blanks, comments and
# the secret key on its fourth line, as a recipients file given by mistake.
seeds=build/fuzz/seeds/key_text
rm -rf "$seeds"
mkdir -p "$seeds"
cp tests/fixtures/age_x25519_identity.txt "$seeds/identity.txt"
recipient=$(sed -n 's/^# public key: //p' tests/fixtures/age_x25519_identity.txt)
echo "$recipient" >"$seeds/recipients.txt"
printf '  # the team\r\n\r\n\t%s \r\n%s\n' "$recipient" \
    "$(grep -v '^#' tests/fixtures/age_x25519_identity.txt)" >"$seeds/mixed.txt"
for harness in options output_name wrong_key line_reader age_header key_text; do
    mkdir -p build/fuzz/findings build/fuzz/corpus/$harness
    seed=build/fuzz/seeds/$harness
    [ -d "$seed" ] || seed=
    dict=fuzz/$harness.dict
    [ -f "$dict" ] && dict=-dict=$dict || dict=
    build/fuzz/fuzz/fuzz_$harness -max_total_time=60 -close_fd_mask=1 $dict \
        -artifact_prefix=build/fuzz/findings/$harness- build/fuzz/corpus/$harness $seed \
        >build/fuzz/$harness.log 2>&1 ||
        { tail -40 build/fuzz/$harness.log; exit 1; }
done

# Windows. A throw-away Wine prefix, started before any test runs: a Wine
# that starts its services during a test holds CTest's pipes open, and each
# test then waits seconds or hangs.
cmake -S . -B build/windows -DXALTEP_WERROR=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build build/windows -j "$jobs"
WINEPREFIX=$PWD/build/wine-prefix
WINEDEBUG=-all
# Wine maps file names between Linux and Windows through the locale's
# character set: UTF-8, as the names in the tests are.
LC_ALL=C.UTF-8
export WINEPREFIX WINEDEBUG LC_ALL
stop_wine() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
stop_wine
trap stop_wine EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

# Now and then a Wine process ends at its start, before the program
# runs, with no output; a test that fails so is run again, up to three times
# in all. A fault of the program fails every time.
ctest --test-dir build/windows --output-on-failure -j "$jobs" --repeat until-pass:3
XALTEP_LAUNCHER=wine XALTEP_PROGRAM=$PWD/build/windows/Xaltep.exe \
    ctest --test-dir build/release --output-on-failure -j "$jobs" -L e2e --repeat until-pass:3

tools/reproducible.sh
