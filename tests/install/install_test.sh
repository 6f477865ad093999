#!/usr/bin/env bash
# Usage: install_test.sh <build dir> <work dir> <C compiler>
# Installs the built library into <work dir>/prefix, then builds hosts against the installed copy
# the way an outside project does, once with find_package (tests/install/host) and once with
# pkg-config, and runs them; the recording of the linked host is compiled against the installed
# headers and run beside the installed library. HOST_CFLAGS and HOST_LDFLAGS (from the
# environment) are added to every compile and link, e.g. the sanitizers the library was built with.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
work=$2
cc=$3
cflags=${HOST_CFLAGS:-}
ldflags=${HOST_LDFLAGS:-}

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix

echo "== installing into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in libVylDolvan.so libVylDolvan.so.1 VylDolvan/VylInterface.h VylDolvan/VylDolvan.h \
            VylDolvanConfig.cmake VylDolvanConfigVersion.cmake VylDolvan.pc; do
  [ -n "$(find "$prefix" -path "*/$file")" ] || { echo "not installed: $file"; exit 1; }
done
(cd "$prefix" && find . -type f -o -type l | sort)
lib=$(find "$prefix" -name libVylDolvan.so)

# run <dir> <program> [args...]: runs the program in a fresh directory, which must exit 0.
run() {
  local dir=$1; shift
  mkdir -p "$dir"
  (cd "$dir" && "$@")
}

echo "== find_package(VylDolvan)"
cmake -S "$here/host" -B "$work/cmake-host" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DDOLVAN_EXAMPLES_DIR="$root/examples" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$work/cmake-host" >/dev/null
run "$work/cmake-run" "$work/cmake-host/example_session" "$lib"
run "$work/cmake-run" "$work/cmake-host/linked_host"
test -s "$work/cmake-run/dolvan_output.c" && test -s "$work/cmake-run/recording.c"

echo "== pkg-config VylDolvan"
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name VylDolvan.pc)")
pc_cflags=$(pkg-config --cflags VylDolvan)
pc_libs=$(pkg-config --libs VylDolvan)
pc_rpath=-Wl,-rpath,$(pkg-config --variable=libdir VylDolvan)
echo "   cflags: $pc_cflags; libs: $pc_libs"
mkdir -p "$work/pc-host"
# shellcheck disable=SC2086  # the flags are lists of words
"$cc" $cflags $pc_cflags -o "$work/pc-host/example_session" "$root/examples/example_session.c" \
  $ldflags -ldl
# shellcheck disable=SC2086
"$cc" $cflags $pc_cflags -o "$work/pc-host/linked_host" "$here/host/linked_host.c" $ldflags \
  $pc_libs "$pc_rpath"
run "$work/pc-run" "$work/pc-host/example_session" "$lib"
run "$work/pc-run" "$work/pc-host/linked_host"

echo "== the linked host's recording, compiled against the installed headers and library"
# shellcheck disable=SC2086
"$cc" -std=gnu11 -Wall -Wextra -Werror $cflags $pc_cflags -o "$work/pc-run/replay" \
  "$work/pc-run/recording.c" $ldflags $pc_libs "$pc_rpath"
mkdir -p "$work/replay-run"
cp "$work/pc-run/recording.bin" "$work/replay-run/"
run "$work/replay-run" "$work/pc-run/replay"
grep -q 'interface.backendCreate' "$work/replay-run/dolvan_output.c"
echo "== the installed library builds and runs with find_package and with pkg-config"
