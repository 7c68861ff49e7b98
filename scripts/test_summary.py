#!/usr/bin/env python3
"""Adds up the test programs' own reports (GoogleTest XML, one a process) after a ctest run.

ctest counts processes, and a process runs a shard of a test program's tests; this counts the
tests themselves, names every failed one, and names the processes that left no report (a crash
or a time-out ends a process before GoogleTest writes it: ctest's output above shows the test
that was running).

    test_summary.py RESULTS_DIR [EXPECTED_REPORTS]
"""
import os
import sys
import xml.etree.ElementTree as ET


def main():
    folder = sys.argv[1]
    expected = sys.argv[2:]  # ctest names of the processes that should have written a report
    passed = failed = skipped = 0
    failures = []
    seen = set()
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not name.endswith(".xml"):
            continue
        seen.add(name[:-4])
        try:
            root = ET.parse(os.path.join(folder, name)).getroot()
        except ET.ParseError as error:
            failures.append(f"{name}: unreadable report ({error})")
            continue
        for case in root.iter("testcase"):
            if case.get("run", "true") == "false" and case.get("result") != "skipped":
                continue
            test = f"{case.get('classname')}.{case.get('name')}"
            if case.find("failure") is not None or case.find("error") is not None:
                failed += 1
                failures.append(f"{test} ({name[:-4]})")
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                skipped += 1
            else:
                passed += 1
    missing = [name for name in expected if name not in seen]
    for test in failures:
        print(f"test.sh: failed: {test}")
    for name in missing:
        print(f"test.sh: {name} ended without its report (crashed or timed out; see its output above)")
    print(f"tests: {passed} passed, {failed + len(missing)} failed, {skipped} skipped")
    return 1 if failed or missing or failures else 0


if __name__ == "__main__":
    sys.exit(main())
