#!/usr/bin/env python3
"""Refuses an #include against the direction of the data flow, an include cycle, and a way out of
the program (exit, abort, console output) outside src/driver.

Usage: check_layers.py [SRC_DIR]    (default: the src folder next to this script)
Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import sys

# The folders each folder may include from, besides itself. The same graph as the CMake libraries.
ALLOWED = {
    "geometry": set(),
    "job": {"geometry"},
    "input": {"job", "geometry"},
    "placement": {"job", "geometry"},
    "search": {"placement", "job", "geometry"},
    "output": {"placement", "job", "geometry"},
    "driver": {"output", "search", "input", "placement", "job", "geometry"},
    # The web app runs the program as child processes: it may know the driver's settings and
    # messages and the result's JSON, never the placement or the search.
    "web": {"driver", "output", "job", "geometry"},
}
# The program's entry, which starts either the nesting run or the web app (`sheetnest serve`).
ENTRY = "driver/main.cpp"
ENTRY_MAY_ALSO = {"web"}
# The folders that are programs of their own and so may print and end the process.
PROGRAMS = {"driver", "web"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Ways out of the program and onto the console, which only the driver may take. The one warning
# reporter (geometry/diagnostics.cpp) writes its default sink to standard error.
EXITS = re.compile(r"\b(std::)?(exit|_Exit|quick_exit|abort|terminate|MPI_Abort)\s*\(|"
                   r"\bstd::(cout|cerr|clog)\b|\b(printf|puts|perror)\s*\(|\b(stdout|stderr)\b")
REPORTER = "geometry/diagnostics.cpp"


def sources(src):
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith((".hpp", ".cpp", ".h")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, src).replace(os.sep, "/"), path


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(\\.|[^"\\])*"', '""', text)


def check(src):
    faults = []
    includes = {}
    for rel, path in sources(src):
        layer = rel.split("/")[0]
        if layer not in ALLOWED:
            faults.append(f"{rel}: folder '{layer}' is not a known layer")
            continue
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        includes[rel] = []
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            includes[rel].append(target)
            other = target.split("/")[0]
            if "/" not in target:
                faults.append(f"{rel}:{number}: include \"{target}\" without its folder")
            elif rel == ENTRY and other in ENTRY_MAY_ALSO:
                continue
            elif other != layer and other not in ALLOWED[layer]:
                faults.append(f"{rel}:{number}: {layer} may not include {target} "
                              f"(against the data flow)")
        if layer not in PROGRAMS and rel != REPORTER:
            code = strip_comments("\n".join(lines)).splitlines()
            for number, line in enumerate(code, 1):
                m = EXITS.search(line)
                if m:
                    faults.append(f"{rel}:{number}: '{m.group(0).strip()}' outside src/driver")
    faults.extend(cycles(includes))
    return faults


def cycles(includes):
    found = []
    state = {}

    def visit(node, stack):
        state[node] = "open"
        stack.append(node)
        for target in includes.get(node, []):
            if target not in includes:
                continue
            if state.get(target) == "open":
                loop = stack[stack.index(target):] + [target]
                found.append("include cycle: " + " -> ".join(loop))
            elif target not in state:
                visit(target, stack)
        stack.pop()
        state[node] = "done"

    for node in sorted(includes):
        if node not in state:
            visit(node, [])
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s) in {src}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
