/*
 * Classifies screen points against the window rectangle and computes the rectangle a drag leads
 * to, keeping no state between calls. treffe rejects points outside the window, asks rand_bei for
 * a border next and looks at the title strip and its buttons only when there is none. zieh starts
 * from the rectangle stored when the drag began, so calling it for each pointer move adds up no
 * error. richtung reduces the eight borders to four directions.
 */
#include "schale/rahmen.h"

#include <algorithm>
#include <cmath>

namespace rahmen {

// Multiplying before dividing keeps the fraction until the end: at 120 dpi, 6 * 120 / 96 gives 7,
// while dividing first would stay at 6.
int randbreite(int dpi) { return RAND_BEI_96_DPI * std::max(dpi, 96) / 96; }

int dpi_aus_skala(float skala) {
    // The negated test also catches NaN, which skala <= 0 would let through to the rounding.
    if (!(skala > 0.0f)) return 96;
    return static_cast<int>(std::lround(skala * 96.0f));
}

Rand rand_bei(Rechteck f, int x, int y, int dpi, bool maximiert) {
    if (maximiert) return Rand::Keiner;
    const int b = randbreite(dpi);
    const bool west = x < f.links + b;
    const bool ost = !west && x >= f.rechts - b;
    const bool nord = y < f.oben + b;
    const bool sued = y >= f.unten - b;
    if (west) return nord ? Rand::ObenLinks : sued ? Rand::UntenLinks : Rand::Links;
    if (ost) return nord ? Rand::ObenRechts : sued ? Rand::UntenRechts : Rand::Rechts;
    if (nord) return Rand::Oben;
    if (sued) return Rand::Unten;
    return Rand::Keiner;
}

Treffer treffe(Rechteck f, int x, int y, int dpi, bool maximiert, bool eigene_knoepfe) {
    Treffer t;
    if (x < f.links || x >= f.rechts || y < f.oben || y >= f.unten) return t;
    t.rand = rand_bei(f, x, y, dpi, maximiert);
    if (t.rand != Rand::Keiner) return t;
    // Points scale with the dpi like the drawn bar does.
    const int dpi_w = std::max(dpi, 96);
    const int hoehe = STREIFEN_HOEHE * dpi_w / 96;
    if (y >= f.oben + hoehe) return t;
    t.titel = true;
    if (!eigene_knoepfe) return t;
    // Right to left: close, maximise or restore, minimise.
    const int knopf = KNOPF_BREITE * dpi_w / 96;
    // With rechts at 1000 and buttons 46 pixels wide, x from 999 down to 954 gives 0 and 953 gives
    // 1. From 3 on it is plain strip and knopf stays empty.
    const int von_rechts = (f.rechts - 1 - x) / knopf;
    if (von_rechts == 0) t.knopf = Fensterknopf::Schliessen;
    else if (von_rechts == 1) t.knopf = maximiert ? Fensterknopf::Wiederherstellen : Fensterknopf::Maximieren;
    else if (von_rechts == 2) t.knopf = Fensterknopf::Minimieren;
    return t;
}

Rechteck zieh(const Zug& z, int x, int y, int min_breite, int min_hoehe) {
    const int dx = x - z.start_x;
    const int dy = y - z.start_y;
    Rechteck r = z.start;
    if (z.rand == Rand::Keiner) {
        r.links += dx;
        r.rechts += dx;
        r.oben += dy;
        r.unten += dy;
        return r;
    }
    const bool links = z.rand == Rand::Links || z.rand == Rand::ObenLinks || z.rand == Rand::UntenLinks;
    const bool rechts = z.rand == Rand::Rechts || z.rand == Rand::ObenRechts || z.rand == Rand::UntenRechts;
    const bool oben = z.rand == Rand::Oben || z.rand == Rand::ObenLinks || z.rand == Rand::ObenRechts;
    const bool unten = z.rand == Rand::Unten || z.rand == Rand::UntenLinks || z.rand == Rand::UntenRechts;
    // With the window from 100 to 1100 and a minimum width of 884, the left edge stops at 216
    // however far right the pointer goes.
    if (links) r.links = std::min(z.start.links + dx, z.start.rechts - min_breite);
    if (rechts) r.rechts = std::max(z.start.rechts + dx, z.start.links + min_breite);
    if (oben) r.oben = std::min(z.start.oben + dy, z.start.unten - min_hoehe);
    if (unten) r.unten = std::max(z.start.unten + dy, z.start.oben + min_hoehe);
    return r;
}

Richtung richtung(Rand r) {
    switch (r) {
    case Rand::Links:
    case Rand::Rechts: return Richtung::Waagerecht;
    case Rand::Oben:
    case Rand::Unten: return Richtung::Senkrecht;
    case Rand::ObenLinks:
    case Rand::UntenRechts: return Richtung::Fallend;
    case Rand::ObenRechts:
    case Rand::UntenLinks: return Richtung::Steigend;
    case Rand::Keiner: break;
    }
    return Richtung::Keine;
}

}
