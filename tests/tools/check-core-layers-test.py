#!/usr/bin/env python3
"""The layering check on small made-up trees: what it lets through, what it names."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', '..', 'tools', 'check-core-layers.py')
spec = importlib.util.spec_from_file_location('check_core_layers', SCRIPT)
layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(layers)

README = """# core

## Layers

| area | what it holds |
|---|---|
| `top/` | things on top |
| `low/` | things below |

## Other

| `notanarea/` | a table of another section |
"""


class CheckCoreLayersTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.write('core/README.md', README)
        self.write('core/low/Low.h', '#pragma once\n#include <vector>\n#include "platform/P.h"\n')
        self.write('core/top/Top.h', '#pragma once\n#include "core/low/Low.h"\n#include "core/top/Other.h"\n')
        self.write('core/top/Other.h', '#pragma once\n')
        os.makedirs(os.path.join(self.root, 'ui'))
        self.saved_known = layers.KNOWN_UPWARD
        layers.KNOWN_UPWARD = set()

    def tearDown(self):
        layers.KNOWN_UPWARD = self.saved_known
        self.dir.cleanup()

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)

    def test_downward_same_area_and_lower_tree_includes_pass(self):
        self.assertEqual(layers.check(self.root), [])

    def test_order_is_read_bottom_first_from_the_layers_section_only(self):
        self.assertEqual(layers.read_order(self.root), ['low', 'top'])

    def test_findings_name_file_line_and_rule(self):
        cases = [
            ('core/low/Up.cpp', '// x\n#include "core/top/Top.h"\n',
             'core/low/Up.cpp:2: includes core/top/Top.h: core/top/ is above core/low/'),
            ('core/low/Ui.cpp', '#  include "ui/Dialog.h"\n',
             'core/low/Ui.cpp:1: includes ui/Dialog.h, but core may use only mesh/ and platform/ outside itself'),
            ('core/extra/E.h', '#pragma once\n',
             'core/extra/: area missing from the "## Layers" table of core/README.md'),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel=rel):
                self.write(rel, text)
                self.assertEqual(layers.check(self.root), [expected])
                os.remove(os.path.join(self.root, rel))
                if rel.startswith('core/extra/'):
                    os.rmdir(os.path.join(self.root, 'core/extra'))

    def test_known_upward_include_passes_and_a_stale_entry_fails(self):
        self.write('core/low/Up.cpp', '#include "core/top/Top.h"\n')
        layers.KNOWN_UPWARD = {('core/low/Up.cpp', 'core/top/Top.h')}
        self.assertEqual(layers.check(self.root), [])
        self.write('core/low/Up.cpp', '#include "core/low/Low.h"\n')
        problems = layers.check(self.root)
        self.assertEqual(len(problems), 1)
        self.assertIn('core/low/Up.cpp: no longer includes core/top/Top.h', problems[0])

    def test_main_exits_with_one_on_a_problem(self):
        self.write('core/low/Up.cpp', '#include "core/top/Top.h"\n')
        self.assertEqual(layers.main(['check', self.root]), 1)

    def test_readme_without_layers_table_stops_the_check(self):
        self.write('core/README.md', '# core\n')
        with self.assertRaises(SystemExit):
            layers.check(self.root)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1], verbosity=1)
