#!/usr/bin/env python3
"""Checks that the relay's includes run one way.

Usage: check_includes.py SRC_DIR LAYERS_FILE

LAYERS_FILE has a line per folder of SRC_DIR, `folder=library:dep,dep`,
written by relay/CMakeLists.txt from each folder's DEPENDS; a line may
also name a single file (`main.cpp=...`) that stands above its folder. A
file in a folder may include its own folder's headers and those of the
folders its library names in DEPENDS; nothing else of SRC_DIR. A library
reached only through another must be named too, so that each folder's
DEPENDS says what it uses.
The dependencies themselves must form no circle. Prints one line per
offending include and exits 1, so that the build stops there.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(path):
    folders, deps = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            folder, rest = line.split("=", 1)
            library, _, named = rest.partition(":")
            folders[library] = folder
            deps[library] = [d for d in named.split(",") if d]
    return folders, deps


def find_circle(deps):
    """A circle of dependencies as a list of libraries, or None."""
    state = {}

    def visit(library, trail):
        state[library] = "open"
        for d in deps.get(library, []):
            if state.get(d) == "open":
                path = trail + [library]
                return path[path.index(d):] + [d]
            if d not in state:
                circle = visit(d, trail + [library])
                if circle:
                    return circle
        state[library] = "done"
        return None

    for library in deps:
        if library not in state:
            circle = visit(library, [])
            if circle:
                return circle
    return None


def below(deps, library):
    """Every library that `library` depends on, directly or through others."""
    seen, todo = set(), list(deps.get(library, []))
    while todo:
        d = todo.pop()
        if d not in seen:
            seen.add(d)
            todo.extend(deps.get(d, []))
    return seen


def folder_of_header(header, known):
    """The longest known folder that `header` lies in, "." for the top."""
    parts = header.split("/")[:-1]
    while parts:
        candidate = "/".join(parts)
        if candidate in known:
            return candidate
        parts.pop()
    return "."


def main(src_dir, layers_path):
    folders, deps = read_layers(layers_path)
    library_of = {folder: library for library, folder in folders.items()}
    circle = find_circle(deps)
    if circle:
        print("check_includes: the folders' libraries depend on each other in a circle: " + " -> ".join(circle))
        return 1
    allowed = {folders[lib]: {folders[d] for d in deps[lib] if d in folders} | {folders[lib]}
               for lib in folders}
    reachable = {folders[lib]: {folders[d] for d in below(deps, lib) if d in folders} for lib in folders}
    faults = []
    for root, _, files in os.walk(src_dir):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src_dir)
            own = rel if rel in library_of else folder_of_header(rel, library_of)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    if not os.path.exists(os.path.join(src_dir, header)):
                        if os.path.exists(os.path.join(root, header)):
                            faults.append(f"{rel}:{number}: \"{header}\" is included without its folder")
                        continue
                    target = folder_of_header(header, library_of)
                    if target in allowed.get(own, set()):
                        continue
                    if target in reachable.get(own, set()):
                        faults.append(f"{rel}:{number}: {own}/ includes {header}, but {library_of.get(own, '?')} "
                                      f"reaches {library_of.get(target, '?')} only through another library: "
                                      f"name it in DEPENDS")
                    else:
                        faults.append(f"{rel}:{number}: {own}/ may not include {header} "
                                      f"({library_of.get(own, '?')} does not depend on {library_of.get(target, '?')})")
    for fault in faults:
        print(f"check_includes: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
