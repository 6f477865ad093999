#!/usr/bin/env bash
# Usage: record_and_replay.sh <build dir> <work dir> [<host program> [<host arguments>...]]
# Records a host's session with the built library in <work dir>: the host is started there as
# `<host program> <path of libVylDolvan.so> <host arguments>...`, by default the example session
# (examples/example_session). Then scripts/replay.sh builds the generated program and replays it.
# With no executing backend at hand, the replay runs beside the recording library itself
# (examples/replay_beside_recorder.c), so the replay is recorded once more: both recordings must
# hold the same calls with the same data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$2
shift 2
lib="$build/libVylDolvan.so"
host=("$build/examples/example_session")
if (($# > 0)); then
  host=("$@")
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work"

echo "== recording $(basename "${host[0]}") in $work"
started=$SECONDS
"${host[0]}" "$lib" "${host[@]:1}"
# The recorded blocks stand between the 81 header lines and the 7 footer lines.
calls=$(sed -n '82,$p' dolvan_output.c | head -n -7 | grep -c 'VALIDATE(error, interface\.')
echo "   $calls recorded calls, $(stat -c %s params.bin) bytes of data, in $((SECONDS - started)) s"

# REPLAY_CC, REPLAY_CFLAGS, REPLAY_LDFLAGS: the compiler and extra flags (see scripts/replay.sh),
# e.g. those of the sanitizers the library was built with.
status=0
bash "$root/scripts/replay.sh" . "$lib" || status=$?

# The headers differ in the data file's name; the recorded blocks and the data must not.
started=$SECONDS
if [ "$status" -eq 0 ] && cmp -s params.bin replay_params.bin &&
  cmp -s <(sed -n '82,$p' dolvan_output.c) <(sed -n '82,$p' replay_output.c); then
  echo "== the replay made the same $calls calls with the same data as the recorded session" \
    "(compared in $((SECONDS - started)) s)"
else
  echo "== the replay differs from the recorded session:"
  if [ -f replay_output.c ]; then
    diff <(sed -n '82,$p' dolvan_output.c) <(sed -n '82,$p' replay_output.c) | head -n 40 || true
  fi
  cmp params.bin replay_params.bin || true
  exit 1
fi
