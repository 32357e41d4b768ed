#!/bin/bash
# A new user's first start under Xvfb, started as scripts/run does (node 22 of the checkout first
# on PATH), with a temporary HOME, LOCALAPPDATA and APPDATA: the first-start dialog opens by
# itself; "Lokal (ohne Domain)", "Auf diesem PC", "Installieren" find the runtime, write the tree,
# answer setup.js, start the server and open its first-start page (a stand-in browser records
# it); "Zur Anmeldung" leaves the address in the login form; after the set-up over HTTP the
# login works; the next program start brings the stopped server back. Then every dialog page
# once more in the light scheme. Pictures land in the output folder.
# Usage: einrichten_fenster.sh PROGRAMM QUELLORDNER AUSGABEORDNER
set -euo pipefail
programm=$1
quelle=$2
ausgabe=$3
mkdir -p "$ausgabe"
node22=$quelle/.werkzeug/node22/bin
[ -x "$node22/node" ] || { echo "no node 22 in the checkout (scripts/install-deps)"; exit 77; }
# setup.js proposes port 4321; another server there would be taken for ours.
if ss -ltn 2>/dev/null | grep -q ':4321 '; then echo "port 4321 is taken on this machine"; exit 77; fi

tmp=$(mktemp -d)
app_pid=""
# Ends the servers the set-up started below this test's folder, and only those.
beende_server() {
    for d in /proc/[0-9]*; do
        if { tr "\0" " " <"$d/cmdline"; } 2>/dev/null | grep -q "$tmp/.*index.js"; then kill "${d#/proc/}" 2>/dev/null || true; fi
    done
}
aufraeumen() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    beende_server
    rm -rf "$tmp"
}
trap aufraeumen EXIT
. "$(dirname "$0")/fenster_hilfen.sh"
bild() {
    xdotool mousemove 5 700
    sleep 0.4
    import -window root -crop 1344x821+0+0 "$ausgabe/$1.png"
}
klick() {
    xdotool mousemove "$1" "$2" click 1
    sleep 0.5
}

export HOME=$tmp/home APPDATA=$tmp/roaming LOCALAPPDATA=$tmp/lokal
mkdir -p "$HOME" "$tmp/bin"
# The browser: a stand-in xdg-open that records the address it is given.
cat >"$tmp/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$tmp/geoeffnet.txt"
EOF
chmod +x "$tmp/bin/xdg-open"
export PATH="$node22:$tmp/bin:/usr/bin:/bin"

starte() {
    "$programm" >>"$tmp/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 100); do
        xdotool search --name '^Morva Quellwerk$' >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdotool search --name '^Morva Quellwerk$' >/dev/null || scheitere "no window: $(cat "$tmp/app.log")"
    sleep 1.5
}
stoppe() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# Button positions: the dialog is centred, its buttons start at x 412.
X=430
WAHL1=360 WAHL2=426 INSTALLIEREN=443

# The dialog pages in a scheme: 1, 2, back, 3, 4, back, 5 (left open on page 5). The back
# buttons of the two guides sit where their text, longer in one language, ends.
seiten() {
    local schema=$1 zurueck_2=$2 zurueck_4=$3
    bild "einrichten-1-$schema"
    klick $X $WAHL2
    bild "einrichten-2-$schema"
    klick $X "$zurueck_2"
    klick $X $WAHL1
    bild "einrichten-3-$schema"
    klick $X $WAHL2
    bild "einrichten-4-$schema"
    klick $X "$zurueck_4"
    klick $X $WAHL1
    bild "einrichten-5-$schema"
}

# --- A new user, dark scheme (the default): the dialog opens by itself.
starte
bild einrichten-start
ist_signal "$ausgabe/einrichten-start.png" 430 360 || scheitere "the first-start dialog did not open"
seiten dunkel 576 602
# Taken at once: the set-up runs about a second (the server's first probe waits 500 ms).
xdotool mousemove $X $INSTALLIEREN click 1
sleep 0.15
import -window root -crop 1344x821+0+0 "$ausgabe/einrichten-5-laeuft.png"
for _ in $(seq 600); do
    [ -s "$tmp/geoeffnet.txt" ] && break
    sleep 0.1
