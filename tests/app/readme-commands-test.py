#!/usr/bin/env python3
"""The README's section "Heal your own mesh", run as written: every indented
command of the section, in order, from the top of a tree that has the built
program at build/bin/Orvath and the samples, without a terminal and with a
settings home of its own. Each must succeed, and every file under build/try/
that the section names must exist afterwards.

Usage: readme-commands-test.py README.md PROGRAM SAMPLES_FOLDER"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

README, PROGRAM, SAMPLES = sys.argv[1:4]
del sys.argv[1:4]
SECTION = '## Heal your own mesh'


def section_text():
    with open(README, encoding='utf-8') as readme:
        text = readme.read()
    start = text.index(SECTION)
    end = text.find('\n## ', start + len(SECTION))
    return text[start:end if end >= 0 else len(text)]


def commands(section):
    """The indented lines (code blocks) of the section, in order."""
    return [line[4:] for line in section.splitlines() if line.startswith('    ') and line.strip()]


class ReadmeCommandsTest(unittest.TestCase):
    def test_the_commands_of_the_section_run_as_written(self):
        section = section_text()
        lines = commands(section)
        self.assertTrue(any(line.startswith('build/bin/Orvath ') for line in lines), lines)
        with tempfile.TemporaryDirectory() as top:
            os.makedirs(os.path.join(top, 'build', 'bin'))
            os.symlink(os.path.abspath(PROGRAM), os.path.join(top, 'build', 'bin', 'Orvath'))
            shutil.copytree(SAMPLES, os.path.join(top, 'samples'))
            environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(top, 'config'))
            for line in lines:
                run = subprocess.run(['sh', '-ec', line], cwd=top, env=environment, stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True, timeout=600)
                self.assertEqual(0, run.returncode, line + '\n' + run.stderr[-2000:])
            named = set(re.findall(r'`(build/try/[^`]+)`', section))
            self.assertTrue(named)
            for path in named:
                self.assertTrue(os.path.exists(os.path.join(top, path)), path)


if __name__ == '__main__':
    unittest.main()
