#!/usr/bin/env bash
# Usage: check_exports.sh <library>. Fails unless the library's dynamic symbol table defines
# VylInterface_getProviders and nothing outside the public interface.
set -euo pipefail
lib=$1
allowed='^(VylInterface_getProviders|VylDolvan_initialize)$'
defined=$(nm -D --defined-only "$lib" | awk '{print $NF}')
echo "$defined" | grep -qx VylInterface_getProviders || { echo "VylInterface_getProviders is not exported"; exit 1; }
extra=$(echo "$defined" | grep -Ev "$allowed" || true)
if [ -n "$extra" ]; then
  echo "unexpected exported symbols:"; echo "$extra"; exit 1
fi
echo "exports: $(echo $defined)"
