#!/usr/bin/env python3
"""Adds up the test programs' own reports (GoogleTest XML, one a process) after a ctest run.

ctest counts processes, and a process runs a shard of a test program's tests; this counts the
tests themselves, names every failed one, and names the processes that failed without a failed
test to show for it:
- a process that left no report: a crash or a time-out ended it before GoogleTest wrote it (the
  test it was running, from its output, is named when the output shows it);
- a process that failed although every test in its report passed: a fault found after the tests,
  at exit (a leak that LeakSanitizer reports, a crash in a destructor);
- a process that is no GoogleTest program (a corpus replay) and failed.
A test that did not run (a disabled one: status "notrun") counts as skipped, never as passed;
each skipped test is named, as each failed one is. A ctest report that cannot be read fails the
summary: the processes it would name cannot be checked.

    test_summary.py RESULTS_DIR [--ctest-junit FILE] [EXPECTED_REPORTS...]

FILE is ctest's own report (ctest --output-junit): which processes failed, and their output.
EXPECTED_REPORTS are the ctest names of the processes that should have written a report.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

# GoogleTest's progress lines: a test starts, and ends passed, failed or skipped.
RUN_LINE = re.compile(r'^\[ RUN      \] (\S+)', re.M)
END_LINE = re.compile(r'^\[ +(?:OK|FAILED|SKIPPED) +\] ([^\s,]+)', re.M)


def read_report(path):
    """One GoogleTest report: (passed count, failed tests' names, skipped tests' names); ParseError
    when it cannot be read."""
    root = ET.parse(path).getroot()
    passed = 0
    failed = []
    skipped = []
    for case in root.iter('testcase'):
        test = f"{case.get('classname')}.{case.get('name')}"
        if case.find('failure') is not None or case.find('error') is not None:
            failed.append(test)
        elif (case.get('status') == 'notrun' or case.get('run') == 'false' or
              case.get('result') in ('skipped', 'suppressed') or case.find('skipped') is not None):
            skipped.append(test)
        else:
            passed += 1
    return passed, failed, skipped


def read_ctest_report(path):
    """The processes ctest ran: name -> (failed, output)."""
    processes = {}
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        print(f'test.sh: ctest\'s report {path} could not be read ({error})')
        return None
    for case in root.iter('testcase'):
        output = case.findtext('system-out') or ''
        failed = case.get('status') == 'fail' or case.find('failure') is not None
        processes[case.get('name')] = (failed, output)
    return processes


def running_test(output):
    """The test a process was running when it ended: the last one started and not ended."""
    ended = set(END_LINE.findall(output))
    started = RUN_LINE.findall(output)
    for test in reversed(started):
        if test not in ended:
            return test
    return None


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    folder = argv[0]
    rest = argv[1:]
    junit = None
    if len(rest) >= 2 and rest[0] == '--ctest-junit':
        junit = rest[1]
        rest = rest[2:]
    expected = rest
    passed = 0
    failures = []
    skips = []
    lines = []
    reports = {}
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not name.endswith('.xml'):
            continue
        process = name[:-4]
        try:
            p, f, s = read_report(os.path.join(folder, name))
        except ET.ParseError as error:
            lines.append(f'test.sh: {name}: unreadable report ({error})')
            reports[process] = None
            continue
        reports[process] = f
        passed += p
        skips += [f'{test} ({process})' for test in s]
        failures += [f'{test} ({process})' for test in f]
    processes = read_ctest_report(junit) if junit else {}
    bad_processes = 0
    for name in expected:
        if name not in reports:
            bad_processes += 1
            line = f'test.sh: {name} ended without its report (crashed or timed out; see its output above)'
            test = running_test((processes or {}).get(name, (False, ''))[1])
            if test:
                line += f'; it was running {test}'
            lines.append(line)
    for name, (failed, _) in sorted((processes or {}).items()):
        if not failed or name in expected and name not in reports:
            continue
        if name in reports:
            if reports[name] == []:
                bad_processes += 1
                lines.append(f'test.sh: {name} failed although every test in its report passed '
                             '(a fault at exit, such as a leak; see its output above)')
        else:
            bad_processes += 1
            lines.append(f'test.sh: {name} failed (see its output above)')
    for test in skips:
        print(f'test.sh: skipped: {test}')
    for test in failures:
        print(f'test.sh: failed: {test}')
    for line in lines:
        print(line)
    unreadable = sum(1 for r in reports.values() if r is None)
    print(f'tests: {passed} passed, {len(failures)} failed, {len(skips)} skipped' +
          (f'; {bad_processes + unreadable} processes failed besides' if bad_processes + unreadable else ''))
    return 1 if failures or bad_processes or unreadable or processes is None else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
