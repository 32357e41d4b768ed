#!/bin/bash
# The frame timer in the real window under Xvfb: the program started logged in against the
# built-in server with QW_BILDZEIT set writes one line per frame with the page shown and both
# parts, while it runs (whenever the window comes to rest) and the rest when it is closed. And the
# first frame: the window shows its background before the app's first ImGui frame is drawn.
# Usage: bildzeit_fenster.sh PROGRAMM ANMELDEN ZEITEN QUELLORDNER
#   ANMELDEN: the program that stores a server address and a session, ZEITEN: the preload library
#   that notes the frames (both bench/erstes_bild.cpp)
set -euo pipefail
programm=$1
anmelden=$2
zeiten=$3
quelle=$4
. "$(dirname "$0")/fenster_hilfen.sh"
beginne_gang
PATH="$("$quelle/scripts/node22"):$PATH"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/.config XDG_DATA_HOME=$tmp/.local/share XDG_CACHE_HOME=$tmp/.cache

# A store with three projects and a session for the token the client gets.
token=bildzeit-test-token-aaaaaaaaaaaaaaaa
mkdir -p "$tmp/daten"
node -e '
const [datei, token] = process.argv.slice(1);
const hash = require("crypto").createHash("sha256").update(token).digest("hex");
const projekte = [0, 1, 2].map((i) => ({ id: `p${i}`, name: `Projekt ${i}`, status: "läuft", fortschritt: 10 * i, aufgaben: [] }));
require("fs").writeFileSync(datei, JSON.stringify({ format: 1, abschnitte: { projekte: { projekte } }, zugang: null,
  sitzungen: [{ id: "s-test", hash, art: "app", name: "Test", dauerhaft: true, erstellt: new Date().toISOString() }] }));
' "$tmp/daten/store.json" "$token"
starte_mit_bildzeit "$programm" "$anmelden" "$token" 20
zeigt() { grep -q $'\t'"$1"$'\t' "$log" 2>/dev/null; }
# The window at rest has written its frames: the Übersicht with the data, then the Projekte
# (Strg+2) and the palette over them (Strg+K).
warte_bis 30 zeigt Übersicht || scheitere "no frame of the loaded Übersicht in the log: $(cat "$log" "$tmp/app.log" 2>&1)"
xdotool mousemove 600 450 key ctrl+2
warte_bis 20 zeigt Projekte || scheitere "no frame of Projekte in the log: $(cat "$log")"
xdotool key ctrl+k
warte_bis 20 zeigt Projekte+Palette || scheitere "no frame with the palette in the log: $(cat "$log")"
xdotool key Escape
# Closing: the frames up to the click that ends the program are in the file, and the end line.
xdotool mousemove 1321 20 click 1
beendet() { ! kill -0 "$app_pid" 2>/dev/null; }
warte_bis 20 beendet || scheitere "the close button did not end the program"
rc=0
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" = 0 ] || scheitere "the program ended with $rc: $(cat "$tmp/app.log")"
[ "$(tail -1 "$log")" = "# ende" ] || scheitere "the file does not end with its end line: $(tail -3 "$log")"

# Every line: the frame's number counting from 1, the page, two times in ms with three places; the
# header above them. Some frames take time in both parts.
node -e '
const zeilen = require("fs").readFileSync(process.argv[1], "utf8").split("\n");
const fehler = (t) => { console.log(`FEHLER: ${t}`); process.exit(1); };
if (zeilen.pop() !== "" || zeilen.pop() !== "# ende") fehler("the file does not end with its end line");
if (zeilen.shift() !== "# bild\tseite\timgui_ms\tgl_ms") fehler("no header");
let beide = 0;
zeilen.forEach((z, i) => {
  const t = /^(\d+)\t([^\t]+)\t(\d+\.\d{3})\t(\d+\.\d{3})$/.exec(z);
  if (!t) fehler(`line ${i + 2} is not a frame: ${JSON.stringify(z)}`);
  if (Number(t[1]) !== i + 1) fehler(`line ${i + 2} counts frame ${t[1]}`);
  if (Number(t[3]) > 0 && Number(t[4]) > 0) beide++;
});
if (beide < zeilen.length / 2) fehler(`only ${beide} of ${zeilen.length} frames have time in both parts`);
' "$log"

# Started again, logged in as before: the first swap of the window comes before ImGui's first
# frame has begun, and the app's frames follow it.
# In the sanitizer build the preloaded library is loaded ahead of the sanitizer's runtime, which
# still starts first as that library's own dependency: its order check is off for this run.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    QW_BILDZEITEN=$tmp/zeiten QW_START_NS=$(date +%s%N) LD_PRELOAD=$zeiten "$programm" >"$tmp/app.log" 2>&1 &
app_pid=$!
zwei_bilder() { grep -q '^frame 2:' "$tmp/zeiten" 2>/dev/null; }
warte_bis 30 zwei_bilder || scheitere "no two frames: $(cat "$tmp/zeiten" "$tmp/app.log" 2>&1)"
marken=$(sed 's/:.*//' "$tmp/zeiten" | grep -E '^(frame|imgui)' | head -3 | paste -sd,)
[ "$marken" = "frame 1,imgui frame,frame 2" ] || scheitere "the first frames came as $marken, not the background first: $(cat "$tmp/zeiten")"
echo "ok: $(wc -l <"$log") lines"
