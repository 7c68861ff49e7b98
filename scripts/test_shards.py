#!/usr/bin/env python3
"""The test processes of a test program, packed by measured time, and the check that every test
runs in exactly one of them.

A test program's tests are run by several processes (ctest entries), each with a GoogleTest
filter. The processes are packed from the time each test took when last measured and the memory
pages it first touched (the kept table cmake/test_times.txt), so that no process runs much longer
than a budget of seconds even where a page is dear: a test counts as its measured seconds plus
DEAR_FAULT_US for each of its page faults (less what a fault cost where it was measured, as
scripts/page_fault_cost.py found it; the table's header keeps that figure). On most machines a
fresh page costs a fraction of a microsecond; in some virtual machines it costs tens, and a test
that makes and drops fresh stores, or starts programs, takes many times its time there. A light
suite goes whole into a process (its filter names the suite, so a test added to it later runs
with it), a heavy suite is split into its tests, and a test heavier than the budget has a process
of its own. A test the table does not know (a new one) counts as long as the known tests of its
suite on average (those of its program when its suite is new too). The last, lightest process
of a program runs everything the others do not name ("*-..."), so a test no table or source scan
knows about still runs, once.

    test_shards.py plan --program NAME --times FILE --seconds S [--alone TEST...] --out FILE SOURCES...
        writes the processes of one program: a line "name<TAB>weight<TAB>filter" each.
    test_shards.py measure RESULTS_DIR [--times FILE] [--fault-us US] [--keep-seconds]
        the table from a run's GoogleTest reports (test.sh writes them into
        build/test/test-results; each test's report carries its page faults, counted by
        tests/support/PageFaults.cpp), on standard output; the programs a run left no report for
        keep the lines FILE had for them. --fault-us: what a page fault cost where the run was
        made (written into the header). --keep-seconds: the seconds of FILE are kept where it has
        them and only the faults are taken from the run (a run on a busy machine: its faults are
        the work's own, its seconds are not); a test the run left no report for keeps its line.
    test_shards.py check PLANS_DIR BINARY_DIR
        lists every program's tests (--gtest_list_tests) and fails unless each one is matched by
        exactly one of its processes' filters.

Re-measuring after tests were added or changed: scripts/measure_test_times.sh.
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

# The test macros, with the suite and the test they name (a declaration may wrap after "(").
TEST_MACRO = re.compile(r'^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\(\s*(\w+)\s*,\s*(\w+)\s*\)', re.M)
# A suite heavier than this share of the budget is split into its tests.
SPLIT_SHARE = 0.5
# A test of a program the table has no time for at all.
UNKNOWN_SECONDS = 1.0
# What a first touch of a fresh memory page costs where pages are dear (microseconds): the
# processes are packed to hold their limit there too.
DEAR_FAULT_US = 40.0
# The header line that keeps what a page fault cost where the table was measured.
FAULT_COST_HEADER = '# page fault where measured (us):'


def read_table(path):
    """({program: {test: seconds}}, {program: {test: page faults}}, microseconds a page fault
    cost where the table was measured (0 when the table does not say)) from the kept table:
    "program test seconds [faults]" lines."""
    times = collections.defaultdict(dict)
    faults = collections.defaultdict(dict)
    fault_us = 0.0
    if not path or not os.path.exists(path):
        return times, faults, fault_us
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if line.startswith(FAULT_COST_HEADER):
                fault_us = float(line[len(FAULT_COST_HEADER):])
                continue
            if not line or line.startswith('#'):
                continue
            fields = line.split()
            program, test, seconds = fields[:3]
            times[program][test] = float(seconds)
            if len(fields) > 3:
                faults[program][test] = int(fields[3])
    return times, faults, fault_us


def read_times(path):
    """{program: {full test name: seconds}} from the kept table."""
    return read_table(path)[0]


def estimate(times, faults, fault_us, dear_us=DEAR_FAULT_US):
    """{program: {test: seconds}}: what each test would take where a page fault costs dear_us,
    from its seconds and faults measured where one cost fault_us."""
    extra = max(dear_us - fault_us, 0.0) * 1e-6
    return {program: {test: t + faults.get(program, {}).get(test, 0) * extra for test, t in tests.items()}
            for program, tests in times.items()}


def base_suite(group):
    """The suite written in the source of a gtest group name: "Inst/Suite" (value-parameterised)
    -> Suite, "Suite/0" (typed) -> Suite, "Inst/Suite/0" -> Suite."""
    parts = group.split('/')
    if len(parts) > 1 and parts[-1].isdigit():
        return parts[-2]
    return parts[-1]


def base_test(name):
    """The test written in the source: "Name/param" -> Name."""
    return name.split('/')[0]


def scan_sources(sources):
    """[(macro, suite, test)] written in the sources."""
    found = []
    for source in sources:
        with open(source, encoding='utf-8', errors='replace') as f:
            text = f.read()
        found.extend(m.groups() for m in TEST_MACRO.finditer(text))
    return found


def source_pattern(macro, suite, test=None):
    """A filter pattern for a suite (or one of its tests) known only from the source."""
    name = test if test else '*'
    if macro in ('TEST', 'TEST_F'):
        return f'{suite}.{name}'
    if macro == 'TEST_P':
        return f'*/{suite}.{name}/*' if test else f'*/{suite}.*'
    if macro == 'TYPED_TEST':
        return f'{suite}/*.{name}'
    return f'*/{suite}/*.{name}'


def plan(program, times, seconds, sources, alone):
    """[(name, weight, filter)]: the processes of one program."""
    known = times.get(program, {})
    split_at = seconds * SPLIT_SHARE
    # Groups as GoogleTest names them ("Suite", "Inst/Suite", "Suite/0"), with their measured tests.
    groups = collections.defaultdict(dict)
    for test, t in known.items():
        if test in alone:
            continue
        group, _, name = test.partition('.')
        groups[group][name] = t
    program_mean = sum(known.values()) / len(known) if known else UNKNOWN_SECONDS
    suite_times = collections.defaultdict(list)
    for group, tests in groups.items():
        suite_times[base_suite(group)].extend(tests.values())
    known_tests = {(base_suite(g), base_test(n)) for g, tests in groups.items() for n in tests}
    # Items to pack: (weight, [patterns], label).
    items = []
    new_in_suite = collections.defaultdict(list)
    for macro, suite, test in scan_sources(sources):
        if (suite, test) in known_tests or f'{suite}.{test}' in alone:
            continue
        new_in_suite[suite].append((macro, test))
    for group, tests in sorted(groups.items()):
        suite = base_suite(group)
        weight = sum(tests.values())
        if weight <= split_at:
            items.append((weight, [f'{group}.*'], group))
        else:
            items.extend((t, [f'{group}.{name}'], f'{group}.{name}') for name, t in sorted(tests.items()))
    for suite, tests in sorted(new_in_suite.items()):
        measured = suite_times.get(suite)
        each = sum(measured) / len(measured) if measured else program_mean
        if measured:
            # A suite with measured tests. Kept whole, its pattern takes the new tests along (or,
            # for another instantiation, the last process does); split, its new tests are named
            # one by one.
            if any(base_suite(g) == suite and sum(groups[g].values()) <= split_at for g in groups):
                continue
            for macro, test in tests:
                items.append((each, [source_pattern(macro, suite, test)], f'{suite}.{test}'))
        else:
            macros = sorted({m for m, _ in tests})
            items.append((each * len(tests), [source_pattern(m, suite) for m in macros], suite))
    # First fit, heaviest first.
    items.sort(key=lambda item: (-item[0], item[2]))
    bins = []  # [weight, [patterns]]
    for weight, patterns, _ in items:
        for b in bins:
            if b[0] + weight <= seconds:
                b[0] += weight
                b[1].extend(patterns)
                break
        else:
            bins.append([weight, list(patterns)])
    processes = []
    if not bins:
        bins.append([0.0, []])
    # The lightest process runs whatever the others do not name.
    bins.sort(key=lambda b: -b[0])
    rest = bins.pop()
    named = []
    # A test run alone is left out of a suite's process too.
    leave_out = '-' + ':'.join(alone) if alone else ''
    for i, (weight, patterns) in enumerate(bins):
        processes.append((f'{program}.part{i}', weight, '--gtest_filter=' + ':'.join(patterns) + leave_out))
        named.extend(patterns)
    named.extend(alone)
    rest_filter = '--gtest_filter=*' + ('-' + ':'.join(named) if named else '')
    processes.append((f'{program}.part{len(bins)}', rest[0], rest_filter))
    for test in alone:
        processes.append((f'{program}.{test}', known.get(test, program_mean), f'--gtest_filter={test}'))
    return processes


def write_plan(path, processes):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    text = ''.join(f'{name}\t{weight:.1f}\t{filt}\n' for name, weight, filt in processes)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def case_faults(case):
    """The page faults a report gives a test (a property of its testcase), or None."""
    for prop in case.iter('property'):
        if prop.get('name') == 'page_faults':
            return int(prop.get('value'))
    value = case.get('page_faults')
    return int(value) if value is not None else None


def measure(results_dir, old_path, fault_us=None, keep_seconds=False):
    """The table's lines from a run's reports."""
    measured = collections.defaultdict(dict)
    measured_faults = collections.defaultdict(dict)
    for path in sorted(glob.glob(os.path.join(results_dir, '*.xml'))):
        program = os.path.basename(path).split('.')[0]
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as error:
            print(f'test_shards.py: {path} could not be read ({error}); its tests keep no time',
                  file=sys.stderr)
            continue
        for case in root.iter('testcase'):
            if case.get('status') == 'notrun' or case.get('run') == 'false':
                continue
            test = f"{case.get('classname')}.{case.get('name')}"
            measured[program][test] = measured[program].get(test, 0.0) + float(case.get('time') or 0)
            faults = case_faults(case)
            if faults is not None:
                measured_faults[program][test] = measured_faults[program].get(test, 0) + faults
    old, old_faults, old_fault_us = read_table(old_path)
    if keep_seconds:
        # The old seconds stand where the table has them, and so does what a fault cost then; a
        # test the run left no report for (its process ended early) keeps its old line.
        for program, tests in measured.items():
            for test in tests:
                if test in old.get(program, {}):
                    tests[test] = old[program][test]
            for test, seconds in old.get(program, {}).items():
                if test not in tests:
                    tests[test] = seconds
                    if test in old_faults.get(program, {}):
                        measured_faults[program][test] = old_faults[program][test]
        fault_us = old_fault_us
    lines = ['# Seconds each test took in the sanitizer build on two processors and the memory pages it',
             '# first touched (program, test, seconds, page faults): the test processes are packed from',
             '# these (scripts/test_shards.py). Made by scripts/measure_test_times.sh; a test not listed',
             '# counts as its suite\'s average.']
    if fault_us:
        lines.append(f'{FAULT_COST_HEADER} {fault_us:.2f}')
    for program in sorted(set(measured) | set(old)):
        if program in measured:
            tests, faults = measured[program], measured_faults[program]
        else:
            tests, faults = old[program], old_faults.get(program, {})
            print(f'test_shards.py: no report of {program}: its old times are kept', file=sys.stderr)
        for test in sorted(tests):
            line = f'{program} {test} {tests[test]:.3f}'
            if test in faults:
                line += f' {faults[test]}'
            lines.append(line)
    return '\n'.join(lines) + '\n'


def gtest_regex(pattern):
    return re.compile(''.join('.*' if c == '*' else '.' if c == '?' else re.escape(c) for c in pattern) + r'\Z')


def filter_matcher(filt):
    """A test name -> bool for a --gtest_filter value, as GoogleTest reads it."""
    positive, _, negative = filt.partition('-')
    pos = [gtest_regex(p) for p in (positive or '*').split(':') if p]
    neg = [gtest_regex(p) for p in negative.split(':') if p]
    return lambda name: any(r.match(name) for r in pos) and not any(r.match(name) for r in neg)


def list_tests(binary):
    """The full names a test program lists."""
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
    out = subprocess.run([binary, '--gtest_list_tests'], capture_output=True, text=True, env=env,
                         check=True).stdout
    names = []
    group = None
    for line in out.splitlines():
        if not line.strip():
            continue
        text = line.split('  #')[0].rstrip()
        if not line.startswith(' '):
            group = text.rstrip('.')
        elif group is not None:
            names.append(f'{group}.{text.strip()}')
    return names


def check(plans_dir, binary_dir):
    status = 0
    plans = sorted(glob.glob(os.path.join(plans_dir, '*.txt')))
    if not plans:
        print(f'test_shards.py: no process plans in {plans_dir}')
        return 1
    for path in plans:
        program = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding='utf-8') as f:
            processes = [line.rstrip('\n').split('\t') for line in f if line.strip()]
        matchers = [(name, filter_matcher(filt[len('--gtest_filter='):])) for name, _, filt in processes]
        try:
            names = list_tests(os.path.join(binary_dir, program))
        except (OSError, subprocess.CalledProcessError) as error:
            print(f'{program}: its tests could not be listed ({error})')
            status = 1
            continue
        for name in names:
            runs = [process for process, match in matchers if match(name)]
            if len(runs) != 1:
                print(f'{program}: {name} runs in {len(runs)} processes {runs}')
                status = 1
        print(f'{program}: {len(names)} tests in {len(processes)} processes')
    return status


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest='command', required=True)
    p = sub.add_parser('plan')
    p.add_argument('--program', required=True)
    p.add_argument('--times')
    p.add_argument('--seconds', type=float, required=True)
    p.add_argument('--alone', nargs='*', default=[])
    p.add_argument('--out', required=True)
    p.add_argument('sources', nargs='*')
    m = sub.add_parser('measure')
    m.add_argument('results')
    m.add_argument('--times')
    m.add_argument('--fault-us', type=float)
    m.add_argument('--keep-seconds', action='store_true')
    c = sub.add_parser('check')
    c.add_argument('plans')
    c.add_argument('binaries')
    args = parser.parse_args(argv)
    if args.command == 'plan':
        times, faults, fault_us = read_table(args.times)
        write_plan(args.out, plan(args.program, estimate(times, faults, fault_us), args.seconds, args.sources,
                                  [t for t in args.alone if t]))
        return 0
    if args.command == 'measure':
        sys.stdout.write(measure(args.results, args.times, args.fault_us, args.keep_seconds))
        return 0
    return check(args.plans, args.binaries)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
