#!/usr/bin/env bash
# Builds the web UI (when its sources are present) and the C++ program into build/.
#
# usage: build.sh [TARGET...]   with targets, builds only those (run.sh builds the program alone)
#
# The web UI's type check and bundle are the slow part of a build. They run when
# web/dist has no index.html or when anything under web/ other than dist/ and
# node_modules/ (sources, settings, the lock file) differs from the last build,
# as recorded in build/web-ui.stamp; otherwise web/dist is kept as it is, with
# its time stamps, so the program carrying it is not rebuilt either.
set -euo pipefail
cd "$(dirname "$0")/.."

web_sources_digest() {
  (cd web && find . \( -path ./node_modules -o -path ./dist \) -prune -o -type f -print0 \
     | LC_ALL=C sort -z | xargs -0 sha256sum) | sha256sum | cut -d' ' -f1
}

if [ -f web/package.json ]; then
  stamp=build/web-ui.stamp
  digest=$(web_sources_digest)
  if [ ! -f web/dist/index.html ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$digest" ]; then
    (cd web && npm run build)
    mkdir -p build
    echo "$digest" > "$stamp"
  else
    echo "web UI unchanged since its last build: web/dist kept"
  fi
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
if [ $# -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target "$@"
else
  cmake --build build -j"$(nproc)"
fi
