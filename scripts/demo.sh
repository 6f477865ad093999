#!/usr/bin/env bash
# The main job: build the library, record an example session, then compile the generated program
# against include/ and replay it. With no executing backend at hand, the replay runs beside the
# recording library itself (examples/replay_beside_recorder.c), so the replay is recorded once
# more: both recordings must hold the same calls with the same data.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cmake -S . -B build -G Ninja -DDOLVAN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
lib="$root/build/libVylDolvan.so"

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"

echo "== recording the example session in $demo"
"$root/build/examples/example_session" "$lib"
echo "   $(grep -c 'VALIDATE(error, interface\.' dolvan_output.c) recorded calls," \
     "$(stat -c %s params.bin) bytes of data"

echo "== compiling dolvan_output.c against include/"
cc -std=gnu11 -I "$root/include" -o replay dolvan_output.c "$root/examples/replay_beside_recorder.c" -ldl

echo "== replaying"
status=0
DOLVAN_LIBRARY="$lib" ./replay || status=$?
echo "   the replay exited with status $status"

# The headers differ in the data file's name; the recorded blocks and the data must not.
if [ "$status" -eq 0 ] && cmp -s params.bin replay_params.bin &&
   diff <(sed -n '82,$p' dolvan_output.c) <(sed -n '82,$p' replay_output.c) >/dev/null; then
  echo "== the replay made the same calls with the same data as the recorded session"
else
  echo "== the replay differs from the recorded session:"
  diff <(sed -n '82,$p' dolvan_output.c) <(sed -n '82,$p' replay_output.c) || true
  exit 1
fi
