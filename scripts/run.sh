#!/usr/bin/env bash
# The main job on one machine: builds what is there and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/native -DBUILD_TESTING=ON >/dev/null
cmake --build build/native -j"$(nproc)"
echo "run.sh: the window is not built yet; running the encoding checks instead."
ctest --test-dir build/native -L core --output-on-failure
