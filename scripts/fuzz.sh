#!/usr/bin/env bash
# Builds the libFuzzer target (tests/fuzz) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz, runs it once over the seed corpus (tests/fuzz/corpus)
# with every generated program compiled, then fuzzes for a bounded time. A crash, a sanitizer
# report or a generated program that does not compile fails the script; the input that did it is
# kept in build-fuzz/artifacts (run the target on it to reproduce, with DOLVAN_FUZZ_COMPILE=all).
#
#   bash scripts/fuzz.sh                                         # the corpus, then 60 seconds
#   DOLVAN_FUZZ_SECONDS=1200 DOLVAN_FUZZ_JOBS=8 bash scripts/fuzz.sh   # a longer session
#
# New inputs go to build-fuzz/corpus, never into the repository's seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${DOLVAN_FUZZ_SECONDS:-60}
jobs=${DOLVAN_FUZZ_JOBS:-1}
build_jobs=$(nproc)
if [ "$build_jobs" -gt 8 ]; then build_jobs=8; fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDOLVAN_BUILD_FUZZ=ON \
  -DDOLVAN_BUILD_TESTS=OFF -DDOLVAN_BUILD_BENCH=OFF -DDOLVAN_SANITIZERS= >/dev/null
cmake --build build-fuzz -j "$build_jobs" --target dolvan_fuzz

# Absolute paths: the target changes its working directory while it runs an input.
root=$PWD
fuzzer=$root/build-fuzz/tests/fuzz/dolvan_fuzz
seeds=$root/tests/fuzz/corpus
corpus=$root/build-fuzz/corpus
mkdir -p "$root/build-fuzz/artifacts" "$corpus"
options=(-max_len=8192 -timeout=30 -rss_limit_mb=4096 -close_fd_mask=1
         -artifact_prefix="$root/build-fuzz/artifacts/")

# Every seed once, every program compiled (with cc, and with clang).
DOLVAN_FUZZ_COMPILE=all "$fuzzer" "${options[@]}" -runs=0 "$seeds"

# A bounded run from the seeds. Every input leaves the recorder's state (its names, its maps)
# reallocated, so libFuzzer would scan for leaks after each one, which takes three quarters of the
# time; leaks are looked for in the seed run above and at exit instead.
parallel=()
if [ "$jobs" -gt 1 ]; then parallel=(-fork="$jobs"); fi
"$fuzzer" "${options[@]}" "${parallel[@]}" -detect_leaks=0 -max_total_time="$seconds" \
  -print_final_stats=1 "$corpus" "$seeds"
