#!/usr/bin/env bash
# The database server of a test run: started fresh (data folder wiped) before the tests that need
# it, stopped and removed after them. Its data stay in the build tree; its socket goes to a short
# private folder of its own, since a socket path may not pass 107 bytes and the build tree may lie
# deep. The tests find both in the [client] settings the instance script writes (k4200.cnf).
#   testdb.sh setup|cleanup DATA_FOLDER DB_SCRIPT PWHASH
set -euo pipefail
action=$1
export K4200_DB_DIR=$2
db_script=$3
export K4200_PWHASH=$4
export K4200_DB_SETTINGS=0 K4200_DB_SMALL=1

# The socket folder named in the server's settings, if it is one of ours.
socket_folder() {
  local sock folder
  sock=$(sed -n 's/^socket=//p' "$K4200_DB_DIR/k4200.cnf" 2>/dev/null | head -n 1)
  folder=${sock%/*}
  case "${folder##*/}" in
    k4200-db.*) [ -d "$folder" ] && echo "$folder" ;;
  esac
}

remove_server() {
  local folder
  folder=$(socket_folder || true)
  [ -z "$folder" ] || rm -rf -- "$folder"
  rm -rf -- "$K4200_DB_DIR"
}

# Test runs that overlap in one build tree (a developer running two subsets at once) share the
# server: the first setup starts it, the last cleanup stops it. Each test makes its own schema.
users="$K4200_DB_DIR.users"
exec 9>"$K4200_DB_DIR.lock"
flock 9

case "$action" in
  setup)
    if [ -s "$users" ] && "$db_script" status >/dev/null 2>&1; then
      echo $(( $(cat "$users") + 1 )) >"$users"
      exit 0
    fi
    "$db_script" stop >/dev/null 2>&1 || true
    remove_server
    base=${TMPDIR:-/tmp}
    [ ${#base} -le 64 ] || base=/tmp
    sockets=$(mktemp -d "$base/k4200-db.XXXXXX")
    export K4200_DB_SOCKET=$sockets/mysqld.sock
    "$db_script" start || { rm -rf -- "$sockets"; rm -f -- "$users"; exit 1; }
    echo 1 >"$users"
    ;;
  cleanup)
    left=$(( $(cat "$users" 2>/dev/null || echo 1) - 1 ))
    if [ "$left" -gt 0 ]; then
      echo "$left" >"$users"
      exit 0
    fi
    rm -f -- "$users"
    "$db_script" stop
    remove_server
    ;;
  *)
    echo "usage: testdb.sh setup|cleanup DATA_FOLDER DB_SCRIPT PWHASH" >&2
    exit 2
    ;;
esac
