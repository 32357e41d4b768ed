#!/usr/bin/env bash
# MorvaQuellwerk.exe under wine against the built-in server, driven like a person would with
# xdotool (scripts/test-windows runs it with WINEPREFIX and DISPLAY set):
#  - the login screen shows;
#  - a login stores "sitzung.bin" protected, with the token nowhere in it in clear;
#  - a second start is logged in from that file, without a new login;
#  - the Tokens, Statistiken and Besucher pages open (a picture of each);
#  - the Bewerbungen and Fristen & Abos pages open through the command palette;
#  - the Dateien, Anmeldedaten, Zwischenablage, Wächter, Einstellungen and Remote-Desktop pages open;
#  - the Terminal page unlocks and types into the server's shell, also 2 ms a key in order;
#  - the frameless window moves by its title strip and resizes by its borders.
# Usage: programm_windows.sh EXE TEMP-FOLDER SCREENSHOT-FOLDER
set -euo pipefail
exe=$1 tmp=$2 bilder=$3
quelle=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$bilder"
bestanden=0
gescheitert=0
pruefe() { # description, then a command that must succeed
  local was=$1
  shift
  if "$@"; then
    echo "ok: $was"
    bestanden=$((bestanden + 1))
  else
    echo "FEHLER: $was"
    gescheitert=$((gescheitert + 1))
  fi
}
bild() { import -window root "$bilder/$1.png"; }
nicht() { ! "$@"; }

server=""
programm=""
ende() {
  [ -n "$programm" ] && kill "$programm" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
}
trap ende EXIT

