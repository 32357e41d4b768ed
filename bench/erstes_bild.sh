#!/bin/sh
# First frames after start, logged in, under Xvfb: prints the time of glfwInit, of the window and
# of the first five frames, with the main thread's CPU time beside each. Each run of the client is
# followed by one of a bare GLFW window with the same hints (the floor) and one of that window
# with ImGui's renderer and one line of text (the floor of the GL work an ImGui frame needs), so
# all are measured under the same load. The first run stores the font atlas and the GL driver's
# shader cache; the later ones read them.
# Usage: bench/erstes_bild.sh BUILD-FOLDER [server address] (run by hand; figures depend on the machine)
set -eu
bau=$1
adresse=${2:-http://127.0.0.1:9}
tmp=$(mktemp -d /tmp/qw-erstes-bild-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp XDG_CONFIG_HOME=$tmp/.config XDG_DATA_HOME=$tmp/.local/share XDG_CACHE_HOME=$tmp/.cache
"$bau/bench/erstes_bild_anmelden" "$adresse"
# Only the measured program gets the preload library, not timeout.
messe() {
  rm -f "$tmp/zeiten"
  QW_BILDZEITEN=$tmp/zeiten QW_START_NS=$(date +%s%N) \
    timeout 4 env LD_PRELOAD="$bau/bench/liberstes_bild_zeiten.so" "$@" >/dev/null 2>&1 || true
  paste -sd' ' "$tmp/zeiten" 2>/dev/null || echo 'no frame'
}
for lauf in 1 2 3 4 5; do
  echo "run $lauf: $(messe "$bau/MorvaQuellwerk")"
  echo "bare $lauf: $(messe "$bau/bench/erstes_bild_leer")"
  echo "imgui $lauf: $(messe "$bau/bench/erstes_bild_imgui")"
done
