#!/usr/bin/env python3
"""Fails when one failure number carries two meanings where they could meet.

Lists every named integer status constant of the program's sources (tests and benchmarks
aside): `constexpr` integers and enumerators whose names speak of a failure, a status or a
cancellation. Constants and enumerators of plain enums convert to int silently, so they all
meet; the enumerators of an `enum class` meet only their own type. It refuses:
  - a number defined under two names by two plain constants of two subsystems (top folders),
    or of one file;
  - a number defined twice in one `enum class` under two names;
  - a plain failure constant of 0, the number that means success everywhere;
  - a bare errno number compared in place of its name;
  - a bare number written into a record's error_code, which names its cause by a code;
  - a number that a code saying memory ran out shares with a status code of another cause, for
    a message tells its sentence by the number.
A code that means the same as another is written as that other's name, not as its number.

  check_status_codes.py [TREE] [--list]   (TREE defaults to this work tree)
"""
import collections
import pathlib
import re
import subprocess
import sys

OWN_CODE = ("app", "color", "demosaic", "denoise", "develop", "engine", "export", "lens",
            "platform", "rawdecoder", "settings", "ui")
STATUS_WORDS = re.compile(
    r"Fail|Error|Cancel|Invalid|Missing|Memory|Mismatch|Bad|Unusable|Status|NotIdentified|"
    r"TooSmall|TooLarge|TooMany|NoWriter|Cannot|Unsupported|Incomplete|NotDng|NoRawImage|"
    r"NotBuilt|NullPointer|Ok$|OK$|NoError|Success")
FAILURE_WORDS = re.compile(r"Fail|(?<!No)Error|Cancel|Invalid|Missing|Bad|Unusable|Cannot")
MEMORY_WORDS = re.compile(r"Memory|Alloc")
# The enum classes that take part in the status numbers (platform/foundation/status_code.h).
FAMILY = re.compile(r"kStatusCodeFamily<\s*(\w+)\s*>\s*=\s*true")
INTEGER = r"(?:std::)?(?:int|int8_t|int16_t|int32_t|int64_t|long|short)"
CONSTANT = re.compile(r"^\s*(?:inline\s+)?(?:static\s+)?constexpr\s+" + INTEGER +
                      r"\s+(k\w+)\s*=\s*(-?\d+)\s*;", re.M)
ENUM = re.compile(r"\benum\s+(class\s+|struct\s+)?(\w+)?\s*(?::\s*[\w:]+\s*)?\{([^{}]*)\}", re.S)
ENUMERATOR = re.compile(r"(?:^|,)\s*(\w+)\s*=\s*(-?\d+)\s*(?=,|$)", re.M)
# The errno numbers of a full disk as the file writers report them, spelt bare.
BARE_ERRNO = re.compile(r"[=!]=\s*-\s*(?:28|33|34|36|69)\b|\b-(?:28|33|34|36|69)\s*[=!]=")
# An assignment (or an atomic store) of a plain number to error_code.
BARE_ERROR_CODE = re.compile(r"\berror_code\s*(?:=(?!=)|\)\s*\.\s*store\s*\()\s*-?\s*\d+\b")

Code = collections.namedtuple("Code", "name value path line")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group()), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def sources(tree):
    listed = subprocess.run(["git", "-C", str(tree), "ls-files", "*.h", "*.cpp"],
                            capture_output=True, text=True, check=True).stdout.split()
    return [p for p in listed if p.split("/", 1)[0] in OWN_CODE]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    listing = "--list" in sys.argv[1:]
    tree = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    loose, scoped, problems = [], collections.defaultdict(list), []
    families = set()
    for path in sources(tree):
        text = strip_comments((tree / path).read_text(errors="replace"))
        families.update(FAMILY.findall(text))
        for m in CONSTANT.finditer(text):
            if STATUS_WORDS.search(m.group(1)):
                loose.append(Code(m.group(1), int(m.group(2)), path, line_of(text, m.start(1))))
        for m in ENUM.finditer(text):
            body_start = m.start(3)
            for e in ENUMERATOR.finditer(m.group(3)):
                code = Code(e.group(1), int(e.group(2)), path, line_of(text, body_start + e.start(1)))
                if m.group(1):
                    scoped[(path, m.group(2))].append(code)
                elif STATUS_WORDS.search(code.name):
                    loose.append(code)
        for m in BARE_ERRNO.finditer(text):
            problems.append(f"{path}:{line_of(text, m.start())}: a bare errno number "
                            f"'{m.group().strip()}'; compare with its name")
        for m in BARE_ERROR_CODE.finditer(text):
            problems.append(f"{path}:{line_of(text, m.start())}: a bare number written into "
                            f"error_code ('{m.group().strip()}'); store the code of its cause")

    if listing:
        for c in sorted(loose, key=lambda c: (c.value, c.path)):
            print(f"{c.value:>9} {c.name:<34} {c.path}:{c.line}")
        for (path, enum), codes in sorted(scoped.items()):
            for c in codes:
                print(f"{c.value:>9} {enum + '::' + c.name:<34} {path}:{c.line}")

    by_value = collections.defaultdict(list)
    for c in loose:
        by_value[c.value].append(c)
        if c.value == 0 and FAILURE_WORDS.search(c.name):
            problems.append(f"{c.path}:{c.line}: {c.name} is 0, the number of success")
    for value, codes in sorted(by_value.items()):
        names = {c.name for c in codes}
        if len(names) < 2 or (value == 0 and not any(FAILURE_WORDS.search(n) for n in names)):
            continue
        meet = [a for a in codes for b in codes if a.name != b.name and
                (a.path == b.path or a.path.split("/")[0] != b.path.split("/")[0])]
        if meet:
            where = ", ".join(f"{c.name} ({c.path}:{c.line})" for c in sorted(set(meet)))
            problems.append(f"{value} has {len(set(c.name for c in meet))} meanings: {where}")
    # Every status number by the name it is known by, plain or typed.
    statuses = [c for c in loose] + [
        c._replace(name=f"{enum}::{c.name}") for (path, enum), codes in scoped.items()
        for c in codes if enum in families or STATUS_WORDS.search(c.name)]
    for memory in (c for c in statuses if MEMORY_WORDS.search(c.name.split("::")[-1])):
        others = sorted({c.name for c in statuses if c.value == memory.value and
                         not MEMORY_WORDS.search(c.name.split("::")[-1])})
        if others:
            problems.append(f"{memory.path}:{memory.line}: {memory.name} says memory ran out, but "
                            f"{memory.value} is also {', '.join(others)}; give it a number of "
                            f"its own")
    for (path, enum), codes in scoped.items():
        seen = {}
        for c in codes:
            if c.value in seen:
                problems.append(f"{path}:{c.line}: {enum} gives {c.value} to both "
                                f"{seen[c.value]} and {c.name}")
            seen.setdefault(c.value, c.name)

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} status code problem(s): numbers with two meanings that can meet, "
              "or numbers written without their names")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
