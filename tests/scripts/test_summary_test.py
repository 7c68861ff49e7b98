#!/usr/bin/env python3
"""scripts/test_summary.py over small reports: what counts as passed, failed and skipped, and the
processes that fail without a failed test."""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

# No bytecode cache beside the scripts when run by hand.
sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    'test_summary', os.path.join(HERE, '..', '..', 'scripts', 'test_summary.py'))
summary = importlib.util.module_from_spec(spec)
spec.loader.exec_module(summary)


def gtest_report(*cases):
    """A GoogleTest report of the given <testcase> elements."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="%d" name="AllTests">\n'
            '<testsuite name="S" tests="%d">\n%s\n</testsuite>\n</testsuites>\n'
            % (len(cases), len(cases), '\n'.join(cases)))


PASSED = '<testcase name="A" status="run" result="completed" time="0" classname="S" />'
FAILED = ('<testcase name="B" status="run" result="completed" time="0" classname="S">'
          '<failure message="x" type=""/></testcase>')
DISABLED = '<testcase name="DISABLED_C" status="notrun" result="suppressed" time="0" classname="S" />'
SKIPPED = ('<testcase name="D" status="run" result="skipped" time="0" classname="S">'
           '<skipped message="no scanner"/></testcase>')


def ctest_report(*processes):
    """ctest's JUnit report: (name, failed, output) a process."""
    cases = []
    for name, failed, output in processes:
        cases.append('<testcase name="%s" classname="%s" time="1" status="%s">%s<system-out>%s</system-out>'
                     '</testcase>' % (name, name, 'fail' if failed else 'run',
                                      '<failure message=""/>' if failed else '', output))
    return '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="t">\n%s\n</testsuite>\n' % '\n'.join(cases)


