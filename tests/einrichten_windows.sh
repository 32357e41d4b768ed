#!/usr/bin/env bash
# A new user's first start of MorvaQuellwerk.exe under wine (scripts/test-windows runs it with
# WINEPREFIX and DISPLAY set): the first-start dialog opens by itself; "Lokal (ohne Domain)",
# "Auf diesem PC", "Installieren" say what happened and what to do when the node download cannot
# be reached, when the stored node.exe does not start and when another program has the port;
# then they find node.exe on the search path, write the tree, answer setup.js, start the server
# and open its first-start page (wine hands it to the host's xdg-open, a stand-in that records
# it), whose address stands there to copy; after the set-up over HTTP the login works; the next
# start brings the stopped server back; no bridge offer opens for this PC's server.
# Usage: einrichten_windows.sh EXE NODE-EXE TEMP-FOLDER SCREENSHOT-FOLDER
set -euo pipefail
exe=$1 node_exe=$2 tmp=$3 bilder=$4
quelle=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$bilder" "$tmp/bin"
. "$(dirname "$0")/fenster_hilfen.sh"
if ss -ltn 2>/dev/null | grep -q ':4321 '; then echo "einrichten: port 4321 is taken, walk skipped"; exit 0; fi
programm=""
fremd_pid=""
ende() {
  [ -n "$programm" ] && kill "$programm" 2>/dev/null || true
  [ -n "$fremd_pid" ] && kill "$fremd_pid" 2>/dev/null || true
  # The server the set-up started is a process of this prefix.
  wineserver -k 2>/dev/null || true
}
trap ende EXIT
bild() {
  xdotool mousemove 5 700
  sleep 0.4
  import -window root -crop 1344x821+0+0 "$bilder/$1.png"
}
klick() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.8
}

cat >"$tmp/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$tmp/geoeffnet.txt"
EOF
chmod +x "$tmp/bin/xdg-open"
export PATH="$tmp/bin:$PATH"

# A new user: nothing of the program in the prefix's folders.
roaming=$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')")
lokal=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')")
rm -rf "$roaming/MorvaQuellwerk" "$lokal/MorvaQuellwerk"

starte() {
  wine "$exe" >>"$tmp/einrichten.log" 2>&1 &
  programm=$!
  warte_auf_das_fenster "$tmp/einrichten.log" 30 4
}
stoppe() {
  kill "$programm" 2>/dev/null || true
  wait "$programm" 2>/dev/null || true
  programm=""
  sleep 1
}

