#!/usr/bin/env bash
# Usage: replay_script_test.sh <build dir> <work dir> <test backend library>
# scripts/replay.sh on a small recording of the synthetic model, case by case: it exits with the
# program's status, it stops with a clear message when the hard stack limit is too low for the
# program, and beside a backend library it links the program against that backend, whose trace
# must then hold every recorded call.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$2
backend=$3
lib=$build/libVylDolvan.so
replay=$root/scripts/replay.sh
nodes=10
weights=3
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A fresh recording of the model in <work dir>/<name>.
record() {
  rm -rf "${work:?}/$1"
  mkdir -p "$work/$1"
  (cd "$work/$1" && "$build/tests/scale/scale_host" "$lib" "$nodes" "$weights" 64 >/dev/null)
}

echo "== the script exits with the program's status: an unknown option makes it return -1"
record status
status=0
bash "$replay" "$work/status" "$lib" -- -x >"$work/status.log" 2>&1 || status=$?
cat "$work/status.log"
[ "$status" -eq 255 ] || fail "status $status, not 255"
grep -q '^Usage: ./dolvan_output \[options\]' "$work/status.log" || fail "no usage text"
[ ! -e "$work/status/replay_output.c" ] || fail "the program went on past its usage text"

echo "== a hard stack limit below what main needs stops the script before the program runs"
record hard_limit
status=0
(ulimit -S -s 4096 && ulimit -H -s 4096 && bash "$replay" "$work/hard_limit" "$lib") \
  >"$work/hard_limit.log" 2>&1 || status=$?
cat "$work/hard_limit.log"
[ "$status" -eq 1 ] || fail "status $status, not 1"
grep -q 'the stack limit cannot be raised to [0-9]* KiB: the hard limit is 4096 KiB' \
  "$work/hard_limit.log" || fail "no message about the hard limit"
[ ! -e "$work/hard_limit/replay_output.c" ] || fail "the program ran"

echo "== beside a backend library, the backend receives every recorded call"
record backend
status=0
DOLVAN_TRACE_FILE=$work/backend/trace.txt bash "$replay" "$work/backend" "$backend" \
  >"$work/backend.log" 2>&1 || status=$?
cat "$work/backend.log"
[ "$status" -eq 0 ] || fail "status $status, not 0"
[ ! -e "$work/backend/replay_output.c" ] || fail "the program ran beside the recording library"
for member_count in backendCreate:1 contextCreate:1 tensorCreateContextTensor:$weights \
  graphCreate:1 tensorCreateGraphTensor:$((nodes + 1)) graphAddNode:$nodes graphFinalize:1 \
  graphExecute:2 contextFree:1 backendFree:1; do
  member=${member_count%:*}
  expected=${member_count#*:}
  got=$(grep -c "^$member(" "$work/backend/trace.txt" || true)
  [ "$got" -eq "$expected" ] || fail "the backend traced $got $member calls, not $expected"
done
recorded=$(grep -c '^   VALIDATE(error, interface\.' "$work/backend/dolvan_output.c")
traced=$(wc -l <"$work/backend/trace.txt")
[ "$traced" -eq "$recorded" ] || fail "the backend traced $traced calls of $recorded recorded"

if ((failures)); then
  echo "== $failures failures"
  exit 1
fi
echo "== all cases passed"
