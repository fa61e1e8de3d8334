#!/usr/bin/env bash
# Stands in for the program in the suites that start it: runs the Windows
# build under Wine with the same arguments, standard streams and exit status.
#   VINTREL_TEST_BINARY=tests/support/wine-vintrel.sh VINTREL_WIN_EXE=build-win/vintrel.exe ...
# SIGINT and SIGTERM both reach the program as Ctrl-C (Wine turns SIGINT into
# the console event; SIGTERM would end Wine at once, without the quit path).
set -u
exe=${VINTREL_WIN_EXE:?VINTREL_WIN_EXE names vintrel.exe}
export WINEDEBUG=${WINEDEBUG:--all}
exec 3<&0
wine "$exe" "$@" <&3 &
child=$!
exec 3<&-
trap 'kill -INT "$child" 2>/dev/null' INT TERM
while :; do
  wait "$child"
  status=$?
  # A signal interrupts wait (status above 128) while the child lives on.
  kill -0 "$child" 2>/dev/null || exit "$status"
done
