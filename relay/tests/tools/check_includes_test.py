#!/usr/bin/env python3
"""The include checker on small trees of its own: what it lets through and
what it stops. Usage: check_includes_test.py PATH_TO_check_includes.py"""
import os
import subprocess
import sys
import tempfile

CHECKER = sys.argv[1]
LAYERS = "text=lib_text:\nservice=lib_service:lib_text\nserver=lib_server:lib_text\n.=lib_top:lib_service,lib_server\n"

CASES = [
    # (what, files {path: content}, layers, expected exit, text expected in the output)
    ("includes running down pass",
     {"service/a.cpp": '#include "service/a.h"\n#include "text/t.h"\n', "service/a.h": "", "text/t.h": "",
      "main.cpp": '#include "service/a.h"\n'}, LAYERS, 0, ""),
    ("an include running up fails",
     {"text/t.h": '#include "service/a.h"\n', "service/a.h": ""}, LAYERS, 1, "text/t.h:1: text/ may not include service/a.h"),
    ("a library reached only through another must be named",
     {"main.cpp": '#include "text/t.h"\n', "text/t.h": ""}, LAYERS, 1,
     "main.cpp:1: ./ includes text/t.h, but lib_top reaches lib_text only through another library"),
    ("siblings may not include each other",
     {"server/s.cpp": '#include "service/a.h"\n', "service/a.h": ""}, LAYERS, 1, "server/ may not include"),
    ("a header named without its folder fails",
     {"service/a.cpp": '#include "a.h"\n', "service/a.h": ""}, LAYERS, 1, "without its folder"),
    ("a circle of libraries fails",
     {"text/t.h": ""}, "text=lib_text:lib_service\nservice=lib_service:lib_text\n", 1, "circle"),
    ("a file of its own layer may include what its folder may not",
     {"main.cpp": '#include "tools/c.h"\n', "tools/c.h": '#include "t.h"\n', "t.h": ""},
     "text=lib_text:\n.=lib_top:lib_text\ntools=lib_tools:lib_top\nmain.cpp=lib_main:lib_tools\n", 0, ""),
    ("the rest of that folder may not",
     {"other.cpp": '#include "tools/c.h"\n', "tools/c.h": ""},
     "text=lib_text:\n.=lib_top:lib_text\ntools=lib_tools:lib_top\nmain.cpp=lib_main:lib_tools\n", 1,
     "other.cpp:1: ./ may not include tools/c.h"),
    ("system headers and outside headers are not judged",
     {"text/t.cpp": '#include <string>\n#include "gtest/gtest.h"\n'}, LAYERS, 0, ""),
]

failures = 0
for what, files, layers, status, text in CASES:
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        for path, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as f:
                f.write(content)
        layers_path = os.path.join(root, "layers.txt")
        with open(layers_path, "w") as f:
            f.write(layers)
        run = subprocess.run([sys.executable, CHECKER, src, layers_path], capture_output=True, text=True)
        if run.returncode != status or text not in run.stdout:
            failures += 1
            print(f"FAILED: {what}: exit {run.returncode} (wanted {status}), output:\n{run.stdout}{run.stderr}")
print(f"{len(CASES) - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
