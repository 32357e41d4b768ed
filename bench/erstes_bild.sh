#!/bin/sh
# First frames after start, logged in, under Xvfb: prints the time of glfwInit, of the window and
# of the first five frames.
# Usage: bench/erstes_bild.sh BUILD-FOLDER [server address] (run by hand; figures depend on the machine)
set -eu
bau=$1
adresse=${2:-http://127.0.0.1:9}
tmp=$(mktemp -d /tmp/qw-erstes-bild-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp XDG_CONFIG_HOME=$tmp/.config XDG_DATA_HOME=$tmp/.local/share
"$bau/bench/erstes_bild_anmelden" "$adresse"
for lauf in 1 2 3 4 5; do
  rm -f "$tmp/zeiten"
  QW_BILDZEITEN=$tmp/zeiten QW_START_NS=$(date +%s%N) LD_PRELOAD=$bau/bench/liberstes_bild_zeiten.so \
    timeout 4 "$bau/MorvaQuellwerk" >/dev/null 2>&1 || true
  echo "run $lauf: $(paste -sd' ' "$tmp/zeiten" 2>/dev/null || echo 'no frame')"
done
