#!/bin/bash
# A new user's first start under Xvfb, started as scripts/run does (node 22 of the checkout first
# on PATH), with a temporary HOME, LOCALAPPDATA and APPDATA: the first-start dialog opens by
# itself; "Lokal (ohne Domain)", "Auf diesem PC", "Installieren" find the runtime, write the tree,
# answer setup.js, make the start at login and start the server, and save its address at once.
# There is no browser yet: the dialog says so and shows the page to open by hand; with a
# stand-in browser (it records the address) "Browser noch einmal öffnen" opens it. "Zur
# Anmeldung" leaves the address in the login form; after the set-up over HTTP the login works
# and no bridge offer opens for this PC's server; the next program start brings the stopped
# server back. Then every dialog page once more in the light scheme, for a user who installs
# and closes the program before the first login: its next start finds the address and the
# stopped server again. Last, a runtime in a folder no start at login can name: the server runs
# all the same, with a warning. Pictures land in the output folder.
# Usage: einrichten_fenster.sh PROGRAMM QUELLORDNER AUSGABEORDNER
set -euo pipefail
programm=$1
quelle=$2
ausgabe=$3
mkdir -p "$ausgabe"
node22=$("$quelle/scripts/node22")
# setup.js proposes port 4321; another server there would be taken for ours.
if ss -ltn 2>/dev/null | grep -q ':4321 '; then echo "port 4321 is taken on this machine"; exit 77; fi

tmp=$(mktemp -d)
app_pid="" fremd_pid=""
# Ends the servers the set-up started below this test's folder, and only those.
beende_server() {
    for d in /proc/[0-9]*; do
        if { tr "\0" " " <"$d/cmdline"; } 2>/dev/null | grep -q "$tmp/.*index.js"; then kill "${d#/proc/}" 2>/dev/null || true; fi
    done
}
aufraeumen() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$fremd_pid" ] && kill "$fremd_pid" 2>/dev/null || true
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
# The browser: a stand-in xdg-open that records the address it is given; none at first.
lege_browser_an() {
    cat >"$tmp/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$tmp/geoeffnet.txt"
EOF
    chmod +x "$tmp/bin/xdg-open"
}
export PATH="$node22:$tmp/bin:/usr/bin:/bin"

starte() {
    "$programm" >>"$tmp/app.log" 2>&1 &
    app_pid=$!
    warte_auf_das_fenster "$tmp/app.log"
}
stoppe() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

adresse=http://127.0.0.1:4321
# The set-up saves the address as soon as the server answers, before any login; else a picture.
warte_auf_die_adresse() {
    for _ in $(seq 600); do
        [ "$(cat "$APPDATA/MorvaQuellwerk/server.txt" 2>/dev/null)" = "$adresse" ] && break
        sleep 0.1
    done
    [ "$(cat "$APPDATA/MorvaQuellwerk/server.txt" 2>/dev/null)" = "$adresse" ] ||
        { bild "$1"; scheitere "no address saved: $(cat "$tmp/app.log")"; }
}
# Program and server stopped, the program started again: it brings the server back, whose
# "noetig" is $1 (true: its first set-up is still to do); else fails with $2.
neustart_bringt_den_server() {
    stoppe
    beende_server
    warte_bis 10 antwortet_nicht "$adresse/api/einrichtung/status" || scheitere "the server did not stop"
    starte
    for _ in $(seq 200); do
        curl -s -m 1 "$adresse/api/einrichtung/status" | grep -q noetig && break
        sleep 0.1
    done
    curl -s -m 1 "$adresse/api/einrichtung/status" | grep -q "\"noetig\":$1" || scheitere "$2"
}

# Button positions: the dialog is centred, its buttons start at x 412.
X=430
WAHL1=360 WAHL2=426 INSTALLIEREN=443
# The row of "Browser noch einmal öffnen" and "Zur Anmeldung" below the page to open by hand.
OHNE_BROWSER_ZEILE=${OHNE_BROWSER_ZEILE:-455}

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
warte_auf_die_adresse einrichten-fehlschlag
sleep 1
bild einrichten-5-ohne-browser
[ ! -e "$tmp/geoeffnet.txt" ] || scheitere "a browser opened: $(cat "$tmp/geoeffnet.txt")"
# The dialog grew by the box with the address to open by hand: its button row moved down.
ist_signal "$ausgabe/einrichten-5-ohne-browser.png" 565 $OHNE_BROWSER_ZEILE ||
    scheitere "the dialog does not show the page to open by hand"

# With a browser, "Browser noch einmal öffnen" opens the first set-up page.
lege_browser_an
klick 470 $OHNE_BROWSER_ZEILE
for _ in $(seq 100); do
    [ -s "$tmp/geoeffnet.txt" ] && break
    sleep 0.1
done
sleep 0.5
bild einrichten-5-fertig-dunkel
server=$LOCALAPPDATA/MorvaQuellwerk/server
[ "$(cat "$tmp/geoeffnet.txt" 2>/dev/null)" = "$adresse/einrichtung.html" ] || scheitere "opened $(cat "$tmp/geoeffnet.txt" 2>/dev/null)"
[ "$(cat "$server/VERSION")" = "0.3.19" ] || scheitere "no tree written"
grep -q '"port": 4321' "$server/config.json" || scheitere "config.json: $(cat "$server/config.json")"
grep -q '"autostart": true' "$server/config.json" || scheitere "setup.js did not get the autostart answer"
grep -q "^Exec=.*server/index.js" "$APPDATA/autostart/Morva-Quellwerk-Server.desktop" || scheitere "no start at login"
[ "$(stat -c %a "$server/kennung")" = "600" ] || scheitere "the server key is readable by others"
for ordner in "$LOCALAPPDATA/MorvaQuellwerk" "$APPDATA/MorvaQuellwerk"; do
    [ "$(stat -c %a "$ordner")" = "700" ] || scheitere "$ordner is open to others: $(stat -c %a "$ordner")"
