#!/usr/bin/env bash
# The main job: build the library, record an example session, then compile the generated program
# against include/ and replay it (see scripts/record_and_replay.sh). It builds in build-demo/, a
# directory of its own, so the test builds of scripts/test.sh keep their settings.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
jobs=$((jobs < 8 ? jobs : 8))  # the build machines are shared
cmake -S . -B build-demo -G Ninja -DDOLVAN_BUILD_TESTS=OFF >/dev/null
cmake --build build-demo -j "$jobs" >/dev/null
exec bash scripts/record_and_replay.sh build-demo build-demo/demo
