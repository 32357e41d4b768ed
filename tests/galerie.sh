#!/bin/sh
# Renders the gallery in every colour scheme and language and checks each picture: not blank,
# and the page background at the top-left corner in the scheme's own colour.
# Usage: galerie.sh GALERIE-PROGRAMM AUSGABEORDNER
set -eu
programm=$1
ordner=$2
mkdir -p "$ordner"
fehler=0

bild() {
    name=$1
    grund=$2
    shift 2
    datei="$ordner/$name.png"
    rm -f "$datei"
    if ! "$programm" --ausgabe "$datei" "$@"; then
        echo "$name: the gallery failed"
        fehler=1
        return
    fi
    streuung=$(convert "$datei" -format '%[fx:standard_deviation]' info:)
    if ! awk -v s="$streuung" 'BEGIN { exit !(s > 0.02) }'; then
        echo "$name: blank picture (standard deviation $streuung)"
        fehler=1
    fi
    ecke=$(convert "$datei" -format '%[hex:p{3,3}]' info: | cut -c1-6)
    if [ "$ecke" != "$grund" ]; then
        echo "$name: background $ecke, expected $grund"
        fehler=1
    fi
    echo "$name: ok"
}

bild dunkel-de 131517 --schema dunkel --akzent orange --sprache de
bild schwarz-en 000000 --schema schwarz --akzent blau --sprache en
bild hell-pl E9EBEE --schema hell --akzent gruen --sprache pl
bild weiss-de FFFFFF --schema weiss --akzent violett --sprache de --schrift mono
bild dunkel-en-offen 131517 --schema dunkel --akzent pink --sprache en --offen --schrift verdana
bild hell-de-zeiger E9EBEE --schema hell --akzent orange --sprache de --schrift serif --zeiger 1100,470
exit $fehler
