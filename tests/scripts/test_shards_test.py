#!/usr/bin/env python3
"""scripts/test_shards.py over small tables and sources: processes packed by time, heavy tests
alone, tests the table does not know still run, and every test in exactly one process."""
import contextlib
import importlib.util
import io
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..')
SCRIPT = os.path.join(ROOT, 'scripts', 'test_shards.py')
spec = importlib.util.spec_from_file_location('test_shards', SCRIPT)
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

    def test_the_table_keeps_each_tests_page_faults_and_what_a_fault_cost(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, 'tests_a.part0.xml'), 'w', encoding='utf-8') as f:
                f.write('<testsuites><testsuite>'
                        '<testcase classname="S" name="T" time="1.5" status="run">'
                        '<properties><property name="page_faults" value="12345"/></properties></testcase>'
                        '<testcase classname="S" name="New" time="0.25" status="run"/>'
                        '</testsuite></testsuites>')
            old = os.path.join(d, 'times.txt')
            with open(old, 'w', encoding='utf-8') as f:
                f.write('tests_a S.T 9.000 7\ntests_a S.Gone 4.000 50\ntests_b S.U 2.000 300\n')
            table = os.path.join(d, 'new.txt')
            with open(table, 'w', encoding='utf-8') as f:
                f.write(shards.measure(d, old, fault_us=0.4))
            times, faults, fault_us = shards.read_table(table)
            self.assertEqual(times, {'tests_a': {'S.T': 1.5, 'S.New': 0.25}, 'tests_b': {'S.U': 2.0}})
            self.assertEqual(faults, {'tests_a': {'S.T': 12345}, 'tests_b': {'S.U': 300}})
            self.assertEqual(fault_us, 0.4)
            # A run on a busy machine: its faults, the old seconds (and the old fault cost).
            with open(table, 'w', encoding='utf-8') as f:
                f.write(shards.measure(d, old, fault_us=60.0, keep_seconds=True))
            times, faults, fault_us = shards.read_table(table)
            # A test the run left no report for keeps its line (its process ended early).
            self.assertEqual(times['tests_a'], {'S.T': 9.0, 'S.New': 0.25, 'S.Gone': 4.0})
            self.assertEqual(times['tests_b'], {'S.U': 2.0})
            self.assertEqual(faults['tests_a'], {'S.T': 12345, 'S.Gone': 50})
            self.assertEqual(fault_us, 0.0)

    def test_a_test_counts_its_page_faults_at_what_they_cost_where_pages_are_dear(self):
        times = {'tests_x': {'S.Cheap': 2.0, 'S.Faulting': 2.0}}
        faults = {'tests_x': {'S.Faulting': 500000}}
        # Measured where a fault cost next to nothing: each counts the dear cost in full.
        cheap = shards.estimate(times, faults, 0.0)['tests_x']
        self.assertEqual(cheap['S.Cheap'], 2.0)
        self.assertAlmostEqual(cheap['S.Faulting'], 2.0 + 500000 * shards.DEAR_FAULT_US * 1e-6)
        # Measured where faults were dear already: the seconds hold them.
        self.assertEqual(shards.estimate(times, faults, 2 * shards.DEAR_FAULT_US)['tests_x']['S.Faulting'], 2.0)
        # Packed by the estimate, the faulting test is heavier than the budget: a process of its own.
        source_dir = tempfile.TemporaryDirectory()
        self.addCleanup(source_dir.cleanup)
        source = os.path.join(source_dir.name, 'S.cpp')
        with open(source, 'w', encoding='utf-8') as f:
            f.write('TEST(S, Cheap) {}\nTEST(S, Faulting) {}\n')
        processes = shards.plan('tests_x', shards.estimate(times, faults, 0.0), 10.0, [source], [])
        faulting = [p for p in processes if shards.filter_matcher(p[2][len('--gtest_filter='):])('S.Faulting')]
        self.assertEqual(len(faulting), 1, processes)
        self.assertFalse(shards.filter_matcher(faulting[0][2][len('--gtest_filter='):])('S.Cheap'), processes)


