#!/usr/bin/env python3
"""Fails when a file of a layered folder includes a header of a layer above its own.

Two folders of the tree are layered: core/ (its areas) and app/ (its rooms).
Each keeps its order as the table under "## Layers" in its README.md, top
layer first: a file may include headers of its own layer and of the layers
below it, never of one above it. Outside itself a layered folder may include
only the top folders below it (BELOW). Every offending include is printed as
FILE:LINE: with the rule it breaks; the exit status is 1 when there is one.
There is no list of allowed exceptions: where a lower layer needs a service
of a higher one, the higher one passes it in.

Usage: check-layers.py [SOURCE_ROOT]
"""
import os
import re
import sys

# Each layered folder and the top folders of the tree it may include besides itself.
BELOW = {
    'core': ('mesh', 'platform'),
    'app': ('core', 'mesh', 'platform', 'ui', 'volume'),
}

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inl')
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
LAYER_ROW = re.compile(r'^\|\s*`([a-z0-9_]+)/`\s*\|')


def read_order(root, folder='core'):
    """The layers of FOLDER/README.md's "## Layers" table, bottom layer first."""
    path = os.path.join(root, folder, 'README.md')
    layers = []
    in_layers = False
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('## '):
                in_layers = line.strip() == '## Layers'
                continue
            m = LAYER_ROW.match(line) if in_layers else None
            if m:
                layers.append(m.group(1))
    if not layers:
        raise SystemExit(f'{path}: no "## Layers" table found')
    if len(set(layers)) != len(layers):
        raise SystemExit(f'{path}: a layer is listed twice in "## Layers"')
    layers.reverse()
    return layers


def sources(root, folder):
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                full = os.path.join(dirpath, name)
                yield os.path.relpath(full, root).replace(os.sep, '/'), full


def check_folder(root, folder, below):
    """The problems of one layered folder, each one printable line."""
    order = read_order(root, folder)
    rank = {layer: i for i, layer in enumerate(order)}
    problems = []
    top = os.path.join(root, folder)
    for name in sorted(os.listdir(top)):
        if os.path.isdir(os.path.join(top, name)) and name not in rank:
            problems.append(f'{folder}/{name}/: missing from the "## Layers" table of {folder}/README.md')
    for rel, full in sources(root, folder):
        parts = rel.split('/')
        if len(parts) < 3:
            continue  # files directly in the folder belong to no layer
        layer = parts[1]
        with open(full, encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = m.group(1)
                head = header.split('/')[0]
                if '/' not in header or head in below:
                    continue  # system, library or lower-tree header
                if head != folder:
                    if os.path.exists(os.path.join(root, head)):
                        problems.append(f'{rel}:{number}: includes {header}, but {folder} may use only '
                                        f'{", ".join(f"{b}/" for b in below)} outside itself')
                    continue
                target = header.split('/')[1]
                if target not in rank or layer not in rank or rank[target] <= rank[layer]:
                    continue
                problems.append(f'{rel}:{number}: includes {header}: {folder}/{target}/ is above {folder}/{layer}/')
    return problems


def check(root):
    """The problems of every layered folder present in the tree."""
    problems = []
    for folder, below in BELOW.items():
        if os.path.isdir(os.path.join(root, folder)):
            problems += check_folder(root, folder, below)
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} layering problem(s); the orders are in core/README.md and app/README.md')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
