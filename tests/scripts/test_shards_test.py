#!/usr/bin/env python3
"""scripts/test_shards.py over small tables and sources: processes packed by time, heavy tests
alone, tests the table does not know still run, and every test in exactly one process."""
import importlib.util
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    'test_shards', os.path.join(HERE, '..', '..', 'scripts', 'test_shards.py'))
shards = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shards)

SOURCE = '''
TEST(Light, A) {}
TEST(Light, B) {}
TEST_F(Heavy, Slow) {}
TEST_F(Heavy, Slower) {}
TEST_F(Heavy, Quick) {}
TEST_P(Sweep, Seeds) {}
INSTANTIATE_TEST_SUITE_P(Canvases, Sweep, ::testing::Values(1, 2));
TEST(Fresh, One) {}
TEST(Fresh,
     Two) {}
TEST_P(FreshSweep, Seeds) {}
TEST(Light, Added) {}
TEST_F(Heavy, Added) {}
'''

TIMES = {'tests_x': {
    'Light.A': 1.0, 'Light.B': 2.0,
    'Heavy.Slow': 25.0, 'Heavy.Slower': 40.0, 'Heavy.Quick': 0.5,
    'Canvases/Sweep.Seeds/0': 12.0, 'Canvases/Sweep.Seeds/1': 12.0,
}}

# What the program lists once built: the table's tests and the sources' new ones.
LISTED = ['Light.A', 'Light.B', 'Light.Added', 'Heavy.Slow', 'Heavy.Slower', 'Heavy.Quick', 'Heavy.Added',
          'Canvases/Sweep.Seeds/0', 'Canvases/Sweep.Seeds/1', 'Canvases/Sweep.Seeds/2',
          'Fresh.One', 'Fresh.Two', 'Inst/FreshSweep.Seeds/0', 'Macro.MadeByAMacro']


class Plan(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.source = os.path.join(self.dir.name, 'XTest.cpp')
        with open(self.source, 'w', encoding='utf-8') as f:
            f.write(SOURCE)

    def tearDown(self):
        self.dir.cleanup()

    def processes(self, seconds=30.0, alone=()):
        return shards.plan('tests_x', TIMES, seconds, [self.source], list(alone))

    def runs(self, processes, name):
        return [p for p, _, f in processes if shards.filter_matcher(f[len('--gtest_filter='):])(name)]

    def test_every_listed_test_runs_in_exactly_one_process(self):
        for seconds in (5.0, 30.0, 1000.0):
            processes = self.processes(seconds)
            for name in LISTED:
                self.assertEqual(len(self.runs(processes, name)), 1, (seconds, name, processes))

    def test_a_test_heavier_than_the_budget_has_a_process_of_its_own(self):
        processes = self.processes(30.0)
        slower = self.runs(processes, 'Heavy.Slower')[0]
        for name in LISTED:
            if name != 'Heavy.Slower':
                self.assertNotEqual(self.runs(processes, name), [slower], name)
        # No process but that one is planned above the budget.
        for name, weight, _ in processes:
            if name != slower:
                self.assertLessEqual(weight, 30.0, name)

    def test_a_light_suite_stays_whole_and_takes_its_new_tests_along(self):
        processes = self.processes(30.0)
        self.assertEqual(self.runs(processes, 'Light.Added'), self.runs(processes, 'Light.A'))

    def test_new_tests_count_as_their_suites_average(self):
        # Two new parameterised tests in a sweep of 12 s tests, with a budget of 20 s: apart.
        times = {'tests_x': {'Canvases/Sweep.Seeds/0': 12.0}}
        with open(self.source, 'w', encoding='utf-8') as f:
            f.write('TEST_P(Sweep, Seeds) {}\nTEST_P(Sweep, More) {}\nTEST_P(Sweep, Most) {}\n')
        processes = shards.plan('tests_x', times, 20.0, [self.source], [])
        self.assertEqual(len(processes), 3, processes)
        self.assertNotEqual(self.runs(processes, 'Canvases/Sweep.More/0'),
                            self.runs(processes, 'Canvases/Sweep.Most/0'))

    def test_a_test_run_alone_is_in_no_other_process(self):
        processes = self.processes(30.0, alone=['Light.B'])
        self.assertEqual(self.runs(processes, 'Light.B'), ['tests_x.Light.B'])

    def test_without_a_table_one_process_runs_everything(self):
        processes = shards.plan('tests_x', {}, 30.0, [self.source], [])
        for name in LISTED:
            self.assertEqual(len(self.runs(processes, name)), 1, name)


class Filters(unittest.TestCase):
    def test_filters_read_as_googletest_reads_them(self):
        match = shards.filter_matcher('A.*:*/B.C/*-A.x')
        self.assertTrue(match('A.y'))
        self.assertFalse(match('A.x'))
        self.assertTrue(match('I/B.C/3'))
        self.assertFalse(match('B.C'))
        self.assertTrue(shards.filter_matcher('-A.*')('B.c'))
        self.assertFalse(shards.filter_matcher('A?.b')('A.b'))

    def test_the_suite_a_group_name_was_written_as(self):
        self.assertEqual(shards.base_suite('Inst/Suite'), 'Suite')
        self.assertEqual(shards.base_suite('Suite/3'), 'Suite')
        self.assertEqual(shards.base_suite('Inst/Suite/0'), 'Suite')
        self.assertEqual(shards.base_suite('Suite'), 'Suite')


class Measure(unittest.TestCase):
    def test_the_table_from_reports_keeps_a_missing_programs_old_times(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, 'tests_a.part0.xml'), 'w', encoding='utf-8') as f:
                f.write('<testsuites><testsuite>'
                        '<testcase classname="I/S" name="T/0" time="1.5" status="run"/>'
                        '<testcase classname="S" name="Off" time="0" status="notrun"/>'
                        '</testsuite></testsuites>')
            old = os.path.join(d, 'times.txt')
            with open(old, 'w', encoding='utf-8') as f:
                f.write('tests_a I/S.T/0 9.000\ntests_b S.U 2.000\n')
            table = shards.measure(d, old)
        lines = [line for line in table.splitlines() if not line.startswith('#')]
        self.assertEqual(lines, ['tests_a I/S.T/0 1.500', 'tests_b S.U 2.000'])


if __name__ == '__main__':
    unittest.main()
