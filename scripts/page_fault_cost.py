#!/usr/bin/env python3
"""What a first touch of a fresh memory page costs on this machine, in microseconds.

Maps fresh anonymous pages (small pages, no huge pages), writes one byte into each and times
it; then writes them again, already present, and takes that loop's own cost off; then gives
them back (MADV_DONTNEED, as the tiled stores give back a tile) and times the touch that brings
them back. The faults are counted by the kernel (getrusage), not assumed. Usually a fault costs
a fraction of a microsecond; in some virtual machines it costs tens, and the tests that make and
drop fresh stores in loops take many times their usual time there (scripts/test_shards.py packs
the test processes with that in mind: cmake/test_times.txt keeps each test's faults).

    page_fault_cost.py [--pages N] [--rounds R]
        prints "page fault: X.XX us (fresh), Y.YY us (given back and touched again); N pages"
"""
import argparse
import mmap
import resource
import sys
import time

PAGE = mmap.PAGESIZE


def faults():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_minflt + usage.ru_majflt


def touch(m, size):
    """Seconds to write one byte into each page of m, and the faults that took."""
    before_faults = faults()
    start = time.perf_counter()
    for offset in range(0, size, PAGE):
        m[offset] = 1
    return time.perf_counter() - start, faults() - before_faults


def probe(pages):
    """(us a fresh fault, us a fault after MADV_DONTNEED) over pages pages."""
    size = pages * PAGE
    m = mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
    try:
        if hasattr(mmap, 'MADV_NOHUGEPAGE'):
            m.madvise(mmap.MADV_NOHUGEPAGE)
        fresh, fresh_faults = touch(m, size)
        present, _ = touch(m, size)
        again = None
        if hasattr(mmap, 'MADV_DONTNEED'):
            m.madvise(mmap.MADV_DONTNEED)
            again, again_faults = touch(m, size)
            again = max(again - present, 0.0) / max(again_faults, 1) * 1e6
        return max(fresh - present, 0.0) / max(fresh_faults, 1) * 1e6, again, fresh_faults
    finally:
        m.close()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--pages', type=int, default=16384)
    parser.add_argument('--rounds', type=int, default=5)
    args = parser.parse_args(argv)
    # The best of a few rounds: a fault's own cost, not a busy neighbour's.
    results = [probe(args.pages) for _ in range(args.rounds)]
    fresh = min(r[0] for r in results)
    again = [r[1] for r in results if r[1] is not None]
    faulted = results[0][2]
    text = f'page fault: {fresh:.2f} us (fresh)'
    if again:
        text += f', {min(again):.2f} us (given back and touched again)'
    print(f'{text}; {faulted} faults over {args.pages} pages')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
