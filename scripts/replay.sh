#!/usr/bin/env bash
# Usage: replay.sh <recording dir> [backend library] [-- <program options>]
#
# Builds the generated program of a recording (dolvan_output.c, or the one time-stamped
# dolvan_output_<time>.c, with its data file beside it) in <recording dir>, then runs it there, in
# the way the README's "Building and replaying a recording" shows by hand:
#   - compiled at -O0 against include/ (optimising one huge main costs far more than it saves);
#   - with the medium code model on x86-64 when the data file holds more than 1 GiB, so that its
#     static arrays may lie beyond 2 GiB of the code;
#   - run with a stack limit that holds main's frame (its size comes from -fstack-usage) plus 8 MiB
#     for the backend below it: the soft limit is raised as far as needed, and the script stops,
#     saying so, when the hard limit does not allow that.
# With a backend library, the program is linked against it. Without one, or given this recording
# library (one that defines VylDolvan_initialize), the program runs beside the recording library
# (build/libVylDolvan.so by default) through examples/replay_beside_recorder.c: the replay is then
# recorded once more, into replay_output.c and replay_params.bin in <recording dir>.
# Options after "--" go to the program (e.g. -- -l debug).
#
# Environment: REPLAY_CC, the C compiler (default: clang when installed, else cc); REPLAY_CFLAGS,
# extra flags for compiling and linking; REPLAY_LDFLAGS, extra flags for linking only (e.g. the
# sanitizers of an instrumented library, whose runtime the program must load first).
# Exit status: the program's (its error code modulo 256, or 128 + the signal that ended it); 1 when
# the recording could not be built or run, 2 for a usage error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Milliseconds since the epoch (whole seconds where the shell has no EPOCHREALTIME).
now_ms() {
  if [ -n "${EPOCHREALTIME:-}" ]; then
    local t=${EPOCHREALTIME/[.,]/}
    echo $((10#$t / 1000))
  else
    echo $((SECONDS * 1000))
  fi
}
# Seconds since <start ms>, with one decimal.
seconds_since() {
  local ms=$(($(now_ms) - $1))
  echo "$((ms / 1000)).$((ms % 1000 / 100))"
}
fail() {
  echo "replay.sh: $*" >&2
  exit 1
}
usage() {
  echo "usage: replay.sh <recording dir> [backend library] [-- <program options>]" >&2
  exit 2
}

(($# >= 1)) || usage
[ -d "$1" ] || fail "no recording directory $1"
dir=$(cd "$1" && pwd)
shift
library=
if (($# >= 1)) && [ "$1" != "--" ]; then
  [ -f "$1" ] || fail "no backend library $1"
  library=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  shift
fi
program_args=()
if (($# >= 1)); then
  [ "$1" = "--" ] || usage
  shift
  program_args=("$@")
fi

# The generated program, and the data file it opens (named in its header).
source_file=$dir/dolvan_output.c
if [ ! -f "$source_file" ]; then
  shopt -s nullglob
  stamped=("$dir"/dolvan_output_*.c)
  shopt -u nullglob
  ((${#stamped[@]} == 1)) || fail "no dolvan_output.c (nor one dolvan_output_<time>.c) in $dir"
  source_file=${stamped[0]}
fi
source_name=$(basename "$source_file")
program=$(basename "$source_file" .c)
data_name=$(head -n 100 "$source_file" |
  sed -n 's/^   FILE\* fp = fopen("\(.*\)", "rb");$/\1/p' | head -n 1)
[ -n "$data_name" ] || fail "$source_file has no header naming its data file"
case $data_name in
  /*) data_path=$data_name ;;
  *) data_path=$dir/$data_name ;;
esac
data_bytes=0
if [ -f "$data_path" ]; then
  data_bytes=$(stat -c %s "$data_path")
fi

# Beside a backend, or beside the recording library.
beside_recorder=0
if [ -z "$library" ]; then
  library=$root/build/libVylDolvan.so
  [ -f "$library" ] || fail "no $library: build the library first (cmake -S . -B build -G Ninja" \
    "&& cmake --build build), or name a backend library"
fi
if LC_ALL=C grep -qaF VylDolvan_initialize "$library"; then
  beside_recorder=1
fi

if [ -n "${REPLAY_CC:-}" ]; then
  cc=$REPLAY_CC
elif command -v clang >/dev/null 2>&1; then
  cc=clang
else
  cc=cc
fi
# REPLAY_CFLAGS is a list of flags: split on blanks on purpose.
# shellcheck disable=SC2206
extra_flags=(${REPLAY_CFLAGS:-})
# shellcheck disable=SC2206
link_flags=(${REPLAY_LDFLAGS:-})
compile_flags=(-std=gnu11 -O0 -I "$root/include")
one_gib=$((1 << 30))
if ((data_bytes > one_gib)); then
  case $($cc -dumpmachine 2>/dev/null) in
    x86_64*) compile_flags+=(-mcmodel=medium) ;;
    *) echo "   note: no code model is known here for more than 1 GiB of data; the link may fail" ;;
  esac
fi

cd "$dir"
echo "== building $source_name in $dir"
echo "   $(wc -l <"$source_name") lines; data file $data_name: $data_bytes bytes"
[ -f "$data_path" ] || echo "   note: $data_name is missing, the program will stop at once"
object=$program.o
stack_usage=$program.su
trap 'rm -f "$object" "$stack_usage"' EXIT
compile=("$cc" "${compile_flags[@]}" "${extra_flags[@]}" -fstack-usage -c "$source_name"
  -o "$object")
if ((beside_recorder)); then
  link=("$cc" "${compile_flags[@]}" "${extra_flags[@]}" "${link_flags[@]}" -o "$program"
    "$object" "$root/examples/replay_beside_recorder.c" -ldl)
else
  link=("$cc" "${extra_flags[@]}" "${link_flags[@]}" -o "$program" "$object" "$library"
    "-Wl,-rpath,$(dirname "$library")")
fi
started=$(now_ms)
echo "   ${compile[*]}"
"${compile[@]}" || fail "$cc could not compile $source_name"
echo "   ${link[*]}"
"${link[@]}" || fail "$cc could not link $program"
echo "   built $program in $(seconds_since "$started") s"

# The stack: main's frame, as the compiler reports it, and 8 MiB for what runs below main.
frame=$(awk -F'\t' '$1 ~ /:main$/ { print $2; exit }' "$stack_usage" 2>/dev/null || true)
soft=$(ulimit -S -s)
hard=$(ulimit -H -s)
if [ -z "$frame" ]; then
  echo "   the compiler did not report main's frame: running with the hard stack limit ($hard)"
  ulimit -S -s "$hard"
else
  need_kib=$((((frame + (1 << 20) - 1) >> 20) * 1024 + 8192))
  echo "   main's frame: $((frame >> 10)) KiB, so the program needs a stack of $need_kib KiB"
  if [ "$soft" != unlimited ] && ((soft < need_kib)); then
    if [ "$hard" != unlimited ] && ((hard < need_kib)); then
      fail "the stack limit cannot be raised to $need_kib KiB: the hard limit is $hard KiB" \
        "(raise it, e.g. in /etc/security/limits.conf, or run as a user allowed to)"
    fi
    ulimit -S -s "$need_kib"
    echo "   stack limit raised from $soft KiB to $need_kib KiB"
  fi
fi

run=(./"$program" "${program_args[@]}")
if ((beside_recorder)); then
  echo "== replaying beside the recording library $library"
  echo "   (the replay is recorded into replay_output.c and replay_params.bin)"
  echo "   DOLVAN_LIBRARY=$library ${run[*]}"
  export DOLVAN_LIBRARY=$library
else
  echo "== replaying beside $library"
  echo "   ${run[*]}"
fi
started=$(now_ms)
status=0
"${run[@]}" || status=$?
signal_note=
if ((status > 128 && status < 128 + 65)); then
  signal_note=" (SIG$(kill -l $((status - 128))), if a signal ended it)"
fi
echo "== the program ended with status $status$signal_note after $(seconds_since "$started") s"
exit "$status"
