#!/usr/bin/env python3
"""Checks the test files' convention, which lets several test files share one unity batch.

Each test file (*_test.cpp under a tests/ folder) keeps everything after its includes in a
namespace named after the file (`namespace albumdoc_test {` in albumdoc_test.cpp; inside a
library's namespace when the file reopens one), and undefines at its end every macro it
defines there (a macro that configures an include, defined before it, goes with the
includes). Prints each file that breaks it with the reason, and fails. Arguments: the source
folder, then the files to check (@file: a list of them, one a line); with the source folder
alone, every test file of the tree.
"""
import os
import re
import sys

SKIP = {'build', '.git'}
DEFINE = re.compile(r'^\s*#\s*define\s+(\w+)', re.M)
UNDEF = re.compile(r'^\s*#\s*undef\s+(\w+)', re.M)


def test_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP and not d.startswith('.'))
        if 'tests' not in os.path.relpath(folder, root).split(os.sep):
            continue
        for name in sorted(files):
            if name.endswith('_test.cpp'):
                yield os.path.join(folder, name)


def problems(path):
    stem = os.path.basename(path)[:-len('.cpp')]
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    opening = re.search(r'^\s*namespace\s+' + re.escape(stem) + r'\s*\{', text, re.M)
    if not opening:
        return ['no "namespace %s {" around what follows its includes' % stem]
    # A macro that configures an include (defined before it) belongs to the includes.
    body = text[opening.end():]
    undefined = set(UNDEF.findall(body))
    return ['macro %s is not undefined at the end' % name
            for name in DEFINE.findall(body) if name not in undefined]


def main():
    if len(sys.argv) < 2:
        print('usage: test_files.py <source folder> [test file ...]', file=sys.stderr)
        return 2
    root = sys.argv[1]
    paths = []
    for arg in sys.argv[2:]:
        if arg.startswith('@'):  # a file listing them, one a line
            with open(arg[1:], encoding='utf-8') as f:
                paths += [line.strip() for line in f if line.strip()]
        else:
            paths.append(arg)
    if len(sys.argv) == 2:
        paths = list(test_files(root))
    bad = 0
    for path in paths:
        for problem in problems(path):
            print('%s: %s (see "Notes for developers" in docs/developing.md)'
                  % (os.path.relpath(path, root), problem), file=sys.stderr)
            bad += 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