done

# "Zur Anmeldung", below the address to copy: the login form holds the new address.
klick 600 461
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
# Logged in to this PC's server: the overview shows with the server connected (the footer's
# green dot) and no bridge offer over it, whose window would cover the gap between the columns.
verbunden() {
    local f
    f=$(farbe "$1" 20 808)
    [ $((16#${f:2:2})) -gt 160 ] && [ $((16#${f:0:2})) -lt 128 ]
}
for _ in $(seq 100); do
    import -window root -crop 1344x821+0+0 "$tmp/angemeldet.png"
    verbunden "$tmp/angemeldet.png" && break
    sleep 0.1
done
sleep 1.5
bild einrichten-angemeldet
verbunden "$ausgabe/einrichten-angemeldet.png" || scheitere "the server is not connected"
grund=$(farbe "$ausgabe/einrichten-angemeldet.png" 5 700)
for y in 250 300 350 400 450 500 550 600; do
    [ "$(farbe "$ausgabe/einrichten-angemeldet.png" 672 $y)" = "$grund" ] ||
        scheitere "a window covers the overview at 672,$y (the bridge offer?)"
done

# The next start brings the stopped server back.
neustart_bringt_den_server false "the next start did not bring the server back"
sleep 1
bild einrichten-neustart
stoppe

# --- The dialog pages in the light scheme, in German, for another new user, who installs and
# closes the program before the first login: the next start has the address in the form and
# brings the stopped server back.
beende_server
export APPDATA=$tmp/roaming-hell LOCALAPPDATA=$tmp/lokal-hell
mkdir -p "$APPDATA/MorvaQuellwerk"
printf '%s' '{"theme":"hell","akzent":"orange","durchsicht":0,"sprache":"de","schrift":"tafel"}' >"$APPDATA/MorvaQuellwerk/design.json"
starte
seiten hell ${Z2:-576} ${Z4:-602}
[ "$(farbe "$ausgabe/einrichten-5-hell.png" 5 700)" = "E9EBEE" ] || scheitere "not the light scheme"
xdotool mousemove $X $INSTALLIEREN click 1
warte_auf_die_adresse einrichten-hell-fehlschlag
sleep 1
bild einrichten-5-fertig-hell
neustart_bringt_den_server true "the server was not brought back before a login"
bild einrichten-neustart-vor-anmeldung
# The light scheme's darker signal on the "Anmelden" button: no dialog dims the form.
[ "$(farbe "$ausgabe/einrichten-neustart-vor-anmeldung.png" 520 482)" = "C93A10" ] || scheitere "no login form after the restart"
stoppe

# The idle loop draws at least every 10 s, which would also size a dialog that was cut off by the
# frame its content changed in. Polls the screen, without input, until the pixel shows the signal
# colour: at most 8 s, so a page that is whole only with that frame fails.
warte_auf_signal() {
    local bis=$((SECONDS + 8))
    while [ $SECONDS -lt $bis ]; do
        import -window root -crop 1344x821+0+0 "$ausgabe/$1.png"
        ist_signal "$ausgabe/$1.png" "$2" "$3" && return 0
        sleep 0.1
    done
    return 1
}

# --- Another program answers JSON on port 4321: the set-up fails after setup.js with the text
# that names config.json, which shows above "Installieren" and the back button, whole in the frame
# it arrives in: no input follows the click.
beende_server
warte_bis 10 antwortet_nicht "$adresse/api/einrichtung/status" || scheitere "the server did not stop"
starte_fremden_server "$tmp/fremd.log"
export APPDATA=$tmp/roaming-fremd LOCALAPPDATA=$tmp/lokal-fremd
starte
klick $X $WAHL1
klick $X $WAHL1
xdotool mousemove $X $INSTALLIEREN click 1
# The set-up's probe reaches the other program just before its result does.
for _ in $(seq 600); do
    [ -s "$tmp/fremd.log" ] && break
    sleep 0.1
done
[ -s "$tmp/fremd.log" ] || scheitere "the set-up never asked the port: $(cat "$tmp/app.log")"
warte_auf_signal einrichten-5-fremd 416 472 || scheitere "the page is cut off below the error, or shows none"
stoppe
beende_fremden_server

# --- A user whose node lies in a folder named "pct%dir", which no start at login can name: the
# set-up still ends with the server running and its address saved, and the finished page says
# why it will not start at login. It is whole in the frame the result arrives in: no input
# follows the click on "Installieren".
beende_server
warte_bis 10 antwortet_nicht "$adresse/api/einrichtung/status" || scheitere "the server did not stop"
export APPDATA=$tmp/roaming-pct LOCALAPPDATA=$tmp/lokal-pct
mkdir -p "$tmp/pct%dir"
ln "$node22/node" "$tmp/pct%dir/node" 2>/dev/null || cp "$node22/node" "$tmp/pct%dir/node"
export PATH="$tmp/pct%dir:$tmp/bin:/usr/bin:/bin"
starte
klick $X $WAHL1
klick $X $WAHL1
xdotool mousemove $X $INSTALLIEREN click 1
warte_auf_die_adresse einrichten-pct-fehlschlag
warte_auf_signal einrichten-5-ohne-autostart 564 490 || scheitere "the finished page is cut off below the warning, or missing"
[ ! -e "$APPDATA/autostart/Morva-Quellwerk-Server.desktop" ] || scheitere "a start at login was made for pct%dir"
curl -s -m 1 "$adresse/api/einrichtung/status" | grep -q noetig || scheitere "the server does not run"
stoppe
echo "ok: pictures in $ausgabe"
