#!/bin/bash
# Runs a command on a display of its own (Xvfb, 1600x1000, no TCP). Xvfb picks the display
# number itself (-displayfd): the first free one, also where another system shares the machine's
# abstract X sockets (a chroot, a container), whose lock files in /tmp xvfb-run -a cannot see.
# -noreset: by default the server resets when its last client leaves, and a client connecting in
# that moment (the walks start the program right after they stopped it) is dropped.
# Usage: mit_xvfb.sh BEFEHL [ARGUMENT …]
set -euo pipefail
tmp=$(mktemp -d)
xvfb=""
aufraeumen() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap aufraeumen EXIT
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$tmp/nummer" 2>"$tmp/xvfb.log" &
xvfb=$!
# It writes the number and a newline once it listens; a loaded machine may take seconds.
for _ in $(seq 300); do
    grep -q '^[0-9]*$' "$tmp/nummer" 2>/dev/null && [ "$(wc -l <"$tmp/nummer")" -ge 1 ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb ended: $(cat "$tmp/xvfb.log")" >&2; exit 1; }
    sleep 0.1
done
[ "$(wc -l <"$tmp/nummer")" -ge 1 ] || { echo "Xvfb named no display: $(cat "$tmp/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$(cat "$tmp/nummer")
"$@"
