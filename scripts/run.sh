#!/usr/bin/env bash
# Sets up, builds and starts Vintrel from the repository root, which becomes
# its working directory (config.ini, .vintrel, app_gen/ and resources/ live here).
# On a machine where it has run before, the set-up finds everything installed
# with one package query and the web UI is rebuilt only when its sources or
# lock file changed (see build.sh), so a restart takes a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh vintrel
exec ./build/vintrel
