#!/bin/bash
# The real window under Xvfb: a first start with a broken design.json that Escape and the close
# button leave, the first-start dialog and the login screen of a first start (no saved server),
# then a login typed with xdotool against the built-in server, and the shell after it. Leaves the
# pictures fenster-anmeldung.png and fenster-angemeldet.png in the output folder.
# Usage: fenster.sh PROGRAMM QUELLORDNER AUSGABEORDNER
set -euo pipefail
programm=$1
quelle=$2
ausgabe=$3
mkdir -p "$ausgabe"
tmp=$(mktemp -d)
server_pid=""
app_pid=""
aufraeumen() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap aufraeumen EXIT
. "$(dirname "$0")/fenster_hilfen.sh"
# The server and the helpers below run with the pinned node, also when the walk is run by hand.
PATH="$("$quelle/scripts/node22"):$PATH"

# The built-in server on a free port, set up with a password; the test computes the 2FA codes.
env -u TW_CONFIG TW_DATA="$tmp/daten" TW_PORT=0 TW_HOST=127.0.0.1 node "$quelle/eingebettet/server/index.js" >"$tmp/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    grep -q 'Server läuft auf http://127.0.0.1:' "$tmp/server.log" && break
    sleep 0.1
done
adresse=$(grep -o 'http://127.0.0.1:[0-9]*' "$tmp/server.log" | head -1)
[ -n "$adresse" ] || scheitere "server did not start: $(cat "$tmp/server.log")"
passwort="Fenster-Test-123"
geheimnis=$(curl -s -X POST -H 'Content-Type: application/json' -d "{\"passwort\":\"$passwort\"}" "$adresse/api/einrichtung" |
    node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).geheimnis))')
[ -n "$geheimnis" ] || scheitere "set-up failed"

dialog_offen() { [ "$(farbe "$1" 520 482)" != "FF4A1C" ]; }
# A picture of the screen into $1 that shows the bare login form, or something over it.
zeigt_formular() { import -window root "$1"; ! dialog_offen "$1"; }
zeigt_dialog() { import -window root "$1"; dialog_offen "$1"; }

# A first start with a folder where design.json should be: the program starts all the same and
# the first-start dialog opens by itself. Escape leaves it for the login form, "Neu hier?
# Einrichten" brings it back, and the title bar's close button ends the program while it is open.
mkdir -p "$tmp/roaming-ordner/MorvaQuellwerk/design.json"
APPDATA="$tmp/roaming-ordner" LOCALAPPDATA="$tmp/lokal-ordner" "$programm" >"$tmp/ordner.log" 2>&1 &
app_pid=$!
warte_auf_das_fenster "$tmp/ordner.log"
import -window root "$ausgabe/fenster-erststart-ordner.png"
dialog_offen "$ausgabe/fenster-erststart-ordner.png" || scheitere "no first-start dialog with a folder for design.json"
xdotool key Escape
warte_bis 5 zeigt_formular "$ausgabe/fenster-erststart-escape.png" || scheitere "Escape left the first-start dialog open"
xdotool mousemove 536 548 click 1
warte_bis 5 zeigt_dialog "$ausgabe/fenster-erststart-wieder.png" || scheitere "\"Neu hier? Einrichten\" did not open the dialog"
xdotool mousemove 1321 20 click 1
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
! kill -0 "$app_pid" 2>/dev/null || { import -window root "$ausgabe/fenster-erststart-offen.png"; scheitere "the close button did not end the program under the dialog"; }
rc=0
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" = 0 ] || scheitere "the program ended with $rc: $(cat "$tmp/ordner.log")"

# First start: no saved server, so the login screen shows.
APPDATA="$tmp/roaming" LOCALAPPDATA="$tmp/lokal" "$programm" >"$tmp/app.log" 2>&1 &
app_pid=$!
warte_auf_das_fenster "$tmp/app.log"
# With no saved server the first-start dialog opens by itself; "Ich habe schon einen Server"
# closes it and leaves the login form.
import -window root "$ausgabe/fenster-erststart.png"
[ "$(farbe "$ausgabe/fenster-erststart.png" 520 482)" != "FF4A1C" ] || scheitere "no first-start dialog over the login form"
xdotool mousemove 478 493 click 1
sleep 0.5
import -window root "$ausgabe/fenster-anmeldung.png"

