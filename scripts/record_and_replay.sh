#!/usr/bin/env bash
# Usage: record_and_replay.sh <build dir> <work dir>
# Records the example session with the built library in <work dir>, compiles the generated program
# against include/ and replays it. With no executing backend at hand, the replay runs beside the
# recording library itself (examples/replay_beside_recorder.c), so the replay is recorded once
# more: both recordings must hold the same calls with the same data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$2
lib="$build/libVylDolvan.so"

rm -rf "$work"
mkdir -p "$work"
cd "$work"

echo "== recording the example session in $work"
"$build/examples/example_session" "$lib"
# The recorded blocks stand between the 81 header lines and the 7 footer lines.
calls=$(sed -n '82,$p' dolvan_output.c | head -n -7 | grep -c 'VALIDATE(error, interface\.')
echo "   $calls recorded calls, $(stat -c %s params.bin) bytes of data"

echo "== compiling dolvan_output.c against include/"
# REPLAY_CC: the C compiler (cc by default); REPLAY_CFLAGS: extra flags, e.g. the sanitizers the
# library was built with.
"${REPLAY_CC:-cc}" -std=gnu11 -Wall ${REPLAY_CFLAGS:-} -I "$root/include" -o replay dolvan_output.c \
   "$root/examples/replay_beside_recorder.c" -ldl

echo "== replaying"
status=0
DOLVAN_LIBRARY="$lib" ./replay || status=$?
echo "   the replay exited with status $status"

# The headers differ in the data file's name; the recorded blocks and the data must not.
if [ "$status" -eq 0 ] && cmp -s params.bin replay_params.bin &&
   diff <(sed -n '82,$p' dolvan_output.c) <(sed -n '82,$p' replay_output.c) >/dev/null; then
  echo "== the replay made the same $calls calls with the same data as the recorded session"
else
  echo "== the replay differs from the recorded session:"
  diff <(sed -n '82,$p' dolvan_output.c) <(sed -n '82,$p' replay_output.c) || true
  cmp params.bin replay_params.bin || true
  exit 1
fi