class SummaryTest(unittest.TestCase):
    def run_summary(self, reports, expected, processes=None):
        with tempfile.TemporaryDirectory() as folder:
            results = os.path.join(folder, 'test-results')
            os.mkdir(results)
            for name, text in reports.items():
                with open(os.path.join(results, name + '.xml'), 'w') as f:
                    f.write(text)
            args = [results]
            if processes is not None:
                junit = os.path.join(folder, 'ctest.xml')
                with open(junit, 'w') as f:
                    f.write(ctest_report(*processes))
                args += ['--ctest-junit', junit]
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = summary.main(args + expected)
            return status, out.getvalue()

    def test_a_test_that_did_not_run_is_skipped_never_passed(self):
        status, out = self.run_summary({'tests_a.shard0': gtest_report(PASSED, DISABLED, SKIPPED)},
                                       ['tests_a.shard0'], [('tests_a.shard0', False, '')])
        self.assertEqual(status, 0, out)
        self.assertIn('tests: 1 passed, 0 failed, 2 skipped', out)

    def test_skipped_tests_are_named_in_the_last_lines(self):
        status, out = self.run_summary(
            {'tests_a.shard0': gtest_report(PASSED, DISABLED), 'tests_b.shard1': gtest_report(SKIPPED, FAILED)},
            ['tests_a.shard0', 'tests_b.shard1'], [('tests_a.shard0', False, ''), ('tests_b.shard1', True, '')])
        self.assertEqual(status, 1, out)
        last = out.splitlines()
        self.assertEqual(last[-4:], ['test.sh: skipped: S.DISABLED_C (tests_a.shard0)',
                                     'test.sh: skipped: S.D (tests_b.shard1)',
                                     'test.sh: failed: S.B (tests_b.shard1)',
                                     'tests: 1 passed, 1 failed, 2 skipped'])
        # Nothing skipped: no such line.
        status, out = self.run_summary({'tests_a.shard0': gtest_report(PASSED)}, ['tests_a.shard0'],
                                       [('tests_a.shard0', False, '')])
        self.assertEqual(status, 0, out)
        self.assertNotIn('skipped:', out)

    def test_failed_tests_are_named(self):
        status, out = self.run_summary({'tests_a.shard0': gtest_report(PASSED, FAILED)}, ['tests_a.shard0'],
                                       [('tests_a.shard0', True, '')])
        self.assertEqual(status, 1)
        self.assertIn('test.sh: failed: S.B (tests_a.shard0)', out)
        self.assertIn('tests: 1 passed, 1 failed, 0 skipped', out)
        self.assertNotIn('every test in its report passed', out)

    def test_a_process_that_failed_after_its_tests_passed_is_named(self):
        status, out = self.run_summary(
            {'tests_a.shard0': gtest_report(PASSED), 'tests_a.shard1': gtest_report(PASSED)},
            ['tests_a.shard0', 'tests_a.shard1'],
            [('tests_a.shard0', False, ''), ('tests_a.shard1', True, 'ERROR: LeakSanitizer: detected memory leaks')])
        self.assertEqual(status, 1, out)
        self.assertIn('test.sh: tests_a.shard1 failed although every test in its report passed', out)
        self.assertNotIn('tests_a.shard0 failed', out)
        self.assertIn('tests: 2 passed, 0 failed, 0 skipped; 1 processes failed besides', out)

    def test_a_process_without_its_report_names_the_test_it_was_running(self):
        output = ('[ RUN      ] S.A\n[       OK ] S.A (1 ms)\n[ RUN      ] P/T.B/0\n'
                  '[  FAILED  ] P/T.B/0, where GetParam() = 4 (0 ms)\n[ RUN      ] S.Hangs\n'
                  'AddressSanitizer:DEADLYSIGNAL\n')
        status, out = self.run_summary({}, ['tests_a.shard0'], [('tests_a.shard0', True, output)])
        self.assertEqual(status, 1)
        self.assertIn('tests_a.shard0 ended without its report', out)
        self.assertIn('it was running S.Hangs', out)
        # One crashed process counts once, though ctest's report names it failed as well.
        self.assertNotIn('tests_a.shard0 failed', out)
        self.assertIn('tests: 0 passed, 0 failed, 0 skipped; 1 processes failed besides', out)
        status, out = self.run_summary({'tests_a.shard0': gtest_report(PASSED)}, ['tests_a.shard0', 'tests_a.shard1'],
                                       [('tests_a.shard0', False, ''), ('tests_a.shard1', True, output)])
        self.assertEqual(status, 1, out)
        self.assertIn('tests: 1 passed, 0 failed, 0 skipped; 1 processes failed besides', out)
        # A process that crashed after its last test ended names none (a parameterised test's end
        # line carries its parameter after a comma).
        status, out = self.run_summary({}, ['tests_a.shard0'], [('tests_a.shard0', True, output.split('[ RUN      ] S.Hangs')[0])])
        self.assertEqual(status, 1)
        self.assertIn('tests_a.shard0 ended without its report', out)
        self.assertNotIn('it was running', out)
        # Without ctest's report the process is still named.
        status, out = self.run_summary({}, ['tests_a.shard0'])
        self.assertEqual(status, 1)
        self.assertIn('tests_a.shard0 ended without its report', out)

    def test_a_failed_process_of_no_test_program_is_named(self):
        status, out = self.run_summary({}, [], [('fuzz_replay.fuzz_load_bmp', True, ''),
                                                ('fuzz_replay.fuzz_other', False, '')])
        self.assertEqual(status, 1)
        self.assertIn('test.sh: fuzz_replay.fuzz_load_bmp failed', out)
        self.assertNotIn('fuzz_other', out)

    def test_an_unreadable_or_missing_ctest_report_fails(self):
        # Every test program's report passed, but ctest's own report (which names the processes
        # that failed, such as a corpus replay) cannot be read: the summary cannot say all passed.
        reports = {'tests_a.shard0': gtest_report(PASSED)}
        for broken in ('<testsuite name="t"><testcase', ''):
            with tempfile.TemporaryDirectory() as folder:
                results = os.path.join(folder, 'test-results')
                os.mkdir(results)
                with open(os.path.join(results, 'tests_a.shard0.xml'), 'w') as f:
                    f.write(reports['tests_a.shard0'])
                junit = os.path.join(folder, 'ctest.xml')
                with open(junit, 'w') as f:
                    f.write(broken)
                for path in (junit, os.path.join(folder, 'missing.xml')):
                    out = io.StringIO()
                    with contextlib.redirect_stdout(out):
                        status = summary.main([results, '--ctest-junit', path, 'tests_a.shard0'])
                    self.assertEqual(status, 1, out.getvalue())
                    self.assertIn("ctest's report", out.getvalue())
                    self.assertIn('could not be read', out.getvalue())
        # The same reports with a readable ctest report pass.
        status, out = self.run_summary(reports, ['tests_a.shard0'], [('tests_a.shard0', False, '')])
        self.assertEqual(status, 0, out)

    def test_an_unreadable_report_fails(self):
        status, out = self.run_summary({'tests_a.shard0': '<testsuites><testsuite'}, ['tests_a.shard0'],
                                       [('tests_a.shard0', False, '')])
        self.assertEqual(status, 1)
        self.assertIn('unreadable report', out)


if __name__ == '__main__':
    unittest.main()
