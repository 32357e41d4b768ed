#include "seiten/zeilen.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

namespace seiten::zeilen {

uint64_t schluessel(std::initializer_list<std::string_view> teile) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (std::string_view t : teile) {
        for (unsigned char c : t) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0x1f) * 1099511628211ull;  // "ab"+"c" and "a"+"bc" stay apart
    }
    return h;
}

void richte_ein(Hoehen& h, uint64_t version, const Zeilen& z) {
    if (h.gesetzt && h.version == version && h.hoehe.size() == z.anzahl) return;
    // The measured heights by key in an open table: ten thousand rows, all of them measured once
    // the user has scrolled through, are taken over in a small part of a frame.
    size_t gemessene = 0;
    for (size_t i = 0; i < h.schluessel.size() && i < h.hoehe.size(); ++i) gemessene += h.gemessen[i];
    size_t groesse = 16;
    while (groesse < 2 * gemessene) groesse *= 2;
    const size_t maske = groesse - 1;
    std::vector<std::pair<uint64_t, float>> alt(gemessene ? groesse : 0, {0, 0.0f});
    std::vector<bool> belegt(alt.size(), false);
    for (size_t i = 0; i < h.schluessel.size() && i < h.hoehe.size(); ++i) {
        if (!h.gemessen[i]) continue;
        size_t f = h.schluessel[i] & maske;
        while (belegt[f] && alt[f].first != h.schluessel[i]) f = (f + 1) & maske;
        belegt[f] = true;
        alt[f] = {h.schluessel[i], h.hoehe[i]};
    }
    auto finde = [&](uint64_t k) -> const float* {
        if (alt.empty()) return nullptr;
        for (size_t f = k & maske; belegt[f]; f = (f + 1) & maske)
            if (alt[f].first == k) return &alt[f].second;
        return nullptr;
    };
    h.schluessel.resize(z.schluessel ? z.anzahl : 0);
    h.hoehe.assign(z.anzahl, 0.0f);
    h.gemessen.assign(z.anzahl, false);
    for (size_t i = 0; i < z.anzahl && !z.schluessel; ++i) h.hoehe[i] = z.schaetzung(i);
    for (size_t i = 0; i < z.anzahl && z.schluessel; ++i) {
        h.schluessel[i] = z.schluessel(i);
        const float* gemessen = finde(h.schluessel[i]);
        h.gemessen[i] = gemessen != nullptr;
        h.hoehe[i] = gemessen ? *gemessen : z.schaetzung(i);
    }
    h.version = version;
    h.gesetzt = true;
    h.summe_veraltet = true;
}

std::pair<size_t, size_t> im_band(Hoehen& h, float oben, float unten) {
    size_t n = h.hoehe.size();
    if (h.summe_veraltet || h.bis.size() != n + 1) {
        h.bis.resize(n + 1);
        h.bis[0] = 0;
        for (size_t i = 0; i < n; ++i) h.bis[i + 1] = h.bis[i] + h.hoehe[i];
        h.summe_veraltet = false;
    }
    // The first row that ends below the band's top, and the first that starts at its bottom.
    size_t von = size_t(std::upper_bound(h.bis.begin() + 1, h.bis.end(), oben) - (h.bis.begin() + 1));
    size_t bis = size_t(std::lower_bound(h.bis.begin(), h.bis.end() - 1, unten) - h.bis.begin());
    return {std::min(von, n), std::max(std::min(bis, n), std::min(von, n))};
}

namespace {

// What of the current window is on the screen: a child as tall as its content is cut only by
// the windows around it.
std::pair<float, float> sichtbares_band() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    ImRect r = w->ClipRect;
    for (ImGuiWindow* p = w->ParentWindow; p; p = p->ParentWindow) r.ClipWith(p->ClipRect);
    return {r.Min.y, r.Max.y};
}

void ueberspringe(float hoehe) {
    if (hoehe <= 0) return;
    // A dummy adds the item spacing below itself, which the measured heights hold already.
    ImGui::Dummy(ImVec2(0, std::max(0.0f, hoehe - ImGui::GetStyle().ItemSpacing.y)));
}

}

void zeige(Hoehen& h, uint64_t version, const Zeilen& z) {
    // A child window out of its parent's sight lays nothing out: a row drawn there would measure
    // 0 and keep that height once the list is back in sight.
    if (ImGui::GetCurrentWindow()->SkipItems) return;
    richte_ein(h, version, z);
    size_t n = z.anzahl;
    float start = ImGui::GetCursorScreenPos().y;
    auto [oben, unten] = sichtbares_band();
    // A log capture (copying the page's text, the tests reading it) wants every row.
    auto [von, bis] = im_band(h, oben - start, unten - start);
    if (ImGui::GetCurrentContext()->LogEnabled) von = 0, bis = n;
    ueberspringe(h.bis[von]);
    size_t i = von;
    // Past the rows the table puts in sight, as long as the band is not full: estimates that
    // were too tall leave no gap at the bottom.
    for (; i < n && (i < bis || ImGui::GetCursorScreenPos().y < unten); ++i) {
        float y = ImGui::GetCursorScreenPos().y;
        z.zeile(i);
        float gemessen = ImGui::GetCursorScreenPos().y - y;
        if (gemessen != h.hoehe[i]) {
            h.hoehe[i] = gemessen;
            h.summe_veraltet = true;
        }
        h.gemessen[i] = true;
    }
    if (i < n) {
        if (h.summe_veraltet) im_band(h, 0, 0);
        ueberspringe(h.bis[n] - h.bis[i]);
    }
}

}
