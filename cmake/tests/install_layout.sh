#!/usr/bin/env bash
# `cmake --install` of a build gives the whole instance layout, with the settings store private to
# its owner, and the programs in the program folder.
#   install_layout.sh CMAKE BUILD_FOLDER
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/k4200-install.XXXXXX")
trap 'rm -rf -- "$prefix"' EXIT
# Even under a lax umask the store comes out private.
umask 000
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
status=0
for folder in bin bin/trace bin/log bin/data picture report update Backup registry mysql; do
  if [ ! -d "$prefix/$folder" ]; then
    echo "missing: $folder/"
    status=1
  fi
done
# Every paper type of the seed data has its folder of report files.
seed="$(cd "$(dirname "$0")/../.." && pwd)/db/seed.sql"
papers=$(sed -n "s/.*('PT[0-9]*', *'[^']*', *'\([^']*\)').*/\1/p" "$seed")
[ -n "$papers" ] || { echo "no paper types in $seed"; status=1; }
for paper in $papers; do
  [ -d "$prefix/report/$paper" ] || { echo "missing: report/$paper/ (paper type)"; status=1; }
done
mode=$(stat -c %a "$prefix/registry")
if [ "$mode" != 700 ]; then
  echo "registry/ has mode $mode, not 700"
  status=1
fi
for program in k4200-reg k4200-db k4200-pwhash k4200-link eiabox K4200fetch warden k4200-downsvr k4200-updsign; do
  if [ ! -x "$prefix/bin/$program" ]; then
    echo "missing: bin/$program"
    status=1
  fi
done
for lock in PORTUNLOCK PORTLOCK; do
  for hook in OFFHOOK ONHOOK FAULT UNINSTALL; do
    [ -s "$prefix/picture/${lock}_$hook.png" ] || { echo "missing: picture/${lock}_$hook.png"; status=1; }
  done
done
for file in libportwire.so libmailkit.so charge.wav; do
  [ -s "$prefix/bin/$file" ] || { echo "missing: bin/$file"; status=1; }
done
exit $status
