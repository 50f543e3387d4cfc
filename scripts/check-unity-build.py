#!/usr/bin/env python3
"""Finds the files of each engine library or test program that cannot share a unit of the unity build.

Compiles every library of a unity build tree (configured with -DORVALIS_UNITY=ON) as one
translation unit, syntax only, so that any two of its files that define the same name at
file scope collide whatever batches CMake makes, and prints the collisions: the file that
must leave the unit (or rename its name) and the definition it meets. Takes a minute or
two, where building the units takes many. Exit status 1 when anything collides.

Usage: scripts/check-unity-build.py BUILD_DIR [LIBRARY...] (default: every library)
A file listed in cmake/UnityBuild.cmake is already compiled on its own and is not checked.
"""
import json
import os
import re
import shlex
import subprocess
import sys


def main():
    build = sys.argv[1]
    commands = json.load(open(os.path.join(build, "compile_commands.json")))
    units = {}
    command_of = {}
    for entry in commands:
        match = re.search(r"(.*/Unity)/unity_(\d+)_cxx\.cxx$", entry["file"])
        if match:
            units.setdefault(match.group(1), []).append((int(match.group(2)), entry["file"]))
            command_of.setdefault(match.group(1), entry["command"])
    if not units:
        sys.exit(f"no unity units in {build}: configure it with -DORVALIS_UNITY=ON")
    found = False
    for folder, files in sorted(units.items()):
        library = os.path.basename(os.path.dirname(folder)).removesuffix(".dir")
        if len(sys.argv) > 2 and library not in sys.argv[2:]:
            continue
        whole = os.path.join(folder, "whole-library-check.cpp")
        with open(whole, "w") as out:
            for _, unit in sorted(files):
                out.writelines(line for line in open(unit) if line.startswith("#include"))
        # The unit's own command, syntax only, without the code-generation flags.
        # A test program's precompiled header is left out: it was built with the sanitizers
        # this check drops; its header is read as text instead.
        args, skip = [], 0
        for arg in shlex.split(command_of[folder]):
            if skip:
                skip -= 1
            elif arg in ("-o", "-c"):
                skip = 1
            elif arg == "-include-pch" and args and args[-1] == "-Xclang":
                args.pop()
                skip = 2
            elif not re.match(r"-(fsanitize|g|O|Werror|W)", arg):
                args.append(arg)
        result = subprocess.run(args + ["-fsyntax-only", "-ferror-limit=0", "-w", whole],
                                capture_output=True, text=True)
        for line in result.stderr.splitlines():
            if re.search(r": error: |: note: (previous definition|candidate)", line):
                found = True
                print(f"{library}: {line}")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
