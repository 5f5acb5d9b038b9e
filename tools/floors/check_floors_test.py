#!/usr/bin/env python3
"""The floor check on small trees of its own: what it must refuse and what it must let by."""
import os
import sys
import tempfile
import unittest

# The test leaves no compiled module behind in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_floors  # noqa: E402


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(text)


def faults_of(files):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files)
        return check_floors.check(root)


# A house with a shared library under two programs and tools above them all.
BASE_FLOORS = ('core:\nshared: core\nsettings: shared core\nupdater: shared core\n'
               'tools: core shared settings updater\n')


class ProgramsSideBySide(unittest.TestCase):
    def test_a_program_may_use_no_other_directly_or_through_a_library(self):
        cases = [
            ('named directly', 'core:\nshared: core\nupdater: core\nsettings: updater core\n',
             'settings -> updater'),
            ('through a library under it', 'core:\nupdater: core\nshared: updater core\nsettings: shared core\n',
             'settings -> shared -> updater'),
        ]
        for name, floors, way in cases:
            with self.subTest(name):
                faults = faults_of({'floors.txt': floors})
                self.assertEqual(1, len(faults), faults)
                self.assertIn('the program settings may use the program updater', faults[0])
                self.assertIn(way, faults[0])

    def test_programs_over_a_shared_library_and_tools_over_everything_pass(self):
        self.assertEqual([], faults_of({
            'floors.txt': BASE_FLOORS,
            'shared/Look.h': '#include "core/Base.h"\n',
            'settings/Page.cpp': '#include "shared/Look.h"\n',
            'updater/Run.cpp': '#include "shared/Look.h"\n',
            'tools/Tool.cpp': '#include "settings/Page.h"\n#include "updater/Run.h"\n',
        }))

    def test_a_programs_tests_and_fuzz_targets_include_no_other_program(self):
        faults = faults_of({
            'floors.txt': BASE_FLOORS,
            # Its own program, the library under it and a lower library's test helpers are fine.
            'settings/tests/page_test.cpp': '#include "settings/Page.h"\n#include "shared/Look.h"\n'
                                            '#include "core/tests/support/util.h"\n',
            'settings/tests/support/util.h': '#include "updater/Run.h"\n',
            'settings/fuzz/import_fuzz.cpp': '#include "updater/engine/List.h"\n',
            # Below the programs, tests still may include anything.
            'shared/tests/look_test.cpp': '#include "updater/Run.h"\n',
        })
        self.assertEqual([
            'settings/fuzz/import_fuzz.cpp: includes updater/engine/List.h, a header of the program updater',
            'settings/tests/support/util.h: includes updater/Run.h, a header of the program updater',
        ], faults)

    def test_a_program_still_keeps_its_own_floors(self):
        faults = faults_of({
            'floors.txt': BASE_FLOORS,
            'settings/floors.txt': 'records:\npages: records\n',
            'settings/records/Record.cpp': '#include "settings/pages/Page.h"\n',
            'settings/pages/Page.cpp': '#include "settings/records/Record.h"\n',
        })
        self.assertEqual(['settings/records/Record.cpp: includes settings/pages/Page.h, '
                          'a floor settings/records may not use'], faults)


if __name__ == '__main__':
    unittest.main()