# Without a window manager the window sits at 0,0 with its inner size.
groesse=$(xdotool search --name '^Morva Quellwerk$' getwindowgeometry | grep -o 'Geometry: [0-9x]*' | cut -d' ' -f2)
[ "$groesse" = "1344x821" ] || scheitere "window size $groesse, expected 1344x821"
# The login button, in the theme's signal colour, centred below the form.
knopf=$(farbe "$ausgabe/fenster-anmeldung.png" 520 482)
[ "$knopf" = "FF4A1C" ] || scheitere "login button colour $knopf at 520,482"

# Type the login: server field, Tab to the password, Tab to the code, Enter. Like a person, the
# typing waits a moment after each Tab: the next field takes the keys from the following frame on.
code=$(node -e "const h=require('$quelle/tests/server/hilfen.js');console.log(h.totp('$geheimnis',Math.floor(Date.now()/30000)))")
xdotool mousemove 672 320 click 1
sleep 0.3
xdotool type --delay 20 "$adresse"
xdotool key Tab
sleep 0.3
xdotool type --delay 20 "$passwort"
xdotool key Tab
sleep 0.3
xdotool type --delay 20 "$code"
sleep 0.2
xdotool key Return
sleep 1
import -window root "$ausgabe/fenster-nach-enter.png"

sitzung="$tmp/roaming/MorvaQuellwerk/sitzung.bin"
for _ in $(seq 150); do
    [ -f "$sitzung" ] && break
    sleep 0.1
done
[ -f "$sitzung" ] || { import -window root "$ausgabe/fenster-fehlschlag.png"; scheitere "no login: $(cat "$tmp/app.log") $(tail -5 "$tmp/server.log")"; }
[ "$(cat "$tmp/roaming/MorvaQuellwerk/server.txt")" = "$adresse" ] || scheitere "server.txt does not hold $adresse"
sleep 2
import -window root "$ausgabe/fenster-angemeldet.png"
knopf=$(farbe "$ausgabe/fenster-angemeldet.png" 520 482)
[ "$knopf" != "FF4A1C" ] || scheitere "the login screen is still there"
kill -0 "$app_pid" || scheitere "the program ended"

# "Details" of the overview's token chart leads to the Tokens page, still an empty page.
xdotool mousemove 1275 299 click 1
sleep 1
import -window root "$ausgabe/fenster-leere-seite.png"
# The page bar follows at once, not with the next input: tab 5 is the highlighted one.
[ "$(farbe "$ausgabe/fenster-leere-seite.png" 200 46)" = "FF4A1C" ] || scheitere "the page bar still marks the old page"

# "Abmelden" in the footer: the session file goes and the login screen is back.
xdotool mousemove 1305 808 click 1
for _ in $(seq 50); do
    [ -f "$sitzung" ] || break
    sleep 0.1
done
[ ! -f "$sitzung" ] || scheitere "the logout left sitzung.bin"
sleep 1
import -window root "$ausgabe/fenster-abgemeldet.png"
knopf=$(farbe "$ausgabe/fenster-abgemeldet.png" 520 482)
[ "$knopf" = "FF4A1C" ] || scheitere "no login screen after the logout ($knopf)"
# The frameless window: dragging the title strip moves it, dragging its bottom-right corner sizes it.
geometrie() { xdotool search --name '^Morva Quellwerk$' getwindowgeometry | tr '\n' ' '; }
ziehe() {
    xdotool mousemove "$1" "$2" mousedown 1
    sleep 0.2
    xdotool mousemove "$(( ($1 + $3) / 2 ))" "$(( ($2 + $4) / 2 ))"
    sleep 0.2
    xdotool mousemove "$3" "$4"
    sleep 0.3
    xdotool mouseup 1
    sleep 0.3
}
ziehe 300 20 400 70
g=$(geometrie)
echo "$g" | grep -q 'Position: 100,50' || scheitere "title drag: $g"
ziehe 1442 869 1502 909
g=$(geometrie)
echo "$g" | grep -q 'Geometry: 1404x861' || scheitere "corner drag: $g"
echo "$g" | grep -q 'Position: 100,50' || scheitere "corner drag moved the window: $g"
import -window root "$ausgabe/fenster-gezogen.png"
echo "ok: pictures in $ausgabe"
