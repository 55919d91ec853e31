#!/usr/bin/env python3
"""Fails when a product header does not compile on its own.

A header that leans on what its includer happened to include first compiles in one unity batch
and not in another, or not at all outside one. Each header is compiled alone, as the only
include of an empty file, with the flags of the library its folder belongs to. A header that its
own source file includes first is proven by that file's object when the build compiled the file
on its own (not in a unity batch); only the others are compiled here.

    check_headers.py BUILD_DIR [TREE]

BUILD_DIR holds the compile_commands.json of a configured build; TREE is the git work tree
whose headers are checked, by default this one.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

# Developer programs and tests may lean on their own includes; the product may not.
NOT_PRODUCT = ("tests/", "fuzz/", "bench/", "tools/")
# Flags whose value is the next argument: kept with it.
FLAGS_WITH_VALUE = ("-I", "-isystem", "-iquote", "-idirafter", "-D", "-U", "-x")
INCLUDE = re.compile(r'\s*#\s*include\s*[<"]([^>"]+)[>"]')
ERROR_LINES_SHOWN = 12


def folder_of(entry_file, build_dir, tree):
    """The source folder a compile command serves: a unity batch sits in the build folder."""
    path = os.path.realpath(entry_file)
    if path.startswith(build_dir + os.sep):
        relative = os.path.relpath(path, build_dir)
        return relative.split("/CMakeFiles/")[0] if "/CMakeFiles/" in relative else None
    if path.startswith(tree + os.sep):
        return os.path.dirname(os.path.relpath(path, tree))
    return None


def syntax_only(arguments):
    """The compile command's flags, without its input, output and dependency files, and
    without the precompiled standard headers, whose includes each header must make itself."""
    kept = []
    rest = iter(arguments[1:])
    for arg in rest:
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            next(rest, None)
        elif arg == "-include":
            value = next(rest, "")
            if "cmake_pch" not in value:
                kept += [arg, value]
        elif arg in FLAGS_WITH_VALUE:
            kept += [arg, next(rest, "")]
        elif arg.startswith("-") and arg not in ("-c", "-MD", "-MMD", "-Winvalid-pch"):
            kept.append(arg)
    return [arguments[0]] + kept + ["-fsyntax-only", "-x", "c++", "-"]


def arguments_of(entry):
    return entry.get("arguments") or shlex.split(entry["command"])


def object_file(entry):
    arguments = arguments_of(entry)
    return arguments[arguments.index("-o") + 1] if "-o" in arguments[:-1] else None


def first_include(source):
    with open(source, encoding="utf-8") as f:
        for line in f:
            match = INCLUDE.match(line)
            if match:
                return match.group(1)
    return None


def proven_by_objects(entries, tree):
    """Headers whose own source file includes them first and was compiled alone."""
    proven = set()
    for entry in entries:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        output = object_file(entry)
        if not source.startswith(tree + os.sep) or not source.endswith(".cpp") or not output:
            continue
        header = os.path.relpath(source, tree)[:-len(".cpp")] + ".h"
        if (os.path.exists(os.path.join(entry["directory"], output)) and
                first_include(source) == header):
            proven.add(header)
    return proven


def load_commands(entries, build_dir, tree):
    commands = {}
    for entry in entries:
        if not entry["file"].endswith((".cpp", ".cxx", ".cc")) or "cmake_pch" in entry["file"]:
            continue
        folder = folder_of(os.path.join(entry["directory"], entry["file"]), build_dir, tree)
        if folder is None or folder.startswith(NOT_PRODUCT) or folder in commands:
            continue
        commands[folder] = (entry["directory"], syntax_only(arguments_of(entry)))
    return commands


def command_for(header, commands):
    folder = os.path.dirname(header)
    while folder:
        if folder in commands:
            return commands[folder]
        folder = os.path.dirname(folder)
    return None


def check(header, command):
    directory, arguments = command
    result = subprocess.run(arguments, cwd=directory, input=f'#include "{header}"\n',
                            capture_output=True, text=True)
    return header, result.returncode, result.stderr


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build_dir = os.path.realpath(sys.argv[1])
    tree = os.path.realpath(sys.argv[2] if len(sys.argv) == 3 else
                            os.path.join(os.path.dirname(__file__), ".."))
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    commands = load_commands(entries, build_dir, tree)
    headers = subprocess.run(["git", "-C", tree, "ls-files", "*.h"], capture_output=True,
                             text=True, check=True).stdout.split()
    headers = [h for h in headers if not h.startswith(NOT_PRODUCT)]
    proven = proven_by_objects(entries, tree)

    failures = []
    unbuilt = []
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        jobs = []
        for header in headers:
            if header in proven:
                continue
            command = command_for(header, commands)
            if command is None:
                unbuilt.append(header)
            else:
                jobs.append(pool.submit(check, header, command))
        for job in jobs:
            header, status, errors = job.result()
            if status != 0:
                failures.append(header)
                print(f"{header} does not compile on its own:")
                print("\n".join(errors.splitlines()[:ERROR_LINES_SHOWN]))
    for header in unbuilt:
        print(f"{header}: no library of the build compiles its folder")
    if failures or unbuilt:
        sys.exit(f"headers: {len(failures) + len(unbuilt)} of {len(headers)} headers fail")
    print(f"headers: each of the {len(headers)} headers compiles on its own "
          f"({len(proven)} proven by their sources' objects)")


if __name__ == "__main__":
    main()
