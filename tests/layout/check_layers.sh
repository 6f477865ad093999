#!/usr/bin/env bash
# Usage: check_layers.sh <source dir>
# Fails when a source of the library includes a header of a folder above its own. From the top:
#   core/entries/ (entry functions, interface table, provider record)
#   recorders/
#   core/ (recorder state, registries, records, configuration)
#   emit/
#   log/
# and include/ below them all. A folder may include its own headers and those of folders below it.
set -euo pipefail
cd "$1"

# The floor of a header named in an #include: its folder, or include/ for the API headers.
floor_of() {
  local name=$1 from=$2
  case $name in
    core/entries/*) echo 5 ;;
    recorders/*) echo 4 ;;
    core/*) echo 3 ;;
    emit/*) echo 2 ;;
    log/*) echo 1 ;;
    */*) echo "?" ;;
    *) if [ -e "include/$name" ]; then echo 0; elif [ -e "$from/$name" ]; then echo same; else echo "?"; fi ;;
  esac
}

status=0
check() {  # check <folder> <floor>
  local folder=$1 floor=$2 file name target
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$file" ] || continue
    while IFS= read -r name; do
      target=$(floor_of "$name" "$folder")
      if [ "$target" = "?" ]; then
        echo "$file: includes \"$name\", which is in no folder of the library"
        status=1
      elif [ "$target" != same ] && [ "$target" -gt "$floor" ]; then
        echo "$file: includes \"$name\" from a folder above $folder/"
        status=1
      fi
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
  done
}

check include 0
check log 1
check emit 2
check core 3
check recorders 4
check core/entries 5
[ "$status" -eq 0 ] && echo "the includes of include/ log/ emit/ core/ recorders/ core/entries/ run one way"
exit "$status"
