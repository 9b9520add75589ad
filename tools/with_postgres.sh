#!/usr/bin/env bash
# Runs a command with a throwaway local PostgreSQL server and points libpq at it through the
# PG* environment variables. When PGHOST is already set, the command runs against that server.
set -euo pipefail

if [ -n "${PGHOST:-}" ]; then
  exec "$@"
fi

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "with_postgres: no PostgreSQL server installed; database tests run on SQLite only" >&2
  exec "$@"
fi

# The server's files go to a memory-backed folder when it has room: nothing of it outlives the run,
# and the tests clone a database for nearly every case.
base=/tmp
if [[ -d /dev/shm && -w /dev/shm ]] && (($(df -Pk /dev/shm | awk 'NR == 2 { print $4 }') > 4 * 1024 * 1024)); then
  base=/dev/shm
fi
dir=$(mktemp -d "$base/vw-pg.XXXXXX")
runas=()
pguser=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  pguser=postgres
  chown postgres: "$dir"
  runas=(runuser -u postgres --)
fi
port=$((20000 + RANDOM % 20000))

cleanup() {
  "${runas[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

"${runas[@]}" "$bindir/initdb" -D "$dir/data" -A trust -U "$pguser" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
"${runas[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-k $dir -p $port -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
  start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }

# Tests of what a server restart does to the sessions call this; they run alone (RUN_SERIAL).
cat >"$dir/restart" <<EOF
#!/bin/sh
exec ${runas[*]:-} "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -m fast restart >/dev/null
EOF
chmod 755 "$dir/restart"

export PGHOST="$dir" PGPORT="$port" PGUSER="$pguser" PGDATABASE=postgres
export VW_PGDATA="$dir/data" VW_PGRESTART="$dir/restart"
"$@"
