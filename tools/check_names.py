#!/usr/bin/env python3
"""Holds the naming rule: an upper-case identifier in the C++ code is a design name
listed in docs/design_names.txt (with the file that holds it) or a macro; the
project's own names are snake_case (functions, members, variables, constants,
enumerators) and CamelCase (types).

Usage: check_names.py [--list]   --list prints every upper-case name the code uses
that is not a macro, with the first file that uses it, in the list's own form.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LIST = os.path.join(ROOT, "docs", "design_names.txt")
# The benchmark is left out: it includes the headers of libraries that a machine which
# only builds and tests does not have, so their macros could not be told from names.
FOLDERS = ("src", "tests")
ENDINGS = (".h", ".cpp", ".h.in")
# Upper-case names that system and test libraries declare as types or functions,
# not as macros, so that the preprocessor's list does not hold them.
LIBRARY_NAMES = {"FILE", "DIR"}

UPPER = re.compile(r"^[A-Z][A-Z0-9_]*[A-Z0-9]$")
TOKEN = re.compile(
    r'//[^\n]*'                      # line comment
    r'|/\*.*?\*/'                    # block comment
    r'|R"([^(\s]*)\(.*?\)\1"'        # raw string
    r'|"(?:\\.|[^"\\\n])*"'          # string
    r"|'(?:\\.|[^'\\\n])*'"          # character
    r'|^[ \t]*#[^\n]*(?:\\\n[^\n]*)*'  # preprocessor line
    r'|[A-Za-z_][A-Za-z0-9_]*',      # identifier
    re.S | re.M)
DEFINE = re.compile(r'^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)', re.M)
SYSTEM_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*<([^>]+)>', re.M)
# The macros that the build defines on the compiler's command line.
BUILD_DEFINITIONS = re.compile(r'compile_definitions\(([^)]*)\)', re.S)
BUILD_MACRO = re.compile(r'(?<![\w$"{])([A-Z][A-Z0-9_]*)(?==|\s|$)')


def sources():
    for folder in FOLDERS:
        for top, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(ENDINGS):
                    yield os.path.join(top, name)


def code_identifiers(text):
    for match in TOKEN.finditer(text):
        word = match.group(0)
        if word[0].isalpha() or word[0] == "_":
            yield word


def library_macros(headers):
    """The macros that the system and test headers the code includes define."""
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, "probe.cpp")
        with open(probe, "w") as out:
            for header in sorted(headers):
                out.write("#if __has_include(<%s>)\n#include <%s>\n#endif\n" % (header, header))
        compiler = os.environ.get("CXX", "g++")
        done = subprocess.run([compiler, "-std=c++20", "-E", "-dM", probe],
                              capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit("names: the preprocessor failed:\n" + done.stderr)
        return set(DEFINE.findall(done.stdout))


def build_macros():
    found = set()
    for folder in FOLDERS:
        for top, dirs, files in os.walk(os.path.join(ROOT, folder)):
            if "CMakeLists.txt" in files:
                with open(os.path.join(top, "CMakeLists.txt")) as cmake:
                    for call in BUILD_DEFINITIONS.findall(cmake.read()):
                        found.update(w for w in BUILD_MACRO.findall(call)
                                     if w not in ("PRIVATE", "PUBLIC", "INTERFACE"))
    return found


def read_list():
    listed = {}
    with open(LIST) as lines:
        for number, line in enumerate(lines, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if len(words) != 2:
                sys.exit("names: %s:%d: want NAME FILE" % (LIST, number))
            listed[words[0]] = words[1]
    return listed


def main():
    texts = {}
    for path in sources():
        with open(path, encoding="utf-8", errors="replace") as source:
            texts[os.path.relpath(path, ROOT)] = source.read()
    macros = set(LIBRARY_NAMES) | build_macros()
    headers = set()
    for text in texts.values():
        macros.update(DEFINE.findall(text))
        headers.update(SYSTEM_INCLUDE.findall(text))
    macros |= library_macros(headers)

    used = {}  # name -> files whose code uses it
    for path, text in texts.items():
        for word in code_identifiers(text):
            if UPPER.match(word) and word not in macros:
                used.setdefault(word, []).append(path)

    if "--list" in sys.argv[1:]:
        for name in sorted(used):
            print(name, min(used[name], key=lambda p: (not p.startswith("src/"), p)))
        return 0

    listed = read_list()
    problems = []
    for name in sorted(used):
        if name not in listed:
            problems.append("%s: %s is upper case but not a design name of %s" %
                            (used[name][0], name, os.path.relpath(LIST, ROOT)))
    for name, path in sorted(listed.items()):
        if path not in texts or name not in set(code_identifiers(texts[path])):
            problems.append("%s: %s lists %s in %s, whose code does not use it" %
                            (os.path.relpath(LIST, ROOT), name, name, path))
    for line in problems:
        print(line)
    if problems:
        print("names: %d problem(s); the project's own names are snake_case, types CamelCase"
              % len(problems))
        return 1
    print("names: every upper-case identifier is a design name or a macro")
    return 0


if __name__ == "__main__":
    sys.exit(main())