# In column $2 from y $3 down, below a warning box (its fill in the dark scheme): the y of the
# middle of the primary button under it, as "Installieren" stands under an error; else nothing.
knopf_unter_warnung() {
  convert "$1" -crop "1x$((821 - $3))+$2+$3" +repage txt:- | awk -v oben="$3" '
    /#342D1E/ { w = 1 }
    w { s = $0; sub(/^[^(]*\(/, "", s); split(s, f, /[,)]/); y = $1; sub(/^[0-9]+,/, "", y); sub(/:.*/, "", y)
        if (f[1] > 224 && f[3] < 64) { print oben + y + 10; exit } }'
}
# "Installieren" on page 5, then the failed set-up's text above the button, which is there again.
installiere_mit_fehler() {
  klick 434 448
  for _ in $(seq 300); do
    import -window root -crop 1344x821+0+0 "$bilder/$1.png"
    [ -n "$(knopf_unter_warnung "$bilder/$1.png" 420 300)" ] && break
    sleep 0.2
  done
  [ -n "$(knopf_unter_warnung "$bilder/$1.png" 420 300)" ] || scheitere "$2: no error above Installieren"
}

# The wine window sits 4 right and 5 down of the Linux one. The first starts find no node.exe on
# the search path (WINEPATH names none yet).
# Without access to the node download (a proxy that refuses, as a closed network does): the text
# names the address and what to do instead.
export https_proxy=http://127.0.0.1:9 no_proxy=127.0.0.1,localhost
starte
bild einrichten-wine-1
ist_signal "$bilder/einrichten-wine-1.png" 434 374 || scheitere "the first-start dialog did not open"
klick 434 365
klick 434 365
installiere_mit_fehler einrichten-wine-ohne-download "no download"
stoppe
# The pinned node.exe in the local data folder, which node 22 refuses on an older Windows: named
# as found, without any download.
wine winecfg -v win7 >/dev/null 2>&1 || true
wineserver -w
mkdir -p "$lokal/MorvaQuellwerk/node"
cp "$node_exe" "$lokal/MorvaQuellwerk/node/node.exe"
starte
klick 434 365
klick 434 365
installiere_mit_fehler einrichten-wine-node-startet-nicht "node.exe that does not start"
stoppe
rm -rf "$lokal/MorvaQuellwerk/node"
unset https_proxy no_proxy

wine winecfg -v win10 >/dev/null 2>&1 || true
wineserver -w
cp "$node_exe" "$tmp/bin/node.exe"
export WINEPATH="$(winepath -w "$tmp/bin")"
# Another program answers on port 4321: the text names the full path of config.json; once it
# has gone, "Installieren" again sets up the server.
starte_fremden_server "$tmp/fremd.log"
starte
klick 434 365
klick 434 365
bild einrichten-wine-5
installiere_mit_fehler einrichten-wine-fremder-port "another program on the port"
beende_fremden_server
klick 434 "$(knopf_unter_warnung "$bilder/einrichten-wine-fremder-port.png" 420 300)"
for _ in $(seq 120); do
  [ -s "$tmp/geoeffnet.txt" ] && break
  sleep 0.5
done
adresse=http://127.0.0.1:4321
[ "$(cat "$tmp/geoeffnet.txt" 2>/dev/null)" = "$adresse/einrichtung.html" ] ||
  { bild einrichten-wine-fehlschlag; scheitere "no first-start page opened: $(cat "$tmp/geoeffnet.txt" 2>/dev/null)"; }
sleep 1
bild einrichten-wine-fertig
# A started handler is no proof that a browser showed the page: the address stands there to copy,
# and "Zur Anmeldung" below it.
ist_signal "$bilder/einrichten-wine-fertig.png" 568 475 || scheitere "the finished page shows no address to copy"
server=$lokal/MorvaQuellwerk/server
[ "$(cat "$server/VERSION")" = "0.3.19" ] || scheitere "no tree written"
grep -q '"port": 4321' "$server/config.json" || scheitere "config.json: $(cat "$server/config.json")"

# "Zur Anmeldung", the set-up over HTTP, the login with the address the dialog left.
klick 604 475
passwort="Wein-Einrichten-123"
geheimnis=$(curl -s -X POST -H 'Content-Type: application/json' -d "{\"passwort\":\"$passwort\"}" "$adresse/api/einrichtung" |
  node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).geheimnis))')
[ -n "$geheimnis" ] || scheitere "the browser set-up failed"
code=$(node -e "const h=require('$quelle/tests/server/hilfen.js');console.log(h.totp('$geheimnis',Math.floor(Date.now()/30000)))")
xdotool mousemove 676 325 click 1
sleep 0.4
xdotool key Tab
sleep 0.4
xdotool type --delay 30 "$passwort"
xdotool key Tab
sleep 0.4
xdotool type --delay 30 "$code"
sleep 0.3
xdotool key Return
for _ in $(seq 100); do
  [ -f "$roaming/MorvaQuellwerk/sitzung.bin" ] && break
  sleep 0.2
done
[ -f "$roaming/MorvaQuellwerk/sitzung.bin" ] || { bild einrichten-wine-login-fehlschlag; scheitere "no login"; }
[ "$(cat "$roaming/MorvaQuellwerk/server.txt")" = "$adresse" ] || scheitere "server.txt: $(cat "$roaming/MorvaQuellwerk/server.txt")"
sleep 2
bild einrichten-wine-angemeldet
# Logged in to this PC's server: no bridge offer covers the gap between the overview's columns.
grund=$(farbe "$bilder/einrichten-wine-angemeldet.png" 9 705)
for y in 250 300 350 400 450 500 550 600; do
  [ "$(farbe "$bilder/einrichten-wine-angemeldet.png" 676 $y)" = "$grund" ] ||
    scheitere "a window covers the overview at 676,$y (the bridge offer?)"
done

# The next start brings the stopped server back.
stoppe
wineserver -k 2>/dev/null || true
warte_bis 10 antwortet_nicht "$adresse/api/einrichtung/status" || scheitere "the server did not stop"
starte
for _ in $(seq 60); do
  curl -s -m 1 "$adresse/api/einrichtung/status" | grep -q '"noetig":false' && break
  sleep 0.5
done
curl -s -m 1 "$adresse/api/einrichtung/status" | grep -q '"noetig":false' || scheitere "the next start did not bring the server back"
bild einrichten-wine-neustart
stoppe
echo "einrichten: ok"
