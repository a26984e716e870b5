#!/usr/bin/env python3
"""Prints the sources that must stay out of unity batches, one per line.

A unity batch compiles several sources of a target as one: what one source
declares file-local (in an anonymous namespace or static) is then visible to
the sources after it. Two sources that both define a file-local name would
clash, or worse, their functions would silently overload each other; and a
file-local function whose name another source of the target uses could
capture that source's call. Such sources are compiled on their own.

Usage: unity-scan.py <source root>
"""
import collections
import os
import re
import sys

# Top directories whose sources form one target (or a few targets that
# share the same batching).
GROUPS = ['mesh', 'core', 'ui', 'volume', 'app', 'platform', 'tools',
          'tests/core', 'tests/platform', 'tests/app', 'tests/volume',
          'tests/mesh', 'tests/ui', 'tests/tools', 'bench']

FUNCTION = re.compile(r'^(?:\[\[[^\]]*\]\]\s*)?(?:static\s+|inline\s+|constexpr\s+|template\s*<[^>]*>\s*)*'
                      r'[\w:<>,\*&\s]+?[\s\*&](\w+)\s*\(')
TYPE = re.compile(r'^\s*(?:template\s*<[^>]*>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)')
ALIAS = re.compile(r'^\s*using\s+(\w+)\s*=')
CONSTANT = re.compile(r'^\s*(?:\[\[[^\]]*\]\]\s*)?(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\s+'
                      r'[\w:<>,\s\*&]+?\s(\w+)\s*(?:\[[^\]]*\])*\s*[={(;]')
WORD = re.compile(r'\b[A-Za-z_]\w*\b')
NOT_NAMES = {'if', 'for', 'while', 'switch', 'return', 'sizeof', 'catch', 'operator',
             'TEST', 'TEST_F', 'TEST_P', 'main'}


def group_of(path):
    for g in sorted(GROUPS, key=len, reverse=True):
        if path.startswith(g + '/'):
            return g
    return None


def local_names(text):
    """File-local names of one source: (all names, function names)."""
    names, functions = set(), set()
    depth, anonymous = 0, []
    for line in text.split('\n'):
        code = line.split('//')[0]
        local = (anonymous and depth == anonymous[-1]) or \
            (depth <= 1 and re.match(r'^\s*static\s', code) is not None)
        if re.match(r'^\s*namespace\s*\{', code):
            anonymous.append(depth + 1)
        if local:
            for rx in (TYPE, ALIAS, CONSTANT):
                m = rx.match(code)
                if m:
                    names.add(m.group(1))
            if not code.rstrip().endswith(';'):
                m = FUNCTION.match(code)
                if m:
                    names.add(m.group(1))
                    functions.add(m.group(1))
        depth += code.count('{') - code.count('}')
        while anonymous and depth < anonymous[-1]:
            anonymous.pop()
    return names - NOT_NAMES, functions - NOT_NAMES


def scan(root):
    sources = collections.defaultdict(dict)
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = [d for d in subdirs if not d.startswith(('build', '.'))]
        for f in files:
            if not f.endswith(('.cpp', '.cc')):
                continue
            path = os.path.relpath(os.path.join(directory, f), root)
            g = group_of(path)
            if g is None:
                continue
            with open(os.path.join(root, path), errors='replace') as fh:
                text = fh.read()
            names, functions = local_names(text)
            sources[g][path] = (names, functions, set(WORD.findall(text)))
    out = set()
    for members in sources.values():
        defined = collections.Counter(n for names, _, _ in members.values() for n in names)
        for path, (names, functions, _) in members.items():
            for n in names:
                if defined[n] > 1 or (n in functions and any(
                        n in words for other, (_, _, words) in members.items() if other != path)):
                    out.add(path)
                    break
    return sorted(out)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for p in scan(sys.argv[1]):
        print(p)
