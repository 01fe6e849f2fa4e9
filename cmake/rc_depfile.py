#!/usr/bin/env python3
"""Adds the files a resource script names (pictures, text data) to the depfile that the
preprocessor wrote for its #include lines, so that changing such a file rebuilds the .res.

usage: rc_depfile.py DEPFILE DIR...
"""
import os
import re
import sys

QUOTED = re.compile(r'"((?:[^"\\]|\\.)+)"')


def main():
    depfile, dirs = sys.argv[1], sys.argv[2:]
    with open(depfile, encoding="utf-8") as f:
        text = f.read()
    target, _, deps = text.partition(":")
    scripts = [d for d in deps.replace("\\\n", " ").split() if d]
    found = []
    for script in scripts:
        if not script.endswith((".rc", ".rc2", ".h")) or not os.path.exists(script):
            continue
        base = os.path.dirname(script)
        with open(script, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.lstrip().startswith(("#", "//")):
                    continue
                for name in QUOTED.findall(line):
                    name = name.replace("\\\\", "/").replace("\\", "/")
                    if "." not in os.path.basename(name):
                        continue
                    for d in [base] + dirs:
                        path = os.path.join(d, name)
                        if os.path.isfile(path):
                            found.append(os.path.abspath(path))
                            break
    if found:
        extra = " ".join(p.replace(" ", "\\ ") for p in sorted(set(found)))
        with open(depfile, "w", encoding="utf-8") as f:
            f.write(text.rstrip("\n") + " \\\n " + extra + "\n")


if __name__ == "__main__":
    main()
