#!/usr/bin/env bash
# Sets up, builds and starts Vintrel from the repository root, which becomes
# its working directory (config.ini, .vintrel, app_gen/ and resources/ live here).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec ./build/vintrel
