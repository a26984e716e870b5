#!/usr/bin/env python3
"""The test suite as CTest sees it: every test is labelled with its program, so
that a subset chosen by program (ctest -L ui_tests, scripts/sanitize.sh -L
ui_tests) runs that program's tests, and a filter that matches nothing is an
error rather than a green run of nothing."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else '.'


def ctest(*arguments):
    return subprocess.run(['ctest', *arguments], cwd=BUILD, capture_output=True, text=True)


def labels_of(test):
    for prop in test.get('properties', []):
        if prop['name'] == 'LABELS':
            return prop['value']
    return []


class CTestLabelsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        listed = ctest('--show-only=json-v1')
        if listed.returncode != 0:
            raise RuntimeError(listed.stderr)
        cls.tests = json.loads(listed.stdout)['tests']

    def test_every_test_has_one_label(self):
        unlabelled = [t['name'] for t in self.tests if len(labels_of(t)) != 1]
        self.assertEqual([], unlabelled)

    def test_a_program_label_selects_exactly_its_tests(self):
        by_label = {}
        for t in self.tests:
            for label in labels_of(t):
                by_label.setdefault(label, set()).add(t['name'])
        self.assertIn('ui_tests', by_label)
        for label in ('ui_tests', 'platform_tests'):
            chosen = ctest('--show-only=json-v1', '--no-tests=error', '-L', '^' + label + '$')
            self.assertEqual(0, chosen.returncode, chosen.stderr)
            names = {t['name'] for t in json.loads(chosen.stdout)['tests']}
            self.assertEqual(by_label[label], names)

    def test_a_filter_that_matches_nothing_fails(self):
        # The scripts' option, in a suite of its own (running no test here
        # would still write this build's test logs).
        with tempfile.TemporaryDirectory() as suite:
            with open(os.path.join(suite, 'CTestTestfile.cmake'), 'w') as listing:
                listing.write('add_test(one_test "%s" -c "pass")\n' % sys.executable)
                listing.write('set_tests_properties(one_test PROPERTIES LABELS one_program)\n')
            for option in ('-R', '-L'):
                run = subprocess.run(['ctest', '--no-tests=error', option, 'no_test_is_called_this'], cwd=suite,
                                     capture_output=True, text=True)
                self.assertNotEqual(0, run.returncode, option + ': ' + run.stdout)
            run = subprocess.run(['ctest', '--no-tests=error', '-L', 'one_program'], cwd=suite, capture_output=True,
                                 text=True)
            self.assertEqual(0, run.returncode, run.stdout)


if __name__ == '__main__':
    unittest.main()
