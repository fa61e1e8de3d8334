#!/usr/bin/env bash
# Builds the web UI (when its sources are present) and the C++ program into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f web/package.json ]; then
  (cd web && npm run build)
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