done
[ -s "$tmp/geoeffnet.txt" ] || { bild einrichten-fehlschlag; scheitere "no browser page opened: $(cat "$tmp/app.log")"; }
sleep 0.5
bild einrichten-5-fertig-dunkel
server=$LOCALAPPDATA/MorvaQuellwerk/server
adresse=http://127.0.0.1:4321
[ "$(cat "$tmp/geoeffnet.txt")" = "$adresse/einrichtung.html" ] || scheitere "opened $(cat "$tmp/geoeffnet.txt")"
[ "$(cat "$server/VERSION")" = "0.3.19" ] || scheitere "no tree written"
grep -q '"port": 4321' "$server/config.json" || scheitere "config.json: $(cat "$server/config.json")"
grep -q '"autostart": true' "$server/config.json" || scheitere "setup.js did not get the autostart answer"
[ "$(stat -c %a "$server/kennung")" = "600" ] || scheitere "the server key is readable by others"

# "Zur Anmeldung": the login form holds the new address.
klick 600 419
bild einrichten-anmeldung
ist_signal "$ausgabe/einrichten-anmeldung.png" 520 482 || scheitere "the dialog did not close"

# The first set-up in the browser, done over HTTP; then the login with the address as it stands.
passwort="Einrichten-Test-123"
geheimnis=$(curl -s -X POST -H 'Content-Type: application/json' -d "{\"passwort\":\"$passwort\"}" "$adresse/api/einrichtung" |
    node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).geheimnis))')
[ -n "$geheimnis" ] || scheitere "the browser set-up failed"
code=$(node -e "const h=require('$quelle/tests/server/hilfen.js');console.log(h.totp('$geheimnis',Math.floor(Date.now()/30000)))")
xdotool mousemove 672 320 click 1
sleep 0.3
xdotool key Tab
sleep 0.3
xdotool type --delay 20 "$passwort"
xdotool key Tab
sleep 0.3
xdotool type --delay 20 "$code"
sleep 0.2
xdotool key Return
sitzung=$APPDATA/MorvaQuellwerk/sitzung.bin
for _ in $(seq 150); do
    [ -f "$sitzung" ] && break
    sleep 0.1
done
[ -f "$sitzung" ] || { bild einrichten-login-fehlschlag; scheitere "no login: $(cat "$tmp/app.log")"; }
[ "$(cat "$APPDATA/MorvaQuellwerk/server.txt")" = "$adresse" ] || scheitere "server.txt: $(cat "$APPDATA/MorvaQuellwerk/server.txt")"
sleep 1.5
bild einrichten-angemeldet

# The next start brings the stopped server back.
stoppe
beende_server
for _ in $(seq 50); do
    curl -s -m 1 "$adresse/api/einrichtung/status" >/dev/null || break
    sleep 0.1
done
! curl -s -m 1 "$adresse/api/einrichtung/status" >/dev/null || scheitere "the server did not stop"
starte
for _ in $(seq 200); do
    curl -s -m 1 "$adresse/api/einrichtung/status" | grep -q noetig && break
    sleep 0.1
done
curl -s -m 1 "$adresse/api/einrichtung/status" | grep -q '"noetig":false' || scheitere "the next start did not bring the server back"
sleep 1
bild einrichten-neustart
stoppe

# --- The dialog pages in the light scheme, in German, for another new user.
export APPDATA=$tmp/roaming-hell LOCALAPPDATA=$tmp/lokal-hell
mkdir -p "$APPDATA/MorvaQuellwerk"
printf '%s' '{"theme":"hell","akzent":"orange","durchsicht":0,"sprache":"de","schrift":"tafel"}' >"$APPDATA/MorvaQuellwerk/design.json"
starte
seiten hell ${Z2:-576} ${Z4:-602}
[ "$(farbe "$ausgabe/einrichten-5-hell.png" 5 700)" = "E9EBEE" ] || scheitere "not the light scheme"
stoppe
echo "ok: pictures in $ausgabe"
