#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, HTTP against the real binary,
# integration against a real MariaDB started by the tests, and the UI in
# headless Chromium, after checking the arrows between the source folders;
# then the Windows stage (scripts/test-windows.sh: the program cross-built
# with mingw-w64, its unit suites under Wine, the endpoint suites against
# vintrel.exe). VINTREL_WINDOWS=0 leaves the Windows stage out.
# Ends with the summary of each stage, ctest's for Linux and "N passed,
# N failed" for Windows; the exit status is non-zero when either failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/arrows.sh >/dev/null
bash scripts/setup.sh
bash scripts/build.sh

log=build/ctest-last.log
set +e
(cd build && ctest --output-on-failure -j2 --timeout 1200) 2>&1 | tee "$log"
linux=${PIPESTATUS[0]}
windows=0
if [ "${VINTREL_WINDOWS:-1}" != 0 ]; then
  started=$SECONDS
  bash scripts/test-windows.sh 2>&1 | tee build/windows-last.log
  windows=${PIPESTATUS[0]}
  echo "Windows stage: $((SECONDS - started)) s"
fi
set -e

echo
linux_summary=$(grep -E '[0-9]+% tests passed' "$log" | tail -n 1)
echo "Linux: ${linux_summary:-ctest gave no summary}"
if [ "${VINTREL_WINDOWS:-1}" != 0 ]; then
  echo "Windows: $(tail -n 1 build/windows-last.log)"
fi
[ "$linux" -eq 0 ] && [ "$windows" -eq 0 ]
