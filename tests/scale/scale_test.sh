#!/usr/bin/env bash
# Usage: scale_test.sh [--by-hand] [--stack-kib <n>] <build dir> <work dir> <nodes> <weights>
#                      <bytes per weight>
# The main job at a chosen size: the synthetic model (tests/scale/scale_host.c) is recorded in
# <work dir>, built and replayed beside the library with scripts/replay.sh, and the replay's
# recording is compared with the original (scripts/record_and_replay.sh), started with a soft
# stack limit of <n> KiB (default 8192, a shell's default), as a user would start it.
#
# Exits 77 (a skip for ctest) when the disk or the memory is short for the recording's data, and,
# with --by-hand, unless DOLVAN_SCALE_LARGE=1 is set. The work directory is removed when the test
# passes and kept for inspection when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
skip=77
by_hand=0
stack_kib=8192
while (($# > 0)); do
  case $1 in
    --by-hand) by_hand=1 ;;
    --stack-kib) stack_kib=$2; shift ;;
    *) break ;;
  esac
  shift
done
(($# == 5)) || { echo "usage: scale_test.sh [--by-hand] [--stack-kib <n>] <build dir> <work dir>" \
  "<nodes> <weights> <bytes per weight>" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$2
nodes=$3
weights=$4
weight_bytes=$5

if ((by_hand)) && [ "${DOLVAN_SCALE_LARGE:-0}" != 1 ]; then
  echo "skipped: a large size, run by hand with DOLVAN_SCALE_LARGE=1" \
    "(see tests/scale/CMakeLists.txt)"
  exit "$skip"
fi

# What the run keeps on disk: the data file and the replay's copy of it, two sources (about 6 KiB
# a node each), the object and the program; in memory: the replay holds all the data.
mib=$((1 << 20))
data_mib=$(((weights * weight_bytes + mib - 1) / mib))
disk_mib=$((2 * data_mib + nodes * 20 / 1024 + 256))
memory_mib=$((data_mib + 256))
mkdir -p "$(dirname "$work")"
free_mib=$(($(df -Pk "$(dirname "$work")" | awk 'NR == 2 { print $4 }') / 1024))
available_mib=$(($(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) / 1024))
echo "== $nodes nodes, $weights weights of $weight_bytes bytes ($data_mib MiB of data):" \
  "needs about $disk_mib MiB of disk ($free_mib free) and $memory_mib MiB of memory" \
  "($available_mib available) besides the compiler's"
if ((free_mib < disk_mib)); then
  echo "skipped: the disk is short ($free_mib MiB free, $disk_mib MiB needed)"
  exit "$skip"
fi
if ((available_mib < memory_mib)); then
  echo "skipped: the memory is short ($available_mib MiB available, $memory_mib MiB needed)"
  exit "$skip"
fi

hard=$(ulimit -H -s)
if [ "$hard" != unlimited ] && ((hard < stack_kib)); then
  stack_kib=$hard
fi
ulimit -S -s "$stack_kib"
echo "   started with a soft stack limit of $stack_kib KiB"

started=$SECONDS
bash "$root/scripts/record_and_replay.sh" "$build" "$work" "$build/tests/scale/scale_host" \
  "$nodes" "$weights" "$weight_bytes"
# Every call of the host is in the recording: a backend, a context, the weights, the graph, its
# input and one activation per node, the nodes, finalize, two executes and the two frees.
expected=$((2 * nodes + weights + 9))
calls=$(grep -c '^   VALIDATE(error, interface\.' "$work/dolvan_output.c")
if ((calls != expected)); then
  echo "== the recording holds $calls calls where the host made $expected"
  exit 1
fi
echo "== passed in $((SECONDS - started)) s; removing $work"
rm -rf "$work"
