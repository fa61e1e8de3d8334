#!/usr/bin/env bash
# The Windows stage: cross-builds vintrel.exe and the in-process unit suites
# (scripts/build-win.sh, dependencies cached), runs those suites under Wine
# through ctest, then runs the endpoint suites of the Linux build against
# `wine vintrel.exe` (tests/support/wine-vintrel.sh). Ends with one line
# "N passed, N failed"; exit status 0 only when nothing failed.
#
#   bash scripts/test-windows.sh [ENDPOINT_SUITE...]
#
# Endpoint suites are test programs of build/ that start the program; by
# default all of them. The Linux build (scripts/build.sh) must be configured.
# WINEPREFIX defaults to /var/cache/vintrel-wine (made on first use).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

export WINEPREFIX=${WINEPREFIX:-/var/cache/vintrel-wine}
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No desktop: the program falls back to its headless tray, and Wine opens
# no window for it.
unset DISPLAY WAYLAND_DISPLAY

passed=0
failed=0
summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
fail_stage() {  # fail_stage WHAT: a stage that could not run counts as one failure
  echo "windows: $1" >&2
  failed=$((failed + 1))
}

# 1. Build.
if ! bash scripts/build-win.sh; then
  fail_stage "the Windows build failed"
  summary
  exit 1
fi
exe=$root/build-win/vintrel.exe
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
echo "vintrel.exe imports: $imports"

# 2. Wine: a prefix made once, and one wineserver kept running for the whole
# stage (otherwise every test program pays for starting one, and ctest can
# hang on a server left behind).
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i > /dev/null 2>&1
wineserver -p
trap 'wineserver -k 2>/dev/null' EXIT
wine cmd /c exit > /dev/null 2>&1

# 3. Unit suites under Wine.
ctest_log=$(mktemp)
ctest --test-dir build-win --timeout 600 -j1 > "$ctest_log" 2>&1
grep -E 'tests passed|Failed|\*\*\*' "$ctest_log" | tail -n 30
if line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$ctest_log"); then
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
else
  tail -n 40 "$ctest_log"
  fail_stage "ctest under Wine gave no summary"
fi
rm -f "$ctest_log"

# 4. Endpoint suites against vintrel.exe.
suites=("$@")
if [ ${#suites[@]} -eq 0 ]; then
  suites=(app_test http_server_test catalog_test docs_test docs_sakila_test codegen_test
          codegen_schema_test cli_command_test relay_app_test member_app_test)
fi
if ! nice -n 19 cmake --build build -j"${JOBS:-2}" --target vintrel "${suites[@]}" > /dev/null; then
  fail_stage "the Linux endpoint suites did not build"
  summary
  exit 1
fi
export VINTREL_TEST_BINARY=$root/tests/support/wine-vintrel.sh VINTREL_WIN_EXE=$exe
for suite in "${suites[@]}"; do
  program=$(find build/tests -type f -name "$suite" -perm -u+x | head -n 1)
  if [ -z "$program" ]; then
    fail_stage "no test program $suite"
    continue
  fi
  log=$(mktemp)
  (cd "$(dirname "$program")" && "./$suite") > "$log" 2>&1
  ok=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?.*/\1/p' "$log" | tail -n 1)
  bad=$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below.*/\1/p' "$log" | tail -n 1)
  skipped=$(sed -nE 's/^\[  SKIPPED \] ([0-9]+) tests?.*/\1/p' "$log" | tail -n 1)
  if [ -z "$ok$bad" ]; then
    tail -n 20 "$log"
    fail_stage "$suite ended without a result"
  else
    passed=$((passed + ${ok:-0}))
    failed=$((failed + ${bad:-0}))
    echo "$suite: ${ok:-0} passed, ${bad:-0} failed, ${skipped:-0} skipped (against vintrel.exe)"
    grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | sort -u
  fi
  rm -f "$log"
done

summary
