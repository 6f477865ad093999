#!/usr/bin/env bash
# Builds the library and its tests from nothing and runs them: an
# AddressSanitizer/UndefinedBehaviorSanitizer build with clang (the benchmarks compiled too), the
# threading tests under ThreadSanitizer with GCC, then a plain GCC build (with the benchmarks
# compiled) and its tests. Every ctest run fails when it finds no tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
jobs=$((jobs < 8 ? jobs : 8))  # the build machines are shared

build() {  # build <dir> <C compiler> <C++ compiler> [cmake options...]
  local dir=$1 cc=$2 cxx=$3; shift 3
  cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DDOLVAN_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_tests() {  # run_tests <dir> [ctest options...]
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
}

build build-asan clang clang++ -DDOLVAN_SANITIZERS=address,undefined -DDOLVAN_BUILD_BENCH=ON
ASAN_OPTIONS=detect_leaks=1 run_tests build-asan

build build-tsan gcc g++ -DDOLVAN_SANITIZERS=thread
run_tests build-tsan -L threads

# The plain build also compiles the benchmarks, so they keep building with the code they measure.
build build gcc g++ -DDOLVAN_SANITIZERS= -DDOLVAN_BUILD_BENCH=ON
run_tests build
bash scripts/fuzz.sh  # the fuzz target (clang): its seed corpus, then a short bounded run
