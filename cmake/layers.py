#!/usr/bin/env python3
"""The suite's folders are layers: a library may include headers of its own folder and of the
folders below it, never of one above. Prints the folder graph (folder -> folders whose headers
it includes, with counts) and fails on an upward include.

    cmake/layers.py [source root]

Headers are resolved as the compiler would find them: relative to the including file first,
then by name among the suite's headers. bench/, fuzz/, tests/ and cmake/ sit outside the
layers (they may reach every library); a library's own tests/ count with its folder. An upward
call goes through PfFindSiblingProc with the records of a lower folder, never an include.
"""
import collections
import os
import re
import sys

LAYERS = ['platform', 'base', 'imaging', 'hiding', 'formats', 'app', 'overview', 'viewer',
          'frames', 'extras', 'programs']
OUTSIDE = {'bench', 'fuzz', 'tests', 'cmake', 'build'}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    owners = collections.defaultdict(set)  # header name -> folders that hold one
    sources = []
    for top in LAYERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                path = os.path.join(folder, name)
                if name.endswith(('.h', '.inc')):
                    owners[name].add(top)
                if name.endswith(('.h', '.inc', '.c', '.cpp')):
                    sources.append((top, path))
    edges = collections.Counter()
    upward = []
    for top, path in sources:
        with open(path, encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                beside = os.path.normpath(os.path.join(os.path.dirname(path), m.group(1)))
                if os.path.exists(beside):
                    found = {os.path.relpath(beside, root).split(os.sep)[0]}
                else:
                    found = owners.get(os.path.basename(m.group(1)), set())
                    if top in found:
                        found = {top}
                for other in found - {top} - OUTSIDE:
                    edges[(top, other)] += 1
                    if other in LAYERS and LAYERS.index(other) > LAYERS.index(top):
                        upward.append(f'{os.path.relpath(path, root)}:{number}: includes '
                                      f'"{m.group(1)}" of {other}/, above {top}/')
    width = max(len(t) for t in LAYERS)
    for top in LAYERS:
        below = [f'{o} {edges[(top, o)]}' for o in LAYERS if edges[(top, o)]]
        print(f'{top:<{width}} -> {", ".join(below) or "-"}')
    for line in upward:
        print(line, file=sys.stderr)
    return 1 if upward else 0


if __name__ == '__main__':
    sys.exit(main())
