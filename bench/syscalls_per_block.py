#!/usr/bin/env python3
"""System calls per recorded block, on each of the two output files.

Runs one benchmark of dolvan_bench under strace (Debian's `strace`) and counts the write and fstat
calls made on the source file (*.c) and on the data file (*.bin), divided by the number of blocks
(every block reads the end of the source file once, so its fstat calls count the blocks).

    python3 bench/syscalls_per_block.py build-bench/bench/dolvan_bench 'BM_GraphAddNode$'
"""
import collections
import re
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, benchmark = sys.argv[1], sys.argv[2]
    with tempfile.NamedTemporaryFile(suffix='.strace') as log:
        subprocess.run(['strace', '-f', '-o', log.name, '-e',
                        'trace=openat,close,write,fstat,newfstatat', binary,
                        '--benchmark_filter=' + benchmark, '--benchmark_min_time=0.05'],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        lines = open(log.name).read().splitlines()

    kinds = {}  # open descriptor -> 'text' or 'data'
    calls = collections.Counter()
    sizes = collections.Counter()
    for line in lines:
        opened = re.search(r'openat\(AT_FDCWD, "([^"]+)".*\) = (\d+)', line)
        if opened:
            name = opened.group(1)
            kind = 'text' if name.endswith('.c') else 'data' if name.endswith('.bin') else None
            kinds[int(opened.group(2))] = kind
            continue
        closed = re.search(r'close\((\d+)\)', line)
        if closed:
            kinds.pop(int(closed.group(1)), None)
            continue
        call = re.search(r'\b(write|newfstatat|fstat)\((\d+),.*= (-?\d+)', line)
        if call and kinds.get(int(call.group(2))):
            kind = kinds[int(call.group(2))]
            name = 'write' if call.group(1) == 'write' else 'fstat'
            calls[(kind, name)] += 1
            if name == 'write':
                sizes[(kind, int(call.group(3)))] += 1

    blocks = calls[('text', 'fstat')]
    if blocks == 0:
        sys.exit('no block was recorded')
    print(f'{benchmark}: {blocks} blocks')
    for (kind, name), count in sorted(calls.items()):
        print(f'  {kind:5} {name:6} {count / blocks:5.2f} per block')
    common = sorted(sizes.items(), key=lambda item: -item[1])[:4]
    print('  most frequent writes:', ', '.join(f'{k} {n} B x{c}' for (k, n), c in common))


if __name__ == '__main__':
    main()
