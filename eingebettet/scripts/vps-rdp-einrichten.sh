#!/usr/bin/env bash
# Auf dem Server ausführen: erlaubt dem Tunnel-Schlüssel der PC-Brücke genau eine Weiterleitung,
# den Rückwärtstunnel auf 127.0.0.1:<port>; keine Shell, kein Befehl, keine anderen Weiterleitungen.
#   vps-rdp-einrichten.sh "ssh-ed25519 AAAA… tw-rdp-tunnel PC" [port]
# Der Schlüssel ist der, den die App unter "Remote-Desktop einrichten" zeigt. Ein schon
# eingetragener Schlüssel wird ersetzt, nicht doppelt eingetragen.
set -euo pipefail

schluessel="${1:-}"
port="${2:-13389}"
datei="${TW_AUTHORIZED_KEYS:-$HOME/.ssh/authorized_keys}"

if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || (( port < 1 || port > 65535 )); then
  echo "Der Port muss eine Zahl von 1 bis 65535 sein." >&2
  exit 1
fi
# Nur "ssh-ed25519 <base64> [Kommentar]": nichts, das eigene Optionen in die Zeile schmuggeln könnte.
if ! [[ "$schluessel" =~ ^ssh-ed25519\ [A-Za-z0-9+/]+={0,2}(\ [A-Za-z0-9\ ._@-]*)?$ ]]; then
  echo "Bitte den öffentlichen Schlüssel angeben: ssh-ed25519 AAAA… (eine Zeile)." >&2
  exit 1
fi
kern="$(cut -d' ' -f2 <<<"$schluessel")"

mkdir -p "$(dirname "$datei")"
chmod 700 "$(dirname "$datei")"
touch "$datei"
chmod 600 "$datei"
tmp="$(mktemp "$datei.XXXXXX")"
grep -v -F " $kern" "$datei" > "$tmp" || true
echo "restrict,port-forwarding,permitlisten=\"127.0.0.1:$port\",permitopen=\"127.0.0.1:$port\",command=\"/bin/false\" $schluessel" >> "$tmp"
chmod 600 "$tmp"
mv "$tmp" "$datei"
echo "Tunnel-Schlüssel eingetragen: nur Weiterleitung auf 127.0.0.1:$port."
