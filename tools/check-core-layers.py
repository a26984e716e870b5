#!/usr/bin/env python3
"""Fails when a file of core/ includes a header of an area above its own.

The order of core's areas is the table under "## Layers" in core/README.md,
top area first: each area may include headers of its own area and of the
areas below it, never of one above it. Outside core/, core may include only
mesh/ and platform/ (both below it). Every offending include is printed as
FILE:LINE: with the rule it breaks; the exit status is 1 when there is one.

KNOWN_UPWARD lists includes that still go up while the interfaces that
remove them are being changed. An entry that no longer occurs is an error
too, so the list only shrinks.

Usage: check-core-layers.py [SOURCE_ROOT]
"""
import os
import re
import sys

# (including file, included header) pairs allowed to go up for now: none.
KNOWN_UPWARD = set()

# Top folders of the source tree that core may include besides itself.
BELOW_CORE = ('mesh', 'platform')

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inl')
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
AREA_ROW = re.compile(r'^\|\s*`([a-z0-9_]+)/`\s*\|')


def read_order(root):
    """The areas of core/README.md's "## Layers" table, bottom area first."""
    path = os.path.join(root, 'core', 'README.md')
    areas = []
    in_layers = False
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('## '):
                in_layers = line.strip() == '## Layers'
                continue
            m = AREA_ROW.match(line) if in_layers else None
            if m:
                areas.append(m.group(1))
    if not areas:
        raise SystemExit(f'{path}: no "## Layers" table of areas found')
    if len(set(areas)) != len(areas):
        raise SystemExit(f'{path}: an area is listed twice in "## Layers"')
    areas.reverse()
    return areas


def core_sources(root):
    core = os.path.join(root, 'core')
    for dirpath, _, names in os.walk(core):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                full = os.path.join(dirpath, name)
                yield os.path.relpath(full, root).replace(os.sep, '/'), full


def check(root):
    """Returns the list of problems, each one printable line."""
    order = read_order(root)
    rank = {area: i for i, area in enumerate(order)}
    problems = []
    core = os.path.join(root, 'core')
    for name in sorted(os.listdir(core)):
        if os.path.isdir(os.path.join(core, name)) and name not in rank:
            problems.append(f'core/{name}/: area missing from the "## Layers" table of core/README.md')
    seen_known = set()
    for rel, full in core_sources(root):
        parts = rel.split('/')
        if len(parts) < 3:
            continue  # files directly in core/ belong to no area
        area = parts[1]
        with open(full, encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = m.group(1)
                top = header.split('/')[0]
                if '/' not in header or top in BELOW_CORE:
                    continue  # system, library or lower-tree header
                if top != 'core':
                    if os.path.exists(os.path.join(root, top)):
                        problems.append(f'{rel}:{number}: includes {header}, but core may use only '
                                        f'{" and ".join(f"{b}/" for b in BELOW_CORE)} outside itself')
                    continue
                target = header.split('/')[1]
                if target not in rank or area not in rank or rank[target] <= rank[area]:
                    continue
                if (rel, header) in KNOWN_UPWARD:
                    seen_known.add((rel, header))
                    continue
                problems.append(f'{rel}:{number}: includes {header}: core/{target}/ is above core/{area}/')
    for rel, header in sorted(KNOWN_UPWARD - seen_known):
        problems.append(f'{rel}: no longer includes {header}: remove it from KNOWN_UPWARD in '
                        f'tools/check-core-layers.py')
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} layering problem(s); the order of the areas is in core/README.md')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