def configure_plan_command(values):
    """The command configure runs to pack a program's processes (tf_add_test_shards in
    CMakeLists.txt), its variables given by values: {name: [arguments]} (a CMake list expands to
    as many arguments as it has items, none for an empty one)."""
    with open(os.path.join(ROOT, 'CMakeLists.txt'), encoding='utf-8') as f:
        text = f.read()
    found = re.search(r'execute_process\(COMMAND\s+(\$\{Python3_EXECUTABLE\}\s+'
                      r'\$\{CMAKE_SOURCE_DIR\}/scripts/test_shards\.py\s+plan\b.*?)\s+RESULT_VARIABLE', text, re.S)
    if not found:
        raise AssertionError('CMakeLists.txt runs no "test_shards.py plan" that this test knows')
    command = []
    for word in found.group(1).split():
        variable = re.fullmatch(r'\$\{(\w+)\}', word)
        if variable:
            if variable.group(1) not in values:
                raise AssertionError(f'configure passes ${{{variable.group(1)}}}, which this test does not give')
            command.extend(values[variable.group(1)])
        else:
            def one_value(m):
                if len(values.get(m.group(1), ())) != 1:
                    raise AssertionError(f'configure passes {word!r}, which this test cannot read')
                return values[m.group(1)][0]
            command.append(re.sub(r'\$\{(\w+)\}', one_value, word))
    return command


class PlanCommand(unittest.TestCase):
    """The plan command as configure runs it, over a kept table whose lines carry page faults: the
    processes hold their budget where a page fault is dear."""

    # Seconds and page faults as measured; Faulting makes fresh pages by the hundred thousand.
    TABLE = ('tests_x S.Cheap 2.000 100\n'
             'tests_x S.Faulting 2.000 500000\n'
             'tests_x T.A 3.000 2000\n'
             'tests_x T.B 3.000\n'
             'tests_y U.Other 99.000 9\n')
    SOURCE = 'TEST(S, Cheap) {}\nTEST(S, Faulting) {}\nTEST(T, A) {}\nTEST(T, B) {}\n'
    LISTED = ['S.Cheap', 'S.Faulting', 'T.A', 'T.B']
    BUDGET = 10.0

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.source = os.path.join(self.dir.name, 'XTest.cpp')
        with open(self.source, 'w', encoding='utf-8') as f:
            f.write(self.SOURCE)

    def plan(self, fault_us_header, alone):
        """[(name, weight, filter)] as the plan command wrote them."""
        table = os.path.join(self.dir.name, 'test_times.txt')
        with open(table, 'w', encoding='utf-8') as f:
            f.write('# program, test, seconds, page faults\n')
            if fault_us_header is not None:
                f.write(f'{shards.FAULT_COST_HEADER} {fault_us_header:.2f}\n')
            f.write(self.TABLE)
        out = os.path.join(self.dir.name, 'test-processes', 'tests_x.txt')
        command = configure_plan_command({
            'Python3_EXECUTABLE': [sys.executable], 'CMAKE_SOURCE_DIR': [ROOT], 'target': ['tests_x'],
            'TF_TEST_TIMES': [table], 'TF_TEST_PROCESS_SECONDS': ['10'], 'alone': list(alone),
            'plan': [out], 'sources': [self.source]})
        result = subprocess.run(command, capture_output=True, text=True,
                                env=dict(os.environ, PYTHONDONTWRITEBYTECODE='1'))
        self.assertEqual(result.returncode, 0, (command, result.stderr))
        with open(out, encoding='utf-8') as f:
            processes = [line.rstrip('\n').split('\t') for line in f if line.strip()]
        for process in processes:
            self.assertEqual(len(process), 3, process)
        return [(name, float(weight), filt) for name, weight, filt in processes]

    def runs(self, processes, name):
        return [p for p, _, f in processes if shards.filter_matcher(f[len('--gtest_filter='):])(name)]

    def test_the_processes_hold_their_budget_counting_each_tests_page_faults(self):
        # Measured where a page fault cost 0.4 us (a header of the kept table), or where the table
        # does not say: each fault counts what a dear one costs, less what it cost there.
        for header, alone in ((0.4, ()), (None, ()), (0.4, ('T.B',))):
            with self.subTest(header=header, alone=alone):
                extra = (shards.DEAR_FAULT_US - (header or 0.0)) * 1e-6
                dear = {'S.Cheap': 2.0 + 100 * extra, 'S.Faulting': 2.0 + 500000 * extra,
                        'T.A': 3.0 + 2000 * extra, 'T.B': 3.0}
                processes = self.plan(header, alone)
                for name in self.LISTED:
                    self.assertEqual(len(self.runs(processes, name)), 1, (name, processes))
                # Faulting, some 22 s where pages are dear, is heavier than the budget: alone.
                faulting = self.runs(processes, 'S.Faulting')
                self.assertEqual([n for n in self.LISTED if self.runs(processes, n) == faulting], ['S.Faulting'],
                                 processes)
                # Every process holds the budget where pages are dear, but one that runs a single
                # test, and its weight is what its tests would take there.
                for process, weight, _ in processes:
                    tests = [n for n in self.LISTED if self.runs(processes, n) == [process]]
                    self.assertAlmostEqual(weight, sum(dear[n] for n in tests), delta=0.05, msg=(process, processes))
                    if len(tests) > 1:
                        self.assertLessEqual(weight, self.BUDGET, (process, processes))
                if alone:
                    self.assertEqual(self.runs(processes, 'T.B'), ['tests_x.T.B'])

    def test_faults_measured_where_they_were_dear_count_no_more(self):
        # The table's seconds hold what its faults cost: packed by those seconds alone, the light
        # suite S stays whole.
        processes = self.plan(shards.DEAR_FAULT_US, ())
        self.assertEqual(self.runs(processes, 'S.Faulting'), self.runs(processes, 'S.Cheap'), processes)
        self.assertEqual(sum(w for _, w, _ in processes), 10.0, processes)


