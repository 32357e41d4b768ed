# Shared by the window walks (sourced): failing with a message, reading a pixel, the signal colour,
# waiting for a condition and for the window.
scheitere() {
    echo "FEHLER: $*"
    exit 1
}
# Colour of one screen pixel as RRGGBB.
farbe() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# The signal orange of a primary button (its exact shade depends on hover and blending).
ist_signal() {
    local f
    f=$(farbe "$@")
    [ $((16#${f:0:2})) -gt 224 ] && [ $((16#${f:4:2})) -lt 64 ]
}
# Runs a command every 0.1 s until it succeeds, for at most $1 seconds; fails if it never did.
warte_bis() {
    local bis=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $bis ] || return 1
        sleep 0.1
    done
}
# Waits at most $2 seconds (default 10) for the program's window, else fails with the log $1;
# then $3 seconds (default 1.5) for its first frames.
warte_auf_das_fenster() {
    warte_bis "${2:-10}" xdotool search --name '^Morva Quellwerk$' >/dev/null 2>&1 ||
        scheitere "no window: $(cat "$1")"
    sleep "${3:-1.5}"
}
# Another program on the set-up's port 4321 that answers JSON, as someone else's server would, and
# writes the path of each request into the file $1. Returns once it listens: a set-up that found
# the port still free would start a server of its own. Its process is in fremd_pid.
starte_fremden_server() {
    node -e "require('http').createServer((q, s) => { require('fs').appendFileSync(process.argv[1], q.url + '\n');
        s.setHeader('Content-Type', 'application/json'); s.end('{}'); }).listen(4321, '127.0.0.1')" "$1" &
    fremd_pid=$!
    warte_bis 20 fremder_lauscht || scheitere "the other program does not listen on port 4321"
}
fremder_lauscht() { kill -0 "$fremd_pid" 2>/dev/null && [ -n "$(ss -Hltn 'sport = :4321')" ]; }
# Ends it and returns once it has gone, and the port with it.
beende_fremden_server() {
    kill "$fremd_pid" 2>/dev/null || true
    wait "$fremd_pid" 2>/dev/null || true
    fremd_pid=""
}
# True while nothing answers at the address $1.
antwortet_nicht() { ! curl -s -m 1 "$1" >/dev/null; }
# The built-in server of the source folder $1 on a free port over the data folder $2, its output
# in $3; returns once it listens, with its process in server_pid and its address in adresse.
starte_eingebauten_server() {
    env -u TW_CONFIG TW_DATA="$2" TW_PORT=0 TW_HOST=127.0.0.1 node "$1/eingebettet/server/index.js" >"$3" 2>&1 &
    server_pid=$!
    warte_bis 60 grep -q 'Server läuft auf http://127.0.0.1:' "$3" || scheitere "server did not start: $(cat "$3")"
    adresse=$(grep -o 'http://127.0.0.1:[0-9]*' "$3" | head -1)
}
# The built-in server over the data folder $tmp/daten, a session for token $3 stored by program $2
# (bench/erstes_bild_anmelden), and program $1 started logged in with its frame timer writing to
# $tmp/bildzeit.tsv (log), its window up within $4 s.
starte_mit_bildzeit() {
    starte_eingebauten_server "$quelle" "$tmp/daten" "$tmp/server.log"
    "$2" "$adresse" "$3"
    log=$tmp/bildzeit.tsv
    QW_BILDZEIT=$log "$1" >"$tmp/app.log" 2>&1 &
    app_pid=$!
    warte_auf_das_fenster "$tmp/app.log" "$4" 0
}
# A temporary folder in tmp, removed at the end with the program (app_pid) and the server
# (server_pid) the walk started.
beginne_gang() {
    tmp=$(mktemp -d)
    server_pid=""
    app_pid=""
    trap raeume_auf EXIT
}
raeume_auf() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
