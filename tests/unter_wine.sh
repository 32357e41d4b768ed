#!/bin/bash
# Runs a test program under wine for CTest. Under parallel load wine now and then ends a start at
# once, before the program's main ran, with a failure and no output at all; such a start is tried
# once more. A program that printed anything (a test program always does) keeps its result.
# Usage: unter_wine.sh WINE PROGRAMM [ARGUMENTE...]
wine=$1
shift
aus=$(mktemp)
fehler=$(mktemp)
trap 'rm -f "$aus" "$fehler"' EXIT
rc=0
"$wine" "$@" >"$aus" 2>"$fehler" || rc=$?
if [ "$rc" != 0 ] && [ ! -s "$aus" ] && [ ! -s "$fehler" ]; then
    echo "unter_wine: wine ended with $rc before the program printed anything; starting it again" >&2
    rc=0
    "$wine" "$@" >"$aus" 2>"$fehler" || rc=$?
fi
cat "$aus"
cat "$fehler" >&2
exit "$rc"
