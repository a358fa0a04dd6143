#!/bin/sh
# Builds the program and runs the whole test suite: a release build, then the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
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
