#!/usr/bin/env python3
"""Fails when files of the guarded folders take part in an include cycle.

A file's header and source count as one unit (foo.h and foo.cpp), so a dispatcher whose source
includes a rule that includes the dispatcher's header back is a cycle. Checks the git work tree
given as the argument, by default this one.
"""
import os
import re
import subprocess
import sys

# Folders whose files must stay out of every cycle; a listed folder ending in "/*" covers only
# the files directly in it, otherwise its sub-folders too.
GUARDED = [
    "rawdecoder/*",
    "rawdecoder/dng_bridge/",
    "rawdecoder/record/",
    "rawdecoder/ifd/",
    "rawdecoder/makernotes/",
    "rawdecoder/identify/",
]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def guarded(unit):
    folder = os.path.dirname(unit) + "/"
    for entry in GUARDED:
        if entry.endswith("/*"):
            if folder == entry[:-1]:
                return True
        elif folder.startswith(entry):
            return True
    return False


def include_graph():
    listed = subprocess.run(["git", "ls-files", "*.h", "*.cpp"], capture_output=True,
                            text=True, check=True).stdout.split()
    files = set(listed)
    graph = {}
    for path in listed:
        unit = os.path.splitext(path)[0]
        with open(path, encoding="utf-8", errors="replace") as source:
            for line in source:
                match = INCLUDE.match(line)
                if match and match.group(1) in files:
                    target = os.path.splitext(match.group(1))[0]
                    if target != unit:
                        graph.setdefault(unit, set()).add(target)
    return graph


def cycles(graph):
    """The strongly connected components of more than one unit (Tarjan, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph.get(root, ()))))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            unit, targets = work[-1]
            target = next(targets, None)
            if target is not None:
                if target not in index:
                    index[target] = low[target] = len(index)
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(graph.get(target, ())))))
                elif target in on_stack:
                    low[unit] = min(low[unit], index[target])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[unit])
            if low[unit] == index[unit]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == unit:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    os.chdir(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    bad = [c for c in cycles(include_graph()) if any(guarded(unit) for unit in c)]
    for component in bad:
        print("include cycle: " + " ".join(component))
    if bad:
        print(f"include cycles: {len(bad)} reach a guarded folder", file=sys.stderr)
        return 1
    print("include cycles: none in the guarded folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
