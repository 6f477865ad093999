#!/usr/bin/env bash
# Builds the library and its tests from nothing and runs them: an
# AddressSanitizer/UndefinedBehaviorSanitizer build, then the threading tests under ThreadSanitizer,
# then a plain build (with the benchmarks compiled) and its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

build() {  # build <dir> [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

build build-asan -DDOLVAN_SANITIZERS=address,undefined
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

build build-tsan -DDOLVAN_SANITIZERS=thread
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

# The plain build also compiles the benchmarks, so they keep building with the code they measure.
build build -DDOLVAN_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j "$jobs"
