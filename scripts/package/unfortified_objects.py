#!/usr/bin/python3
"""Prints, a line each, the source files that a build's compile commands compile without
-D_FORTIFY_SOURCE=2; prints nothing when every one has it. The commands are read as JSON, and a
command given as one string is split into words as the shell splits it.

  scripts/package/unfortified_objects.py BUILD_DIR/compile_commands.json
"""
import json
import shlex
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} COMPILE_COMMANDS_JSON")
    with open(sys.argv[1], encoding="utf-8") as commands:
        entries = json.load(commands)
    for entry in entries:
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        if "-D_FORTIFY_SOURCE=2" not in words:
            print(entry["file"])


if __name__ == "__main__":
    main()
