#!/usr/bin/env bash
# A throw-away PostgreSQL 15 server for tests, on 127.0.0.1, with all its
# files in one directory given by the caller. Used by the C++ test programs
# (through tests/support/postgres.h) and by the benchmarks.
#
# Usage:
#   postgres.sh start <dir> <port>  create <dir> if needed, initialise a data
#                                   directory in <dir>/data on first use, start
#                                   the server on 127.0.0.1:<port> (its unix
#                                   socket in <dir>) and wait (up to 60 s)
#                                   until it answers; exit 0 when it runs,
#                                   non-zero with the server's log tail on
#                                   standard error otherwise.
#   postgres.sh sql <dir> <port> [file|-] [psql options...]
#                                   run SQL (the file, or standard input for
#                                   "-" or none) as the superuser over the
#                                   socket with psql, stopping at the first
#                                   error, with any further psql options.
#   postgres.sh stop <dir>          shut the server down (fast) and wait until
#                                   it has ended; no-op when it does not run.
#
# The superuser is "postgres" and logs in over the socket without a
# password (trust); every TCP login needs a password (scram-sha-256). Create
# users for TCP clients with `sql`. Needs Debian's postgresql-15. Root cannot
# run the server, so under root it runs as the "postgres" system user, which
# is given the directory.
set -euo pipefail

die() { echo "postgres.sh: $*" >&2; exit 1; }

bin=/usr/lib/postgresql/15/bin
cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || die "usage: postgres.sh start <dir> <port> | sql <dir> <port> [file] | stop <dir>"
[ -x "$bin/initdb" ] || die "PostgreSQL 15 is not installed ($bin/initdb missing)"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data="$dir/data"
logfile="$dir/postgres.log"

# Runs a server program as the user that owns the server's files.
as_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

start() {
  local port=$1
  [[ "$port" =~ ^[0-9]+$ ]] || die "port must be a number, got '$port'"
  if [ "$(id -u)" = 0 ]; then
    chown postgres: "$dir"
    # The server's user must be able to pass through every directory above.
    local up=$dir
    while up=$(dirname "$up") && [ "$up" != / ]; do
      [ -n "$(find "$up" -maxdepth 0 -perm -o+x)" ] || chmod o+x "$up"
    done
  fi
  if [ ! -f "$data/PG_VERSION" ]; then
    as_owner "$bin/initdb" -D "$data" -U postgres -E UTF8 --locale=C.UTF-8 \
      --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 \
      || { tail -n 20 "$dir/initdb.log" >&2; die "initdb failed"; }
  fi
  # A small, fast, disposable server: no durability, loopback only.
  as_owner "$bin/pg_ctl" -D "$data" -l "$logfile" -w -t 60 start -o \
    "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories='$dir' -c fsync=off \
     -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 -c shared_buffers=64MB" \
    >/dev/null 2>&1 || { tail -n 30 "$logfile" >&2 || true; die "the server did not start"; }
}

stop() {
  [ -f "$data/postmaster.pid" ] || return 0
  as_owner "$bin/pg_ctl" -D "$data" -m fast -w -t 30 stop >/dev/null 2>&1 \
    || as_owner "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
}

case "$cmd" in
  start) start "${3:-}" ;;
  sql)
    port=${3:-}
    file=${4:--}
    shift $(( $# < 4 ? $# : 4 ))
    set -- psql -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres "$@"
    if [ "$file" = "-" ]; then "$@"; else "$@" <"$file"; fi
    ;;
  stop) stop ;;
  *) die "unknown command '$cmd'" ;;
esac
