#!/usr/bin/env bash
# A throw-away MariaDB server for tests, on 127.0.0.1, with all its files in
# one directory given by the caller. Used by the C++ test programs (through
# tests/support/mariadb.h) and by the browser tests.
#
# Usage:
#   mariadb.sh start <dir> <port>   create <dir> if needed, initialise a data
#                                   directory in <dir>/data on first use, start
#                                   the server on 127.0.0.1:<port> and wait
#                                   (up to 60 s) until it answers; exit 0 when
#                                   it runs, non-zero with the server's log
#                                   tail on standard error otherwise.
#   mariadb.sh sql <dir> [file|-] [client options...]
#                                   run SQL (the file, or standard input for
#                                   "-" or none) as root over the server's
#                                   socket, with any further options for the
#                                   mariadb client (e.g. --skip-column-names);
#                                   the client's DELIMITER command works.
#   mariadb.sh stop <dir>           shut the server down and wait until it has
#                                   ended (killed after 30 s); no-op when it
#                                   does not run. <dir> is left for the caller.
#
# Files in <dir>: data/ (data directory), mariadbd.sock (root logs in here
# through unix-socket authentication), mariadbd.pid, mariadbd.log.
# Root has no TCP login; create users for TCP clients with `sql`. Needs
# Debian's mariadb-server and mariadb-client. Runs the server as the calling
# user (root included).
set -euo pipefail

die() { echo "mariadb.sh: $*" >&2; exit 1; }

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || die "usage: mariadb.sh start <dir> <port> | sql <dir> [file] | stop <dir>"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
sock="$dir/mariadbd.sock"
pidfile="$dir/mariadbd.pid"
logfile="$dir/mariadbd.log"
user=$(id -un)

running() {
  [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null
}

client() {
  mariadb --no-defaults --socket="$sock" --user=root --default-character-set=utf8mb4 "$@"
}

start() {
  local port=$1
  [[ "$port" =~ ^[0-9]+$ ]] || die "port must be a number, got '$port'"
  running && die "a server already runs in $dir"
  # A temp directory of its own: servers of parallel tests sharing /tmp
  # have failed to create or drop their temporary files there.
  mkdir -p "$dir/tmp"
  if [ ! -d "$dir/data/mysql" ]; then
    mariadb-install-db --no-defaults --datadir="$dir/data" --user="$user" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=socket --skip-test-db \
      >"$dir/install.log" 2>&1 || {
        # The server's own error lines come before a long generic help text.
        grep -E '\[(ERROR|Warning)\]|ERROR' "$dir/install.log" | head -n 20 >&2
        tail -n 5 "$dir/install.log" >&2
        die "mariadb-install-db failed"
      }
  fi
  # Settings for a small, fast, disposable server: no binary log, no name
  # resolution, small buffers, and commits that do not wait for the disk.
  /usr/sbin/mariadbd --no-defaults --datadir="$dir/data" --user="$user" \
    --bind-address=127.0.0.1 --port="$port" --socket="$sock" --pid-file="$pidfile" --tmpdir="$dir/tmp" \
    --log-error="$logfile" --skip-name-resolve --skip-log-bin \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=32M \
    --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
    --table-open-cache=4000 --table-definition-cache=4000 \
    --max-connections=300 --wait-timeout=28800 \
    </dev/null >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 600); do
    if mariadb-admin --no-defaults --socket="$sock" --user=root ping >/dev/null 2>&1; then
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      tail -n 30 "$logfile" >&2 || true
      die "the server ended during start-up"
    fi
    sleep 0.1
  done
  tail -n 30 "$logfile" >&2 || true
  kill "$pid" 2>/dev/null || true
  die "the server did not answer within 60 s"
}

stop() {
  running || return 0
  local pid
  pid=$(cat "$pidfile")
  mariadb-admin --no-defaults --socket="$sock" --user=root shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

case "$cmd" in
  start) start "${3:-}" ;;
  sql)
    file=${3:--}
    shift $(( $# < 3 ? $# : 3 ))
    if [ "$file" = "-" ]; then client "$@"; else client "$@" <"$file"; fi
    ;;
  stop) stop ;;
  *) die "unknown command '$cmd'" ;;
esac
