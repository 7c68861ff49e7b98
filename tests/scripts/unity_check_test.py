#!/usr/bin/env python3
"""The quick check of the unity units (scripts/unity_groups.py --quick-check) over small trees of
sources: what it must find, and what it must let pass."""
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
spec = importlib.util.spec_from_file_location('unity_groups', os.path.join(HERE, '..', '..', 'scripts', 'unity_groups.py'))
unity = importlib.util.module_from_spec(spec)
spec.loader.exec_module(unity)

HEADER = '#pragma once\nnamespace tf {\nint A();\nint Twice(long v);\n}  // namespace tf\n'
A = '''// A's own helpers.
#include "a/A.h"
namespace tf {
namespace {
constexpr int kStep = 2;
int Helper(int v) { return v + kStep; }
}  // namespace
int A() { return Helper(1); }
}  // namespace tf
'''
B = '''#include "a/A.h"
namespace tf {
int Twice(long v) { return static_cast<int>(v) * 2; }
int B() { return A() + Twice(3); }
}  // namespace tf
'''


class QuickCheckTest(unittest.TestCase):
    def check(self, files, units):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w') as f:
                    f.write(text)
            lines = ['set_source_files_properties(%s PROPERTIES UNITY_GROUP %s)' %
                     (' '.join('${CMAKE_SOURCE_DIR}/' + p for p in paths), unit) for unit, paths in units]
            units_path = os.path.join(root, 'cmake', 'unity_groups.cmake')
            os.makedirs(os.path.dirname(units_path))
            with open(units_path, 'w') as f:
                f.write('# units\n' + '\n'.join(lines) + '\n')
            err = io.StringIO()
            with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
                status = unity.quick_check(root, units_path)
            return status, err.getvalue()

    def base(self):
        return {'src/a/A.h': HEADER, 'src/a/A.cpp': A, 'src/a/B.cpp': B}

    def test_sources_that_read_none_of_each_others_own_names_pass(self):
        status, err = self.check(self.base(), [('tfcore_00', ['src/a/A.cpp', 'src/a/B.cpp'])])
        self.assertEqual(status, 0, err)

    def test_a_source_no_unit_names_is_compiled_alone_and_passes(self):
        files = self.base()
        # A new file with a helper of the same name as A's: alone, it clashes with nothing.
        files['src/a/C.cpp'] = 'namespace tf { namespace { int Helper(int v) { return v; } } }\n'
        files['tests/a/NewTest.cpp'] = 'namespace { int Helper() { return 0; } }\n'
        status, err = self.check(files, [('tfcore_00', ['src/a/A.cpp', 'src/a/B.cpp'])])
        self.assertEqual(status, 0, err)

    def test_a_helper_a_neighbour_reads_fails(self):
        files = self.base()
        # B now calls a Helper of its own header's: A's file-local Helper would join its overloads.
        files['src/a/B.cpp'] = B.replace('Twice(3)', 'Twice(3) + Helper(2L)')
        status, err = self.check(files, [('tfcore_00', ['src/a/A.cpp', 'src/a/B.cpp'])])
        self.assertEqual(status, 1)
        self.assertIn('src/a/A.cpp declares Helper, which src/a/B.cpp reads', err)
        # Its constant, and the enumerators of an unnamed enumeration, count the same.
        files = self.base()
        files['src/a/A.cpp'] = A.replace('constexpr int kStep = 2;', 'enum : int { kStep = 2, kOther };')
        files['src/a/B.cpp'] = B.replace('Twice(3)', 'Twice(kOther)')
        status, err = self.check(files, [('tfcore_00', ['src/a/A.cpp', 'src/a/B.cpp'])])
        self.assertEqual(status, 1)
        self.assertIn('declares kOther', err)

    def test_a_file_local_overload_of_a_name_its_header_declares_fails(self):
        # A's file-local Twice(int) beside the header's Twice(long): compiled before B in one unit,
        # it would be the better match for B's Twice(3) and change B's result (7 instead of 6). In an
        # anonymous namespace a name is the source's own even when a header it includes names it.
        files = self.base()
        files['src/a/A.cpp'] = A.replace('int Helper(int v) { return v + kStep; }',
                                         'int Helper(int v) { return v + kStep; }\nint Twice(int v) { return v * 2 + 1; }')
        status, err = self.check(files, [('tfcore_00', ['src/a/A.cpp', 'src/a/B.cpp'])])
        self.assertEqual(status, 1, err)
        self.assertIn('src/a/A.cpp declares Twice, which src/a/B.cpp reads', err)
        # Outside the anonymous namespace the same definition is the header's function: no new name.
        files['src/a/A.cpp'] = A.replace('int A()', 'int Twice(long v) { return static_cast<int>(v) * 2; }\nint A()')
        files['src/a/B.cpp'] = B.replace('int Twice(long v) { return static_cast<int>(v) * 2; }\n', '')
        status, err = self.check(files, [('tfcore_00', ['src/a/A.cpp', 'src/a/B.cpp'])])
        self.assertEqual(status, 0, err)

    def test_a_function_the_source_defines_without_a_header_counts_as_its_own(self):
        files = self.base()
        files['src/a/B.cpp'] = B.replace('int B()', 'int Local() { return 1; }\nint B()')
        files['src/a/A.cpp'] = A.replace('return Helper(1);', 'return Helper(1) + Local();')
        status, err = self.check(files, [('tfcore_00', ['src/a/A.cpp', 'src/a/B.cpp'])])
        self.assertEqual(status, 1)
        self.assertIn('src/a/B.cpp declares Local', err)

    def test_a_unit_that_names_a_file_no_longer_there_fails(self):
        status, err = self.check(self.base(), [('tfcore_00', ['src/a/A.cpp', 'src/a/Gone.cpp'])])
        self.assertEqual(status, 1)
        self.assertIn('tfcore_00 names src/a/Gone.cpp, which is no longer there', err)
        status, err = self.check(self.base(), [('tfcore_00', ['src/a/A.cpp']), ('tfcore_01', ['src/a/A.cpp'])])
        self.assertEqual(status, 1)
        self.assertIn('both name src/a/A.cpp', err)

    def test_sources_that_change_the_compiler_for_their_neighbours_fail(self):
        cases = {
            'pragma': ('#pragma pack(1)\n' + A, 'must be compiled alone (pragma'),
            # Optimisation and target pragmas hold for every source after them in the unit.
            'optimize': ('#pragma GCC optimize("O3")\n' + A, 'must be compiled alone (pragma: #pragma GCC optimize'),
            'target': ('#pragma GCC target("avx2")\n' + A, 'must be compiled alone (pragma: #pragma GCC target'),
            'unknown': ('#pragma STDC FP_CONTRACT ON\n' + A, 'must be compiled alone (pragma: #pragma STDC'),
            'macro': (A.replace('#include', '#define Twice Thrice\n#include'), 'a macro a header reads'),
            'directive': (A.replace('namespace tf {\nnamespace {', 'using namespace std;\nnamespace tf {\nnamespace {'),
                          'different using-directives'),
        }
        for what, (text, message) in cases.items():
            files = self.base()
            files['src/a/A.cpp'] = text
            status, err = self.check(files, [('tfcore_00', ['src/a/A.cpp', 'src/a/B.cpp'])])
            self.assertEqual(status, 1, what)
            self.assertIn(message, err, what)

    def test_pragmas_that_hold_for_one_source_only_pass(self):
        for pragma in ('#pragma once', '#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored "-Wshadow"\n'
                       '#pragma GCC diagnostic pop'):
            files = self.base()
            files['src/a/A.cpp'] = pragma + '\n' + A
            status, err = self.check(files, [('tfcore_00', ['src/a/A.cpp', 'src/a/B.cpp'])])
            self.assertEqual(status, 0, pragma + err)


if __name__ == '__main__':
    unittest.main()
