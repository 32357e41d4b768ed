#!/usr/bin/env bash
# scripts/run builds the program and nothing else (no test, benchmark or picture program), and
# says what it is doing. Its commands are listed only (ninja -t commands), in a folder of its own.
set -euo pipefail
quelle=$1
tmp=$(mktemp -d /tmp/qw-run-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
aus=$(cd "$quelle" && QW_BAU="$tmp/bau" QW_TROCKEN=1 QW_JOBS=2 scripts/run 2>&1) || { echo "$aus"; exit 1; }
fehler=0
pruefe() { grep -Eq "$1" <<<"$aus" || { echo "missing: $1"; fehler=1; }; }
pruefe '^run: first build: '
pruefe '^build: configuring '
pruefe ' -o MorvaQuellwerk( |$)'
# Every program it links is the program itself: no test, benchmark or picture program.
if grep -Eo ' -o [^ ]+' <<<"$aus" | grep -v '\.o$' | grep -Ev '^ -o (MorvaQuellwerk|lib[a-z_]+\.a)$'; then
  echo "builds more than the program"
  fehler=1
fi
[ $fehler -eq 0 ] || echo "$aus"
exit $fehler
