#!/usr/bin/env python3
"""Keeps every run to one deadline: only a run's start makes one.

A run (a download, a connection test, a template run, a GPS add, a look-up of its own) fixes its
deadline once, when it starts, and hands it down to every step; a step that made a fresh one
(`Deadline::In`, or `PageDeadline`, which gives a page a run of its own) would let its time-out
add up with its neighbours' past what the run may take. A step with a time-out of its own takes
`run.Within(ms)`, which ends by the earlier of the two. The places below make one, each for the
reason given; any other place in the product's code fails this check. Tests, fuzz targets and
benchmarks may make what they like.

Exits 1 with one line per place that makes a deadline and is not listed.
"""
import os
import re
import sys

MAKERS = re.compile(r'\bDeadline::In\s*\(|\bPageDeadline\s*\(')
SOURCE_ENDINGS = ('.h', '.cpp')
EXEMPT_PARTS = {'tests', 'fuzz', 'bench', 'build'}

# File: why it may make a deadline.
ALLOWED = {
    'platform/kernel/deadline.h': 'the type itself',
    'fetch/download/RunDeadline.cpp': "a download run's start, and its connection set-up's share",
    'fetch/download/UpdaterFetch.h': 'declares PageDeadline',
    'fetch/download/UpdaterFetch.cpp': 'PageDeadline: a page that is a run of its own',
    'fetch/locations/GpsPosition.cpp': "a GPS add's start",
    'fetch/gps/GPSPort.cpp': "a port probe's start",
    'updater/engine/shell/UpdaterTasks.cpp': "the icon search's start, a run of its own",
    'settings/locations/StationLookup.cpp': "the settings program's look-up of an archive on the device",
}


def makers(root):
    found = []
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        parts = set(rel_folder.split(os.sep))
        dirs[:] = [d for d in dirs if not d.startswith('.') and d not in EXEMPT_PARTS]
        if parts & EXEMPT_PARTS:
            continue
        for name in files:
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    code = line.split('//', 1)[0]
                    if MAKERS.search(code):
                        found.append((rel, number, line.strip()))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    bad = [(rel, number, text) for rel, number, text in makers(root) if rel not in ALLOWED]
    for rel, number, text in bad:
        print(f'{rel}:{number}: a deadline made inside a run; hand the run\'s down instead: {text}')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
