#!/usr/bin/env bash
# The main job: build the library, record an example session, then compile the generated program
# against include/ and replay it (see scripts/record_and_replay.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DDOLVAN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
exec bash scripts/record_and_replay.sh build build/demo
