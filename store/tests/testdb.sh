#!/usr/bin/env bash
# The database server of a test run: started fresh (data folder wiped) before the tests that need
# it, stopped and removed after them.
#   testdb.sh setup|cleanup DATA_FOLDER DB_SCRIPT PWHASH
set -euo pipefail
action=$1
export K4200_DB_DIR=$2
db_script=$3
export K4200_PWHASH=$4
export K4200_DB_SETTINGS=0 K4200_DB_SMALL=1
case "$action" in
  setup)
    "$db_script" stop >/dev/null 2>&1 || true
    rm -rf "$K4200_DB_DIR"
    exec "$db_script" start
    ;;
  cleanup)
    "$db_script" stop
    rm -rf "$K4200_DB_DIR"
    ;;
  *)
    echo "usage: testdb.sh setup|cleanup DATA_FOLDER DB_SCRIPT PWHASH" >&2
    exit 2
    ;;
esac
