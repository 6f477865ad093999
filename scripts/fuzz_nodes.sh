#!/usr/bin/env bash
# Counts, for each fuzz input, the graphAddNode calls it landed: the blocks
# "interface.graphAddNode(" in the programs that the target recorded for it (every program of the
# input, when it switched files). Prints "<nodes> <graphs> <file>" per input, then the totals.
# Needs the target built (bash scripts/fuzz.sh, or its cmake lines); compiles no program.
#
#   bash scripts/fuzz_nodes.sh tests/fuzz/corpus               # every seed
#   bash scripts/fuzz_nodes.sh build-fuzz/corpus | sort -n | tail  # the inputs with most nodes
#
# DOLVAN_FUZZ_NODES_KEEP=DIR leaves each input's recording in DIR/<n> (n-th file listed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer=$root/build-fuzz/tests/fuzz/dolvan_fuzz
if [ ! -x "$fuzzer" ]; then
  echo "fuzz_nodes.sh: build the target first ($fuzzer)" >&2
  exit 2
fi
if [ "$#" -eq 0 ]; then set -- "$root/tests/fuzz/corpus"; fi

files=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    while IFS= read -r f; do files+=("$(realpath "$f")"); done < <(find "$arg" -type f | sort)
  else
    files+=("$(realpath "$arg")")
  fi
done
[ "${#files[@]}" -gt 0 ] || exit 0

keep=${DOLVAN_FUZZ_NODES_KEEP:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ -z "$keep" ]; then keep=$scratch/kept; fi
keep=$(realpath -m "$keep")

# Given files, libFuzzer runs each once, in the order given: the n-th is kept in $keep/<n>.
if ! (cd "$scratch" && DOLVAN_FUZZ_COMPILE=none DOLVAN_FUZZ_KEEP="$keep" \
  "$fuzzer" -close_fd_mask=1 -detect_leaks=0 "${files[@]}" >"$scratch/fuzzer.txt" 2>&1); then
  cat "$scratch/fuzzer.txt" >&2
  exit 1
fi

total_nodes=0
total_graphs=0
n=0
for f in "${files[@]}"; do
  n=$((n + 1))
  nodes=$(cat "$keep/$n"/*.c 2>/dev/null | grep -c 'interface\.graphAddNode(' || true)
  graphs=$(cat "$keep/$n"/*.c 2>/dev/null | grep -c 'interface\.graphCreate(' || true)
  total_nodes=$((total_nodes + nodes))
  total_graphs=$((total_graphs + graphs))
  echo "$nodes $graphs $f"
done
echo "total: $total_nodes nodes, $total_graphs graphs in $n inputs" >&2
