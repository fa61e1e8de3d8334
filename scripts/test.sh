#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, HTTP against the real binary,
# integration against a real MariaDB started by the tests, and the UI in
# headless Chromium, after checking the arrows between the source folders.
# Ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/arrows.sh >/dev/null
bash scripts/setup.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j2 --timeout 1200
