#!/usr/bin/env python3
"""Keeps the house's floors: no include runs back up a floor.

The root's floors.txt says which library may include which; each library's own floors.txt says
which of its folders may include which. A line is `FOLDER: FOLDER FOLDER ...` naming what that
folder may include besides itself (and, for a library's folders, anything of a lower library).
Folders are paths under the library ("text", "engine/shell"); a file belongs to the longest folder
listed that contains it. Tests and fuzz targets sit beside the code they try and may include
anything, but for another program's headers. The tables must have no cycle, so that "lower" means
something.

The programs stand side by side: none may use another, directly or through a library under it
(what two programs share lives in a library below both), and a program's tests and fuzz targets
include nothing of another program either. The tools and the benchmarks may use any.

Exits 1 with one line per include that breaks a floor, per folder that no table places, per
cycle and per program that may use another.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.cc', '.c')
EXEMPT_PARTS = {'tests', 'fuzz'}
PROGRAMS = ('settings', 'today', 'console', 'updater', 'stub', 'about', 'apilib', 'installer')


def read_table(path):
    table = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            if ':' not in line:
                sys.exit(f'{path}:{number}: expected "FOLDER: FOLDER ..."')
            name, deps = line.split(':', 1)
            table[name.strip()] = set(deps.split())
    return table


def find_cycle(table):
    state = {}

    def visit(node, trail):
        state[node] = 1
        for dep in sorted(table.get(node, ())):
            if state.get(dep) == 1:
                return trail + [node, dep]
            if dep not in state:
                found = visit(dep, trail + [node])
                if found:
                    return found
        state[node] = 2
        return None

    for node in sorted(table):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def owner(folders, relpath):
    """The longest listed folder containing relpath, or None."""
    best = None
    for folder in folders:
        if relpath == folder or relpath.startswith(folder + '/'):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def sources(root, library):
    """(path under the library, full path, whether it is a test's or a fuzz target's) per file."""
    base = os.path.join(root, library)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames.sort()
        relative_dir = os.path.relpath(dirpath, base)
        exempt = any(part in EXEMPT_PARTS for part in relative_dir.split(os.sep))
        for name in sorted(filenames):
            if name.endswith(SOURCE_ENDINGS):
                full = os.path.join(dirpath, name)
                yield os.path.relpath(full, base), full, exempt


def programs_reached(libraries, program):
    """The other programs `program` may use through the root table, each with the way it goes."""
    found = {}
    trail = {program: [program]}
    todo = [program]
    while todo:
        library = todo.pop()
        for used in sorted(libraries.get(library, ())):
            if used in trail:
                continue
            trail[used] = trail[library] + [used]
            if used in PROGRAMS:
                found[used] = trail[used]
            todo.append(used)
    return found


def program_faults(libraries):
    faults = []
    for program in PROGRAMS:
        for other, way in sorted(programs_reached(libraries, program).items()):
            faults.append(f'floors.txt: the program {program} may use the program {other} ('
                          + ' -> '.join(way) + '); what two programs share belongs below both')
    return faults


def other_programs_included(library, relpath, full):
    """A program's test or fuzz target including another program's headers."""
    faults = []
    if library not in PROGRAMS:
        return faults
    for target in includes(full):
        top = target.split('/', 1)[0]
        if top in PROGRAMS and top != library:
            faults.append(f'{library}/{relpath}: includes {target}, a header of the program {top}')
    return faults


def includes(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return INCLUDE.findall(f.read())


def check(root):
    faults = []
    libraries = read_table(os.path.join(root, 'floors.txt'))
    cycle = find_cycle(libraries)
    if cycle:
        faults.append('floors.txt: libraries use each other: ' + ' -> '.join(cycle))
    faults.extend(program_faults(libraries))
    for library, allowed_libraries in sorted(libraries.items()):
        table_path = os.path.join(root, library, 'floors.txt')
        folders = read_table(table_path) if os.path.exists(table_path) else {}
        cycle = find_cycle(folders)
        if cycle:
            faults.append(f'{library}/floors.txt: folders use each other: ' + ' -> '.join(cycle))
        for relpath, full, exempt in sources(root, library):
            if exempt:
                faults.extend(other_programs_included(library, relpath, full))
                continue
            folder = owner(folders, os.path.dirname(relpath)) if folders else ''
            if folder is None:
                faults.append(f'{library}/{relpath}: its folder is on no floor of {library}/floors.txt')
                continue
            for target in includes(full):
                top = target.split('/', 1)[0]
                if top not in libraries:
                    continue  # a header beside it, or not the house's
                if top != library:
                    if top not in allowed_libraries:
                        faults.append(f'{library}/{relpath}: includes {target}, but {library} may not use {top}')
                    continue
                if not folders:
                    continue
                inner = target.split('/', 1)[1] if '/' in target else ''
                target_folder = owner(folders, os.path.dirname(inner))
                if target_folder is None or target_folder == folder:
                    continue
                if target_folder not in folders[folder]:
                    faults.append(f'{library}/{relpath}: includes {target}, a floor {library}/{folder} may not use')
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} includes or folders break the floors')
        return 1
    print('floors kept')
    return 0


if __name__ == '__main__':
    sys.exit(main())
