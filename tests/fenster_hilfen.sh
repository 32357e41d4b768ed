# Shared by the window walks (sourced): failing with a message, reading a pixel, the signal colour.
scheitere() {
    echo "FEHLER: $*"
    exit 1
}
# Colour of one screen pixel as RRGGBB.
farbe() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# The signal orange of a primary button (its exact shade depends on hover and blending).
ist_signal() {
    local f
    f=$(farbe "$@")
    [ $((16#${f:0:2})) -gt 224 ] && [ $((16#${f:4:2})) -lt 64 ]
}
