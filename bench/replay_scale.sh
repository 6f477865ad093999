#!/usr/bin/env bash
# Usage: bench/replay_scale.sh <build dir> <work dir> [<nodes>...]      (default: 1000 5000 20000)
# What a recording of the synthetic model (tests/scale/scale_host.c; 64 weights of 64 KiB) costs to
# build and to replay through scripts/replay.sh, for each size and each compiler of COMPILERS
# (default "clang gcc"), started from a soft stack limit of 8 MiB as from a shell's defaults:
#   - build: replay.sh's own figure for compiling and linking; peak memory: the largest resident
#     size of any process under replay.sh (/usr/bin/time's %M), which is the compiler's;
#   - replay: the program run once more with the stack limit replay.sh chose, under
#     /usr/bin/time, with bench/stack_peak.c preloaded to report the stack's peak size.
# Prints one Markdown table row per run; the work directory is removed at the end. Run it alone on
# the machine: a 20,000-node build takes about 7 GiB with clang and about 16 GiB with gcc.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(($# >= 2)) || { echo "usage: replay_scale.sh <build dir> <work dir> [<nodes>...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$2
shift 2
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 5000 20000)
read -r -a compilers <<<"${COMPILERS:-clang gcc}"
lib=$build/libVylDolvan.so
weights=64
weight_bytes=65536

# <n> KiB as MiB with one decimal.
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

ulimit -S -s 8192
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
cc -shared -fPIC -O2 -o "$work/stack_peak.so" "$root/bench/stack_peak.c"

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) CPUs"
for cc in "${compilers[@]}"; do
  echo "$cc: $("$cc" --version | head -n 1)"
done
echo
echo "| nodes | source | compiler | build | build peak memory | main's frame | stack limit |" \
  "replay | replay peak memory | peak stack | replay = recording |"
echo "| ---: | ---: | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |"
for nodes in "${sizes[@]}"; do
  recording=$work/n$nodes
  mkdir -p "$recording"
  (cd "$recording" && "$build/tests/scale/scale_host" "$lib" "$nodes" "$weights" "$weight_bytes" \
    >/dev/null)
  source_mib=$(mib $(($(stat -c %s "$recording/dolvan_output.c") >> 10)))
  for cc in "${compilers[@]}"; do
    log=$work/n$nodes.$cc.log
    status=0
    /usr/bin/time -f '%M' -o "$work/time.txt" env REPLAY_CC="$cc" bash "$root/scripts/replay.sh" \
      "$recording" "$lib" >"$log" 2>&1 || status=$?
    if ((status != 0)); then
      echo "| $nodes | $source_mib | $cc | failed with status $status, see $log |"
      continue
    fi
    build_s=$(sed -n 's/^   built .* in \(.*\) s$/\1/p' "$log")
    build_kib=$(tail -n 1 "$work/time.txt")
    frame_kib=$(sed -n "s/^   main's frame: \([0-9]*\) KiB.*/\1/p" "$log")
    need_kib=$(sed -n 's/.*needs a stack of \([0-9]*\) KiB$/\1/p' "$log")
    same=no
    if cmp -s "$recording/params.bin" "$recording/replay_params.bin" &&
      cmp -s <(sed -n '82,$p' "$recording/dolvan_output.c") \
        <(sed -n '82,$p' "$recording/replay_output.c"); then
      same=yes
    fi
    (cd "$recording" && ulimit -S -s "$need_kib" &&
      /usr/bin/time -f '%e s %M' -o "$work/run.txt" env LD_PRELOAD="$work/stack_peak.so" \
        DOLVAN_LIBRARY="$lib" ./dolvan_output >/dev/null 2>"$work/run.err")
    read -r run_s _ run_kib <"$work/run.txt"
    stack_kib=$(sed -n 's/^peak stack: \([0-9]*\) kB$/\1/p' "$work/run.err")
    echo "| $nodes | $source_mib | $cc | $build_s s | $(mib "$build_kib") | $(mib "$frame_kib") |" \
      "$(mib "$need_kib") | $run_s s | $(mib "$run_kib") | $(mib "$stack_kib") | $same |"
  done
  rm -rf "$recording"
done
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$work"
