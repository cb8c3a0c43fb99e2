#!/usr/bin/env python3
"""The README's sample outputs are the demo's own: runs scripts/demo.sh on a
build and finds, in what it prints, every code block of README.md that
follows the line "<!-- the demo's output -->".

    readme_check.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys

MARK = "<!-- the demo's output -->"


def samples(readme):
    """The text of each code block right after the mark."""
    blocks = []
    for match in re.finditer(re.escape(MARK) + r"\n```[a-z]*\n(.*?)```\n", readme, re.S):
        blocks.append(match.group(1))
    return blocks


def main():
    source, build = sys.argv[1], sys.argv[2]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    wanted = samples(readme)
    if readme.count(MARK) != len(wanted) or not wanted:
        print("readme: a mark without a code block right after it, or no mark at all")
        return 1
    demo = subprocess.run([os.path.join(source, "scripts", "demo.sh")], env=dict(os.environ, BUILD=build),
                          capture_output=True, text=True, check=False)
    if demo.returncode != 0:
        print(demo.stdout + demo.stderr)
        print(f"readme: the demo failed with status {demo.returncode}")
        return 1
    missing = [block for block in wanted if block not in demo.stdout]
    for block in missing:
        print("readme: the demo does not print this sample:\n" + block)
    if missing:
        print("the demo printed:\n" + demo.stdout)
        return 1
    print(f"readme: {len(wanted)} samples, each the demo's own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
