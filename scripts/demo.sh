#!/usr/bin/env bash
# Builds the library and runs the example session: a host records its calls, then the generated
# program is compiled against include/ and replayed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DDOLVAN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
exec build/examples/dolvan_example_host