class Check(unittest.TestCase):
    """The check over a program that lists LISTED (a stand-in that answers --gtest_list_tests as
    GoogleTest does) and the processes of a plan file."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.plans = os.path.join(self.dir.name, 'plans')
        self.binaries = os.path.join(self.dir.name, 'bin')
        os.makedirs(self.plans)
        os.makedirs(self.binaries)
        listing = ''
        group = None
        for name in LISTED:
            suite, _, test = name.partition('.')
            if suite != group:
                listing += f'{suite}.\n'
                group = suite
            listing += f'  {test}\n'
        program = os.path.join(self.binaries, 'tests_x')
        with open(program, 'w', encoding='utf-8') as f:
            f.write(f'#!{sys.executable}\nimport sys\nsys.stdout.write({listing!r})\n')
        os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)

    def tearDown(self):
        self.dir.cleanup()

    def check(self, processes):
        shards.write_plan(os.path.join(self.plans, 'tests_x.txt'), processes)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = shards.check(self.plans, self.binaries)
        return status, out.getvalue()

    def test_a_plan_for_the_listed_tests_passes(self):
        source = os.path.join(self.dir.name, 'XTest.cpp')
        with open(source, 'w', encoding='utf-8') as f:
            f.write(SOURCE)
        for seconds in (5.0, 30.0):
            status, out = self.check(shards.plan('tests_x', TIMES, seconds, [source], ['Light.B']))
            self.assertEqual(status, 0, out)
            self.assertIn(f'tests_x: {len(LISTED)} tests in', out)

    def test_a_test_no_process_runs_fails_the_check(self):
        status, out = self.check([('tests_x.part0', 1.0, '--gtest_filter=Light.*:Heavy.*:*Sweep*'),
                                  ('tests_x.part1', 1.0, '--gtest_filter=Fresh.*')])
        self.assertEqual(status, 1, out)
        self.assertIn('Macro.MadeByAMacro runs in 0 processes', out)
        # Every other test runs once, and is not named.
        self.assertNotIn('Light.A runs', out)

    def test_a_test_two_processes_run_fails_the_check(self):
        status, out = self.check([('tests_x.part0', 1.0, '--gtest_filter=Light.*:Heavy.Slow'),
                                  ('tests_x.part1', 1.0, '--gtest_filter=*-Light.*')])
        self.assertEqual(status, 1, out)
        self.assertIn("Heavy.Slow runs in 2 processes ['tests_x.part0', 'tests_x.part1']", out)
        self.assertEqual(out.count(' runs in '), 1, out)

    def test_a_program_that_cannot_list_its_tests_fails_the_check(self):
        os.remove(os.path.join(self.binaries, 'tests_x'))
        status, out = self.check([('tests_x.part0', 1.0, '--gtest_filter=*')])
        self.assertEqual(status, 1, out)
        self.assertIn('could not be listed', out)


if __name__ == '__main__':
    unittest.main()
