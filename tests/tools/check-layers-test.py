#!/usr/bin/env python3
"""The layering check on small made-up trees: what it lets through, what it names."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', '..', 'tools', 'check-layers.py')
spec = importlib.util.spec_from_file_location('check_layers', SCRIPT)
layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(layers)

CORE_README = """# core

## Layers

| area | what it holds |
|---|---|
| `top/` | things on top |
| `low/` | things below |

## Other

| `notanarea/` | a table of another section |
"""

APP_README = """# app

## Layers

| room | what it holds |
|---|---|
| `shell/` | the program |
| `cmd/` | commands |
| `frame/` | the frame |
"""


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.write('core/README.md', CORE_README)
        self.write('core/low/Low.h', '#pragma once\n#include <vector>\n#include "platform/P.h"\n')
        self.write('core/top/Top.h', '#pragma once\n#include "core/low/Low.h"\n#include "core/top/Other.h"\n')
        self.write('core/top/Other.h', '#pragma once\n')
        self.write('app/README.md', APP_README)
        self.write('app/frame/Frame.h', '#pragma once\n#include "core/top/Top.h"\n#include "ui/Dialog.h"\n')
        self.write('app/cmd/Cmd.cpp', '#include "app/frame/Frame.h"\n#include "volume/V.h"\n')
        self.write('app/shell/Table.cpp', '#include "app/cmd/Cmd.h"\n#include "app/frame/Frame.h"\n')
        for top in ('ui', 'volume', 'tests'):
            os.makedirs(os.path.join(self.root, top))

    def tearDown(self):
        self.dir.cleanup()

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)

    def test_downward_same_layer_and_lower_tree_includes_pass(self):
        self.assertEqual(layers.check(self.root), [])

    def test_order_is_read_bottom_first_from_the_layers_section_only(self):
        self.assertEqual(layers.read_order(self.root, 'core'), ['low', 'top'])
        self.assertEqual(layers.read_order(self.root, 'app'), ['frame', 'cmd', 'shell'])

    def test_findings_name_file_line_and_rule(self):
        cases = [
            ('core/low/Up.cpp', '// x\n#include "core/top/Top.h"\n',
             'core/low/Up.cpp:2: includes core/top/Top.h: core/top/ is above core/low/'),
            ('core/low/Ui.cpp', '#  include "ui/Dialog.h"\n',
             'core/low/Ui.cpp:1: includes ui/Dialog.h, but core may use only mesh/, platform/ outside itself'),
            ('core/extra/E.h', '#pragma once\n',
             'core/extra/: missing from the "## Layers" table of core/README.md'),
            ('app/frame/Up.cpp', '#include "app/cmd/Cmd.h"\n',
             'app/frame/Up.cpp:1: includes app/cmd/Cmd.h: app/cmd/ is above app/frame/'),
            ('app/cmd/Shell.h', '#pragma once\n#include "app/shell/Table.h"\n',
             'app/cmd/Shell.h:2: includes app/shell/Table.h: app/shell/ is above app/cmd/'),
            ('app/cmd/Test.cpp', '#include "tests/support/T.h"\n',
             'app/cmd/Test.cpp:1: includes tests/support/T.h, but app may use only '
             'core/, mesh/, platform/, ui/, volume/ outside itself'),
            ('app/extra/E.h', '#pragma once\n',
             'app/extra/: missing from the "## Layers" table of app/README.md'),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel=rel):
                self.write(rel, text)
                self.assertEqual(layers.check(self.root), [expected])
                os.remove(os.path.join(self.root, rel))
                if '/extra/' in rel:
                    os.rmdir(os.path.dirname(os.path.join(self.root, rel)))

    def test_main_exits_with_one_on_a_problem(self):
        self.write('app/frame/Up.cpp', '#include "app/shell/Table.h"\n')
        self.assertEqual(layers.main(['check', self.root]), 1)

    def test_readme_without_layers_table_stops_the_check(self):
        for folder in ('core', 'app'):
            with self.subTest(folder=folder):
                self.write(f'{folder}/README.md', f'# {folder}\n')
                with self.assertRaises(SystemExit):
                    layers.check(self.root)
                self.write(f'{folder}/README.md', CORE_README if folder == 'core' else APP_README)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1], verbosity=1)
