#!/usr/bin/env bash
# Usage: check_exports.sh <library>. Fails unless the library's dynamic symbol table defines
# VylInterface_getProviders and VylDolvan_initialize and nothing else.
set -euo pipefail
lib=$1
allowed='^(VylInterface_getProviders|VylDolvan_initialize)$'
defined=$(nm -D --defined-only "$lib" | awk '{print $NF}')
for required in VylInterface_getProviders VylDolvan_initialize; do
  echo "$defined" | grep -qx "$required" || { echo "$required is not exported"; exit 1; }
done
extra=$(echo "$defined" | grep -Ev "$allowed" || true)
if [ -n "$extra" ]; then
  echo "unexpected exported symbols:"; echo "$extra"; exit 1
fi
echo "exports: $(echo $defined)"
