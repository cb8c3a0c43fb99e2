#!/usr/bin/env python3
"""Checks that every include in src/ and include/ points down a layer.

Each folder may include its own headers and those of the folders below it,
as LAYERS lists them; nothing may include a program's folder. The graph of
the includes actually found is printed and must have no circle.

    layering_check.py REPOSITORY
"""
import pathlib
import re
import sys

# Folder -> the folders it may include. "voderi" is the public headers.
LAYERS = {
    "voderi": set(),
    "codec": {"voderi"},
    "format": set(),
    "posix": {"format"},
    "host": {"posix", "format", "voderi"},
    "run": {"host", "format"},
    "output": {"run", "host", "format"},
    "archive": {"output", "run", "host", "format"},
    "driver": {"archive", "output", "run", "host", "format", "voderi"},
    "reader": {"posix", "format", "voderi"},
    "packer": {"posix", "format", "voderi"},
    "tool": {"reader", "packer", "posix", "format", "voderi"},
    "programs/voderi-sfx": {"driver", "host"},
    "programs/unvoderi": {"driver"},
    "programs/voderi": {"tool"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path: pathlib.Path, root: pathlib.Path) -> str:
    parts = path.relative_to(root).parts
    if parts[0] == "include":
        return parts[1]
    if parts[1] == "programs":
        return "programs/" + parts[2]
    return parts[1]


def included_folder(name: str) -> str:
    parts = name.split("/")
    return parts[0] if len(parts) > 1 else ""


def find_circle(graph):
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for target in sorted(graph.get(node, ())):
            if state.get(target) == "open":
                return trail + [node, target]
            if target not in state:
                found = visit(target, trail + [node])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def main() -> int:
    root = pathlib.Path(sys.argv[1]).resolve()
    files = [p for d in ("src", "include") for p in (root / d).rglob("*") if p.suffix in (".cpp", ".hpp", ".h", ".in")]
    graph = {}
    problems = []
    for path in sorted(files):
        folder = folder_of(path, root)
        if folder not in LAYERS:
            problems.append(f"{path.relative_to(root)}: folder '{folder}' has no place in the layers")
            continue
        for name in INCLUDE.findall(path.read_text(errors="replace")):
            target = included_folder(name)
            if target == "" or target == folder:
                continue
            graph.setdefault(folder, set()).add(target)
            if target.startswith("programs") or target not in LAYERS[folder]:
                problems.append(f'{path.relative_to(root)}: includes "{name}", which {folder}/ may not reach')
    for folder in sorted(graph):
        print(f"{folder} -> {', '.join(sorted(graph[folder]))}")
    circle = find_circle(graph)
    if circle:
        problems.append("includes go round in a circle: " + " -> ".join(circle))
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