# --- The built-in server on a free port, set up with a password and its 2FA secret.
daten=$tmp/server-daten
mkdir -p "$daten"
(cd "$quelle/eingebettet" && TW_DATA="$daten" TW_PORT=0 TW_HOST=127.0.0.1 exec node server/index.js) \
  >"$tmp/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 100); do
  port=$(grep -ao 'Server läuft auf http://127.0.0.1:[0-9]*' "$tmp/server.log" | grep -o '[0-9]*$' || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$tmp/server.log"; echo "the built-in server did not start" >&2; exit 1; }
adresse=http://127.0.0.1:$port
passwort=Wein-Test-Passwort-7
geheimnis=$(node -e '
  fetch(process.argv[1] + "/api/einrichtung", {method: "POST", headers: {"Content-Type": "application/json"},
    body: JSON.stringify({passwort: process.argv[2]})}).then((r) => r.json()).then((j) => console.log(j.geheimnis))' \
  "$adresse" "$passwort")
code() { # the TOTP code of the secret, now or (with a number of seconds) that much later
  node -e '
    const b32 = process.argv[1].replace(/[^A-Z2-7]/gi, "").toUpperCase();
    let bits = "", key = [];
    for (const c of b32) bits += "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567".indexOf(c).toString(2).padStart(5, "0");
    for (let i = 0; i + 8 <= bits.length; i += 8) key.push(parseInt(bits.slice(i, i + 8), 2));
    const n = Buffer.alloc(8);
    n.writeBigUInt64BE(BigInt(Math.floor((Date.now() + Number(process.argv[2] || 0) * 1000) / 30000)));
    const h = require("crypto").createHmac("sha1", Buffer.from(key)).update(n).digest();
    const o = h[19] & 15;
    console.log(String((h.readUInt32BE(o) & 0x7fffffff) % 1000000).padStart(6, "0"));' "$geheimnis" "${1:-0}"
}

# --- The program's roaming folder inside the wine prefix; the saved address points at the server.
roaming=$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')")
ordner=$roaming/MorvaQuellwerk
mkdir -p "$ordner"
printf '%s' "$adresse" >"$ordner/server.txt"

starte() {
  wine "$exe" >>"$tmp/programm.log" 2>&1 &
  programm=$!
  fenster=""
  for _ in $(seq 300); do
    fenster=$(xdotool search --name '^Morva Quellwerk$' 2>/dev/null | head -1 || true)
    [ -n "$fenster" ] && break
    sleep 0.1
  done
  [ -n "$fenster" ] || { cat "$tmp/programm.log"; echo "no window appeared" >&2; exit 1; }
  sleep 3  # the first frames, fonts and the server's first answer
}
stoppe() {
  kill "$programm" 2>/dev/null || true
  wait "$programm" 2>/dev/null || true
  programm=""
  sleep 1
}
geometrie() { # x y width height of the window
  xdotool getwindowgeometry --shell "$fenster" | awk -F= '/^X=|^Y=|^WIDTH=|^HEIGHT=/{printf "%s ", $2}'
}
farbe() { convert "$bilder/$1.png" -format "%[pixel:p{$2,$3}]" info:; }
ist_orange() { # the sign-in button's orange: much red, little blue
  local f
  f=$(farbe "$1" "$2" "$3" | grep -o '[0-9.]*' | head -3 | paste -sd' ')
  awk -v f="$f" 'BEGIN { split(f, c, " "); exit !(c[1] > 180 && c[3] < 80) }'
}
sitzungen() { node -e 'console.log(require(process.argv[1]).sitzungen.length)' "$daten/store.json"; }

# --- First start: the login screen, then a login through it.
starte
read -r x y b h <<<"$(geometrie)"
bild anmeldung
mitte=$((x + b / 2))
# Form rows relative to the window's top (the login card is centred horizontally); the button is
# sampled left of its label.
knopf_x=$((mitte - 120))
pruefe "login screen with its sign-in button" ist_orange anmeldung "$knopf_x" $((y + 488))
xdotool mousemove "$mitte" $((y + 387)) click 1
sleep 0.3
xdotool type --delay 30 "$passwort"
xdotool mousemove "$mitte" $((y + 438)) click 1
sleep 0.3
xdotool type --delay 30 "$(code)"
sleep 0.3
xdotool mousemove "$mitte" $((y + 488)) click 1
for _ in $(seq 100); do [ -s "$ordner/sitzung.bin" ] && break; sleep 0.2; done
sleep 2
bild angemeldet
pruefe "the login stored sitzung.bin" test -s "$ordner/sitzung.bin"
# The server keeps only SHA-256 hashes of its tokens: no 43-character run of the file may hash to one.
nicht_klar() {
  node -e '
    const fs = require("fs"), crypto = require("crypto");
    const blob = fs.readFileSync(process.argv[1]).toString("latin1");
    const hashes = new Set(JSON.parse(fs.readFileSync(process.argv[2])).sitzungen.map((s) => s.hash));
    if (hashes.size === 0) process.exit(1);
    for (let i = 0; i + 43 <= blob.length; i++)
      if (hashes.has(crypto.createHash("sha256").update(blob.slice(i, i + 43)).digest("hex"))) process.exit(1);' \
    "$ordner/sitzung.bin" "$daten/store.json"
}
pruefe "sitzung.bin does not hold the token in clear" nicht_klar
pruefe "the login screen is gone after the login" nicht ist_orange angemeldet "$knopf_x" $((y + 488))
vorher=$(sitzungen)
stoppe

# --- Second start: logged in from the stored session, no new login.
starte
read -r x y b h <<<"$(geometrie)"
bild wieder_angemeldet
pruefe "the second start skips the login screen" nicht ist_orange wieder_angemeldet $((x + b / 2 - 120)) $((y + 488))
pruefe "the second start made no new session" test "$(sitzungen)" = "$vorher"

# --- The token, statistics and visitor pages: Besucher (page 16, no digit) through the command
# palette, Tokens and Statistiken by their digits (tabs 5 and 6); a picture of each.
seite_bild() { # name, then the xdotool keys that open the page
  local name=$1
  shift
  # A click on the page heading gives the window the keyboard without touching a widget.
  xdotool mousemove $((x + 80)) $((y + 107)) click 1
  sleep 0.5
  "$@"
  sleep 3
  bild "seite-$name"
  pruefe "the $name page opens against the built-in server" kill -0 "$programm"
}
# Each key is held for a moment: a press and release that reach the program in one frame are lost.
taste() { xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; }
palette() { taste ctrl+k; sleep 1; xdotool type --delay 60 "$1"; sleep 1; taste Return; }
seite_bild Besucher palette Besucher
seite_bild Tokens taste ctrl+5
seite_bild Statistiken taste ctrl+6

# --- The Bewerbungen and the Fristen & Abos page, opened through the command palette.
oeffne_seite() { # palette text, picture name
  # A click on the free end of the page heading row gives the window the keyboard first.
  xdotool mousemove $((x + b / 2)) $((y + 105)) click 1
  sleep 0.3
  # Keys held across a few frames: a press and release within one frame can go unseen.
  xdotool keydown ctrl
  sleep 0.1
  xdotool keydown k
  sleep 0.2
  xdotool keyup k
  xdotool keyup ctrl
  sleep 0.5
  xdotool type --delay 60 "$1"
  sleep 0.3
  xdotool keydown Return
  sleep 0.2
  xdotool keyup Return
  sleep 1.5
  bild "$2"
}
anders() { # two pictures differ in more than 20,000 pixels
  local n
  n=$(compare -metric AE "$bilder/$1.png" "$bilder/$2.png" null: 2>&1 || true)
  awk -v n="$n" 'BEGIN { exit !(n + 0 > 20000) }'
}
oeffne_seite Bewerbungen bewerbungen
pruefe "the Bewerbungen page opens" anders wieder_angemeldet bewerbungen
oeffne_seite Fristen fristen
pruefe "the Fristen & Abos page opens" anders bewerbungen fristen

# --- The drive, clipboard, credentials, settings, watcher and remote-desktop pages, a picture
# of each; the palette never twice in a row, and Remote-Desktop last (it takes the shortcuts).
seite_bild Dateien taste ctrl+9
seite_bild Anmeldedaten palette Anmeldedaten
seite_bild Zwischenablage taste ctrl+0
seite_bild Waechter palette chter
seite_bild Einstellungen taste ctrl+comma
seite_bild Remote-Desktop palette Remote-Desktop
pruefe "the drive page differs from the settings page" anders seite-Dateien seite-Einstellungen

# --- The Terminal page (tab 13 of the page bar): its vault gate asks to unlock first.
read -r x y b h <<<"$(geometrie)"
xdotool mousemove $((x + 652)) $((y + 60)) click 1
sleep 2
bild terminal
# Unlock through the gate's form (the next step's code: the login spent this one), then the shell.
read -r x y b h <<<"$(geometrie)"
xdotool mousemove $((x + b / 2)) $((y + 304)) click 1
sleep 0.3
xdotool type --delay 30 "$passwort"
xdotool mousemove $((x + b / 2)) $((y + 338)) click 1
sleep 0.3
xdotool type --delay 30 "$(code 30)"
xdotool mousemove $((x + b / 2 - 173)) $((y + 385)) click 1
sleep 4
xdotool type --delay 20 "echo Hallo aus Wine | tee $tmp/terminal.txt"
xdotool key Return
sleep 2
bild terminal_shell
pruefe "typed into the server's shell through the Terminal page" grep -q "Hallo aus Wine" "$tmp/terminal.txt"
# Typed 2 ms apart, every command stays whole: an Enter never overtakes the letters before it.
befehle=""
for i in 1 2 3 4 5 6; do befehle+="echo Wine$i >> $tmp/folge.txt"$'\r'; done
xdotool type --delay 2 "$befehle"
sleep 3
pruefe "fast typing reaches the shell in order" test "$(tr '\n' ' ' < "$tmp/folge.txt" 2>/dev/null)" = "Wine1 Wine2 Wine3 Wine4 Wine5 Wine6 "

# --- The frame: drag by the free middle of the title strip, then the right and bottom borders.
ziehe() { # from x y by dx dy, in ten steps, with the button held
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  for i in $(seq 1 10); do
    xdotool mousemove $(($1 + $3 * i / 10)) $(($2 + $4 * i / 10))
    sleep 0.05
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 1
}
nahe() { [ $(($1 - $2)) -le "$3" ] && [ $(($2 - $1)) -le "$3" ]; }  # a b tolerance
zwischen() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
alle() { local t; for t in "$@"; do eval "$t" || return 1; done; }
ziehe $((x + b / 2)) $((y + 20)) 150 100
read -r x2 y2 b2 h2 <<<"$(geometrie)"
bild verschoben
# The move loop starts after the drag threshold, so the window trails the pointer by a few pixels.
pruefe "title strip moves the window ($x,$y -> $x2,$y2)" alle "zwischen $((x2 - x)) 120 150" \
  "zwischen $((y2 - y)) 80 100" "[ $b2 = $b ] && [ $h2 = $h ]"
ziehe $((x2 + b2 - 2)) $((y2 + h2 / 2)) -100 0
read -r x3 y3 b3 h3 <<<"$(geometrie)"
pruefe "right border resizes the width ($b2 -> $b3)" alle "nahe $b3 $((b2 - 100)) 12" "[ $x3 = $x2 ] && [ $h3 = $h2 ]"
ziehe $((x3 + b3 / 2)) $((y3 + h3 - 2)) 0 -80
read -r x4 y4 b4 h4 <<<"$(geometrie)"
bild verkleinert
pruefe "bottom border resizes the height ($h3 -> $h4)" alle "nahe $h4 $((h3 - 80)) 12" "[ $y4 = $y3 ] && [ $b4 = $b3 ]"
stoppe

echo "windows program: $bestanden passed, $gescheitert failed"
[ "$gescheitert" -eq 0 ]
