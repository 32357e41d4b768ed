#!/bin/bash
# The real window's frames with a heavy user's data, by the program's own frame timer
# (QW_BILDZEIT): the built-in server with 10,000 projects and the rest (bench/schwere_daten.js),
# the client logged in under an Xvfb of its own, then Statistiken, Projekte and Bewerbungen, each
# with the mouse moving over it, a wheel turn and one project changed on the server meanwhile, and
# a search typed into the palette over the Übersicht. Prints per page the frames' ImGui part
# (NewFrame, App::update, Render; GL excluded): count, median and maximum in ms, and the GL part's
# median beside it.
# Usage: bench/bildzeit.sh BUILD-FOLDER [LOG]   (run by hand; figures depend on the machine; LOG
# keeps the frame log)
set -euo pipefail
quelle=$(cd "$(dirname "$0")/.." && pwd)
bau=$(cd "$1" && pwd)
if [ -z "${QW_BILDZEIT_XVFB:-}" ]; then
    QW_BILDZEIT_XVFB=1 exec bash "$quelle/tests/mit_xvfb.sh" bash "$0" "$@"
fi
protokoll_kopie=${2:-}
. "$quelle/tests/fenster_hilfen.sh"
beginne_gang
PATH="$("$quelle/scripts/node22"):$PATH"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/.config XDG_DATA_HOME=$tmp/.local/share XDG_CACHE_HOME=$tmp/.cache
token=bench-token-bildzeit-aaaaaaaaaaaaaaaa
node "$quelle/bench/schwere_daten.js" "$tmp/daten" "$token"
starte_mit_bildzeit "$bau/MorvaQuellwerk" "$bau/bench/erstes_bild_anmelden" "$token" 30
# The data is there once a frame of the Übersicht without "+Laden" is in the log.
geladen() { grep -q $'\tÜbersicht\t' "$log" 2>/dev/null; }
warte_bis 60 geladen || scheitere "the data did not load: $(cat "$tmp/app.log")"
# The log is written whenever the window comes to rest: a page is done once its name is in it.
zeigt() { grep -q $'\t'"$1"$'\t' "$log"; }
aendere_projekt() {
    curl -s -o /dev/null -X POST -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
        -d "{\"typ\":\"projekt.update\",\"daten\":{\"id\":\"p$1\",\"fortschritt\":$(($1 % 100))}}" "$adresse/api/aktion"
}
# Moves the mouse across the page and turns the wheel, with one project changed halfway.
fahre_ueber_die_seite() {
    for i in $(seq 0 24); do
        xdotool mousemove $((200 + i * 40)) $((250 + (i % 5) * 80))
        sleep 0.04
        if [ "$i" = 12 ]; then aendere_projekt "$1"; fi
    done
    xdotool mousemove 600 450 click 5 click 5 click 4
    sleep 0.5
}
besuche() {
    xdotool mousemove 600 450 key "ctrl+$1"
    warte_bis 20 zeigt "$2" || scheitere "no frame of $2 in the log"
    fahre_ueber_die_seite "$3"
}
besuche 6 Statistiken 11
besuche 2 Projekte 22
besuche 7 Bewerbungen 33
besuche 1 Übersicht 44
xdotool key ctrl+k
warte_bis 20 zeigt Übersicht+Palette || scheitere "the palette did not open"
xdotool type --delay 60 'projekt nummer 12'
sleep 0.3
xdotool key BackSpace BackSpace BackSpace
sleep 0.5
xdotool key Escape
sleep 0.5
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
[ -n "$protokoll_kopie" ] && cp "$log" "$protokoll_kopie"
node -e '
const zeilen = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter((z) => z && !z.startsWith("#"));
const seiten = new Map();
for (const z of zeilen) {
  const [, seite, imgui, gl] = z.split("\t");
  if (!seiten.has(seite)) seiten.set(seite, { imgui: [], gl: [] });
  seiten.get(seite).imgui.push(Number(imgui));
  seiten.get(seite).gl.push(Number(gl));
}
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
console.log("page                  frames  imgui median  imgui max   gl median (ms)");
for (const seite of ["Statistiken", "Projekte", "Bewerbungen", "Übersicht", "Übersicht+Palette"]) {
  const s = seiten.get(seite);
  if (!s) { console.log(`${seite.padEnd(22)}  no frames`); continue; }
  console.log(`${seite.padEnd(22)}${String(s.imgui.length).padStart(6)}  ${median(s.imgui).toFixed(3).padStart(12)}  ${Math.max(...s.imgui).toFixed(3).padStart(9)}  ${median(s.gl).toFixed(3).padStart(10)}`);
}
' "$log"
