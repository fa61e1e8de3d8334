#!/usr/bin/env bash
# Cross-builds the Windows program (build-win/vintrel.exe) with mingw-w64,
# against the libraries of scripts/build-win-deps.sh (built once, cached).
#
# usage: build-win.sh [TARGET...]   with targets, builds only those
#
# VINTREL_WIN_BUILD moves the build folder (default build-win); VINTREL_WIN_TESTS=OFF
# leaves the test programs out. The web UI is embedded as the Linux build
# embeds it: build web/dist first (scripts/build.sh) to carry the real UI.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=$(bash scripts/build-win-deps.sh | tail -n 1)
dir=${VINTREL_WIN_BUILD:-build-win}
mkdir -p "$dir"
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
nice -n 19 cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw64.cmake" -DVINTREL_WIN_DEPS="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DVINTREL_BENCH=OFF -DVINTREL_TESTS="${VINTREL_WIN_TESTS:-ON}" \
  -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON "${launcher[@]}" > "$dir/configure.log" \
  || { cat "$dir/configure.log"; exit 1; }
if [ $# -gt 0 ]; then
  nice -n 19 cmake --build "$dir" -j"${JOBS:-2}" --target "$@"
else
  nice -n 19 cmake --build "$dir" -j"${JOBS:-2}"
fi
