#!/bin/bash
# First frames after start, logged in, under Xvfb: prints the time of glfwInit, of the window,
# of the first five frames and of the first ImGui frame, with the main thread's CPU time beside
# each. Each run of the client is followed by one of a bare GLFW window with the same hints and
# one clear (the floor) and one of that window with ImGui's renderer and one line of text (the
# floor of the GL work an ImGui frame needs), so all are measured under the same load. The first
# run stores the font atlas and the GL driver's shader cache; the later ones read them. At the
# end: the medians of the paired differences to the bare window's first frame, over the runs
# after the first.
# Usage: bench/erstes_bild.sh BUILD-FOLDER [server address | live] [runs]
#   (run by hand; figures depend on the machine.) Without an address the client starts against
#   a dead one; "live" starts the built-in server with a heavy user's data (bench/schwere_daten.js,
#   10,000 projects) and a session the client restores, as a user starts it. QW_VORHER names an
#   older client program to measure in each run as well, before or after BUILD-FOLDER's. Without a
#   display it runs under an Xvfb of its own.
set -euo pipefail
quelle=$(cd "$(dirname "$0")/.." && pwd)
bau=$(cd "$1" && pwd)
if [ -z "${DISPLAY:-}" ]; then
    exec bash "$quelle/tests/mit_xvfb.sh" bash "$0" "$@"
fi
adresse=${2:-http://127.0.0.1:9}
runden=${3:-8}
vorher=${QW_VORHER:-}
. "$quelle/tests/fenster_hilfen.sh"
beginne_gang
export HOME=$tmp XDG_CONFIG_HOME=$tmp/.config XDG_DATA_HOME=$tmp/.local/share XDG_CACHE_HOME=$tmp/.cache
token=messung
PATH="$("$quelle/scripts/node22"):$PATH"
if [ "$adresse" = live ]; then
    token=bench-token-erstes-bild-aaaaaaaaaaaa
    node "$quelle/bench/schwere_daten.js" "$tmp/daten" "$token"
    starte_eingebauten_server "$quelle" "$tmp/daten" "$tmp/server.log"
fi
"$bau/bench/erstes_bild_anmelden" "$adresse" "$token"
# Only the measured program gets the preload library, not timeout.
messe() {
    rm -f "$tmp/zeiten"
    QW_BILDZEITEN=$tmp/zeiten QW_START_NS=$(date +%s%N) \
        timeout 3 env LD_PRELOAD="$bau/bench/liberstes_bild_zeiten.so" "$@" >/dev/null 2>&1 || true
    paste -sd' ' "$tmp/zeiten" 2>/dev/null || echo 'no frame'
}
# The time of a mark ("frame 1", "imgui frame") in a line of messe.
zeit() { sed -n "s/.*$2: \([0-9.]*\) ms.*/\1/p" <<<"$1"; }
: >"$tmp/paare"
for lauf in $(seq "$runden"); do
    # The older client goes first in every other run, so that neither gains by its place.
    alt=""
    if [ -n "$vorher" ] && [ $((lauf % 2)) = 0 ]; then alt=$(messe "$vorher"); fi
    klient=$(messe "$bau/MorvaQuellwerk")
    if [ -n "$vorher" ] && [ $((lauf % 2)) = 1 ]; then alt=$(messe "$vorher"); fi
    echo "run $lauf: $klient"
    [ -z "$vorher" ] || echo "before $lauf: $alt"
    leer=$(messe "$bau/bench/erstes_bild_leer")
    imgui=$(messe "$bau/bench/erstes_bild_imgui")
    echo "bare $lauf: $leer"
    echo "imgui $lauf: $imgui"
    # The first run fills the caches: not paired.
    [ "$lauf" -gt 1 ] || continue
    echo "$(zeit "$leer" 'frame 1') $(zeit "$klient" 'frame 1') $(zeit "$klient" 'imgui frame') $(zeit "$imgui" 'imgui frame')" \
        "$(zeit "$alt" 'frame 1') $(zeit "$alt" 'imgui frame')" >>"$tmp/paare"
done
# Per run: each first frame minus the bare window's; the median over the runs.
node -e '
const spalten = ["bare", "first frame of the client", "first ImGui frame of the client", "first frame of the ImGui window",
  "first frame of the older client", "first ImGui frame of the older client"];
const paare = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((z) => z.trim().split(/ +/).map(Number))
  .filter((p) => p.length >= 4 && p.every((x) => x > 0));
if (!paare.length) { console.log("no runs with frames"); process.exit(0); }
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
console.log(`minus the first frame of the bare window (median ${median(paare.map((p) => p[0])).toFixed(1)} ms), over ${paare.length} runs:`);
for (let i = 1; i < spalten.length; i++) {
  const d = paare.filter((p) => p.length > i).map((p) => p[i] - p[0]);
  if (d.length) console.log(`  ${spalten[i]}: median ${median(d).toFixed(1)} ms (min ${Math.min(...d).toFixed(1)}, max ${Math.max(...d).toFixed(1)})`);
}
' "$tmp/paare"
