#!/usr/bin/env python3
"""Writes scripts/paint_path.ld: the functions that show a document and paint a stroke, laid
together at the start of the program's code, in the order this script chooses.

    scripts/make_paint_path.py [bench build folder] [output]

The bench build folder (default build/bench) holds a Release build of bench_memory and
libtfcore.a. The script runs bench_memory's blank 10000 x 10000 case under callgrind (valgrind)
and reads which functions ran
  - while the document was made and shown at fit zoom ("show": from TPaper::NewDocument to the
    report of "shown"), and
  - while one stroke was drawn, merged, shown and followed by the pause ("paint": from "shown" to
    the report after the pause's display step), less those that ran before it.
Only functions of libtfcore.a are kept: the bench's own code is no part of the program.

Why: a page of the program's code becomes resident at its first call, and the system maps the
whole aligned run of pages around it (64 KB here, placed wherever address randomisation puts the
program). Code that only a stroke runs, spread over the program, made the first stroke map
64-300 KB of code that showing the document had not. Laid out here, every stretch of the painting
code lies between functions that showing the document ran already: the paint functions are
taken a few KB at a time between a few KB of show functions, so that any aligned 64 KB run
that holds painting code holds show code too and is resident before the stroke.

The order only places code: each function is compiled as before (-ffunction-sections puts each
in a section of its own, named .text.<symbol>), so no result changes. Names that no longer exist
are skipped by the linker; new functions on these paths lie in .text as before until the list is
made again.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

# The bench's accounts of memory. The pictures' account follows every step's report: callgrind
# writes a dump as each begins, which parts the steps. What the accounts run (and only they) is
# taken out of both lists through the calls each dump records.
STEP = "_ZN2tf12_GLOBAL__N_113PrintPicturesE"
ACCOUNTS = (STEP, "_ZN2tf12_GLOBAL__N_112PrintAccountE", "_ZN2tf12_GLOBAL__N_111PrintGrowthE",
            "_ZN2tf12_GLOBAL__N_111ResidentNowE")
# The steps of the blank 10000 x 10000 case, in order (bench_memory.cpp): "shown", the stroke
# drawn, merged, ended, shown, the pause, the pause's display step.
PAUSED_STEP = 7
# Painting code taken at a time between show code (bytes): well below the 64 KB a fault maps.
PAINT_CHUNK = 4096


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def functions_of(dump):
    """The names of the functions that ran in one callgrind dump (written with
    --compress-strings=no), less those that ran only inside the bench's accounts."""
    calls, ran, caller = {}, set(), None
    with open(dump, errors="replace") as f:
        for line in f:
            if line.startswith("fn="):
                caller = line[3:].rstrip("\n")
                ran.add(caller)
                calls.setdefault(caller, set())
            elif line.startswith("cfn=") and caller is not None:
                callee = line[4:].rstrip("\n")
                calls[caller].add(callee)
    called = set().union(*calls.values()) if calls else set()
    # From the outermost functions, through everything but the accounts.
    reached = set()
    todo = [f for f in ran if f not in called and not f.startswith(ACCOUNTS)]
    while todo:
        f = todo.pop()
        if f in reached:
            continue
        reached.add(f)
        todo.extend(c for c in calls.get(f, ()) if not c.startswith(ACCOUNTS))
    return reached


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "paint_path.ld")
    bench = os.path.join(build, "bench", "bench_memory")
    core = os.path.join(build, "libtfcore.a")

    # The library's functions, and their sizes in the bench.
    ours = set()
    for line in run(["nm", "--defined-only", core]).splitlines():
        p = line.split()
        if len(p) == 3 and p[1] in "tTwW":
            ours.add(p[2])
    where = {}
    for line in run(["nm", "--defined-only", "-S", bench]).splitlines():
        p = line.split()
        if len(p) == 4 and p[2] in "tTwW" and p[3] in ours:
            where[p[3]] = (int(p[0], 16), int(p[1], 16))

    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        for key in ("TF_BENCH_SMAPS", "TF_BENCH_MAPS", "TF_BENCH_LATE_PEN", "TF_BENCH_LATE_POINTS",
                    "TF_BENCH_LATE_ACCOUNT"):
            env.pop(key, None)
        # The child's dumps: the first up to "shown", then one a step.
        steps = [line.split()[2] for line in run(["nm", bench]).splitlines() if line.split()[-1].startswith(STEP)]
        if len(steps) != 1:
            sys.exit("make_paint_path: bench_memory has no single " + STEP)
        valgrind = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                                     "--dump-before=" + steps[0],
                                     "--callgrind-out-file=" + os.path.join(folder, "cg.%p"), bench,
                                     "--benchmark_filter=BM_Blank10000/"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                                    start_new_session=True)

        def read_dumps():
            found = {}
            for name in os.listdir(folder):
                m = re.match(r"cg\.(\d+)\.(\d+)$", name)
                if m:
                    found.setdefault(m.group(1), {})[int(m.group(2))] = os.path.join(folder, name)
            return max(found.values(), key=len) if found else {}

        # Enough once the dump after the pause's step has begun (the one before is whole).
        while True:
            child = read_dumps()
            if PAUSED_STEP + 1 in child or valgrind.poll() is not None:
                break
            time.sleep(2)
        if valgrind.poll() is None:
            os.killpg(valgrind.pid, signal.SIGKILL)
        valgrind.wait()
        if any(k not in child for k in range(1, PAUSED_STEP + 1)):
            sys.exit("make_paint_path: bench_memory under callgrind did not reach the pause after the stroke")
        show = functions_of(child[1])
        paint = set()
        for k in range(2, PAUSED_STEP + 1):
            paint |= functions_of(child[k])
        paint -= show

    # Only functions in sections of their own (.text.<name>): not the static initialisers, which
    # the linker lays among the start-up code.
    def placed(f):
        return f in where and not f.startswith("_GLOBAL__sub_I_")
    # By name: a class's functions stay together, and the order does not hang on the last layout.
    show_list = sorted(f for f in show if placed(f))
    paint_list = sorted(f for f in paint if placed(f))
    show_bytes = sum(where[f][1] for f in show_list)
    paint_bytes = sum(where[f][1] for f in paint_list)

    # The painting functions in chunks of about PAINT_CHUNK bytes; the showing ones in as many
    # parts and one more, of about equal bytes: a part, a chunk, a part, ..., a chunk, a part. So
    # the first and the last code laid out is show code, and show code lies between any two
    # chunks of painting code.
    chunks, chunk, taken = [], [], 0
    for f in paint_list:
        chunk.append(f)
        taken += where[f][1]
        if taken >= PAINT_CHUNK:
            chunks.append(chunk)
            chunk, taken = [], 0
    if chunk:
        chunks.append(chunk)
    parts, part, taken = [], [], 0
    for f in show_list:
        part.append(f)
        taken += where[f][1]
        if taken >= show_bytes * (len(parts) + 1) / (len(chunks) + 1) and len(parts) < len(chunks):
            parts.append(part)
            part = []
    parts.append(part)
    if len(parts) != len(chunks) + 1 or not all(parts):
        sys.exit("make_paint_path: too little show code to lie between the painting code")
    order = list(parts[0])
    for chunk, part in zip(chunks, parts[1:]):
        order += chunk + part

    with open(out, "w") as f:
        f.write("/* The functions that show a document and paint a stroke, laid together at the start of the\n"
                "   program's code so that a stroke maps no code pages that showing the document had not\n"
                "   (made by scripts/make_paint_path.py; read it before editing). %d functions of showing\n"
                "   (%d bytes), %d of painting (%d bytes), the painting ones in chunks of about %d bytes. */\n"
                % (len(show_list), show_bytes, len(paint_list), paint_bytes, PAINT_CHUNK))
        f.write("SECTIONS\n{\n  .text.paint :\n  {\n    PROVIDE_HIDDEN(tf_paint_path_start = .);\n")
        for name in order:
            f.write("    *(.text.%s)\n" % name)
        f.write("    PROVIDE_HIDDEN(tf_paint_path_end = .);\n  }\n}\nINSERT BEFORE .text;\n")
    print("%s: %d show functions (%d bytes), %d paint functions (%d bytes)"
          % (out, len(show_list), show_bytes, len(paint_list), paint_bytes))


if __name__ == "__main__":
    main()
