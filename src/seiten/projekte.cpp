#include "seiten/projekte.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "api.h"
#include "auftrag.h"
#include "bausteine.h"
#include "datenbestand.h"
#include "format.h"
#include "herunterladen.h"
#include "kontext.h"
#include "modell.h"
#include "ordner_oeffnen.h"
#include "seite.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "text.h"
#include "tokens.h"

namespace seiten::projekte {

// ---------------------------------------------------------------- rules

namespace {

void biete_an(Aktivitaet& karte, const std::string& schluessel, const std::string& zeit) {
    auto [it, neu] = karte.try_emplace(schluessel);
    if (zeit > it->second) it->second = zeit;
}

// IEEE 754 totalOrder as an integer key: larger key, larger number; -0 below +0, NaNs at the ends.
int64_t ordnungsschluessel(double x) {
    auto bits = std::bit_cast<int64_t>(x);
    return bits < 0 ? bits ^ std::numeric_limits<int64_t>::max() : bits;
}

}

Aktivitaet letzte_aktivitaet(const std::vector<Projekt>& projekte, const std::vector<VerlaufEintrag>& verlauf) {
    Aktivitaet karte;
    karte.reserve(projekte.size() + 8);
    for (const auto& v : verlauf)
        if (v.projekt) biete_an(karte, *v.projekt, v.zeit);
    for (const auto& p : projekte) biete_an(karte, p.id, p.aktualisiert);
    return karte;
}

Aktivitaet letzte_aktivitaet(const Datenbestand& daten) { return letzte_aktivitaet(daten.projekte, daten.verlauf); }

std::string_view status_name(std::string_view status) {
    for (const auto& w : STATUS_AUSWAHL)
        if (w.schluessel == status) return w.name;
    return status;
}

std::string_view prioritaet_name(std::string_view prioritaet) {
    for (const auto& w : PRIORITAET_AUSWAHL)
        if (w.schluessel == prioritaet) return w.name;
    return prioritaet;
}

stil::Farbe status_farbe(std::string_view status) {
    bool hell = stil::HELL.load();
    if (status == "läuft") return stil::rgb(hell ? 0x1A7F52 : 0x4CC38A);
    if (status == "wartet") return stil::rgb(hell ? 0x6C52D6 : 0xA591F2);
    if (status == "fertig") return stil::rgb(hell ? 0x1F6FA8 : 0x5CB0E6);
    if (status == "pausiert") return stil::rgb(hell ? 0x8F5500 : 0xFFB224);
    return stil::rgb(hell ? 0x5D656E : 0x8A9198);
}

int prioritaet_rang(std::string_view prioritaet) {
    if (prioritaet == "hoch") return 0;
    if (prioritaet == "mittel") return 1;
    return 2;
}

std::vector<std::string> alle_tags(const std::vector<Projekt>& projekte) {
    std::vector<std::string> tags;
    for (const auto& p : projekte) tags.insert(tags.end(), p.tags.begin(), p.tags.end());
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return tags;
}

bool passt_zum_filter(const Projekt& p, const ProjekteZustand& z, std::string_view suche_klein) {
    if (!z.archivierte && p.archiviert) return false;
    if (!z.f_status.empty() && z.f_status != p.status) return false;
    if (!z.f_prio.empty() && z.f_prio != p.prioritaet) return false;
    if (!z.f_tag.empty() && std::find(p.tags.begin(), p.tags.end(), z.f_tag) == p.tags.end()) return false;
    if (suche_klein.empty()) return true;
    std::string heuhaufen = p.name + ' ' + p.beschreibung + ' ' + p.naechster + ' ';
    for (size_t i = 0; i < p.tags.size(); ++i) {
        if (i) heuhaufen += ' ';
        heuhaufen += p.tags[i];
    }
    return text::klein(heuhaufen).find(suche_klein) != std::string::npos;
}

std::vector<const Projekt*> gefiltert(const std::vector<Projekt>& projekte, const ProjekteZustand& z) {
    std::string suche_klein = text::klein(z.suche);
    std::vector<const Projekt*> liste;
    liste.reserve(projekte.size());
    for (const auto& p : projekte)
        if (passt_zum_filter(p, z, suche_klein)) liste.push_back(&p);
    return liste;
}

void sortiere(std::vector<const Projekt*>& liste, Sortierung sortierung, const Aktivitaet& aktivitaet) {
    switch (sortierung) {
    case Sortierung::LetzteAktivitaet: {
        // One map lookup per project, not two per comparison.
        std::vector<std::pair<const std::string*, const Projekt*>> schluessel;
        schluessel.reserve(liste.size());
        for (auto* p : liste) {
            auto it = aktivitaet.find(p->id);
            schluessel.emplace_back(it == aktivitaet.end() ? nullptr : &it->second, p);
        }
        std::stable_sort(schluessel.begin(), schluessel.end(), [](const auto& a, const auto& b) {
            if (!a.first || !b.first) return a.first && !b.first;
            return *a.first > *b.first;
        });
        for (size_t i = 0; i < liste.size(); ++i) liste[i] = schluessel[i].second;
        break;
    }
    case Sortierung::Name: {
        // Lower-case every name once, not once per comparison.
        std::vector<std::pair<std::string, const Projekt*>> schluessel;
        schluessel.reserve(liste.size());
        for (auto* p : liste) schluessel.emplace_back(text::klein(p->name), p);
        std::stable_sort(schluessel.begin(), schluessel.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < liste.size(); ++i) liste[i] = schluessel[i].second;
        break;
    }
    case Sortierung::Fortschritt:
        std::stable_sort(liste.begin(), liste.end(), [](const Projekt* a, const Projekt* b) {
            return ordnungsschluessel(a->fortschritt) > ordnungsschluessel(b->fortschritt);
        });
        break;
    case Sortierung::Prioritaet:
        std::stable_sort(liste.begin(), liste.end(), [](const Projekt* a, const Projekt* b) {
            return prioritaet_rang(a->prioritaet) < prioritaet_rang(b->prioritaet);
        });
        break;
    }
}

std::unordered_map<std::string, double> token_summen(const std::vector<TokenZeile>& zeilen) {
    std::unordered_map<std::string, double> summen;
    for (const auto& z : zeilen) summen[z.projekt] += z.input + z.output + z.cache_schreiben + z.cache_lesen;
    return summen;
}

namespace {

// A fast 64-bit content hash: eight bytes per step, each step mixed by a multiply. It only has to
// tell two states of the same section apart, not resist an attacker.
struct Mischer {
    uint64_t h = 0x243F6A8885A308D3ull;
    void mische(uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    void text(std::string_view t) {
        mische(t.size());
        size_t i = 0;
        for (; i + 8 <= t.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, t.data() + i, 8);
            mische(w);
        }
        uint64_t rest = 0;
        std::memcpy(&rest, t.data() + i, t.size() - i);
        mische(rest);
    }
    void zahl(double d) { mische(std::bit_cast<uint64_t>(d)); }
    void json(const nlohmann::json& j) {
        switch (j.type()) {
        case nlohmann::json::value_t::string: text(j.get_ref<const std::string&>()); break;
        case nlohmann::json::value_t::array: {
            const auto& a = j.get_ref<const nlohmann::json::array_t&>();
            mische(a.size());
            for (const auto& e : a) json(e);
            break;
        }
        case nlohmann::json::value_t::object:
            mische(j.size() + 1000003);
            for (auto it = j.begin(); it != j.end(); ++it) {
                text(it.key());
                json(it.value());
            }
            break;
        case nlohmann::json::value_t::number_float: zahl(j.get<double>()); break;
        case nlohmann::json::value_t::number_integer: mische(uint64_t(j.get<int64_t>())); break;
        case nlohmann::json::value_t::number_unsigned: mische(j.get<uint64_t>()); break;
        case nlohmann::json::value_t::boolean: mische(j.get<bool>() ? 3 : 5); break;
        default: mische(static_cast<uint64_t>(j.type()) + 77); break;
        }
    }
};

}

uint64_t stempel(const std::vector<Projekt>& projekte) {
    Mischer m;
    m.mische(projekte.size());
    for (const auto& p : projekte) {
        for (std::string_view t : {std::string_view(p.id), std::string_view(p.name), std::string_view(p.beschreibung),
                                   std::string_view(p.naechster), std::string_view(p.status), std::string_view(p.prioritaet),
                                   std::string_view(p.aktualisiert)})
            m.text(t);
        m.zahl(p.fortschritt);
        m.mische(p.archiviert ? 11 : 13);
        m.mische(p.tags.size());
        for (const auto& t : p.tags) m.text(t);
    }
    return m.h;
}

uint64_t stempel(const std::vector<VerlaufEintrag>& verlauf) {
    Mischer m;
    m.mische(verlauf.size());
    for (const auto& v : verlauf) {
        m.text(v.zeit);
        m.text(v.projekt ? std::string_view(*v.projekt) : std::string_view("\x01"));
    }
    return m.h;
}

uint64_t stempel(const std::optional<nlohmann::json>& tokens) {
    Mischer m;
    if (!tokens) return m.h;
    m.mische(1);
    m.json(*tokens);
    return m.h;
}

namespace {

// Which buffers the sections live in. A reload replaces a section whole, so a changed buffer means
// new content; an unchanged one almost always means the same content. "Almost": a buffer freed
// by one reload can be handed to the next with the same size, so the content stamps are taken
// again at least once a second all the same.
struct Kennung {
    const void* projekte = nullptr;
    size_t n_projekte = 0;
    const void* verlauf = nullptr;
    size_t n_verlauf = 0;
    const void* tokens = nullptr;
    size_t n_tokens = 0;
    bool operator==(const Kennung&) const = default;
};

Kennung kennung(const Datenbestand& d) {
    Kennung k{d.projekte.data(), d.projekte.size(), d.verlauf.data(), d.verlauf.size()};
    if (d.tokens && d.tokens->is_object())
        if (auto it = d.tokens->find("zeilen"); it != d.tokens->end() && it->is_array()) {
            const auto& z = it->get_ref<const nlohmann::json::array_t&>();
            k.tokens = z.data();
            k.n_tokens = z.size() + 1;
        }
    return k;
}

}

const Abgeleitet& abgeleitet(const Datenbestand& d) {
    static Abgeleitet a;
    static Kennung zuletzt;
    static std::chrono::steady_clock::time_point geprueft;
    auto jetzt = std::chrono::steady_clock::now();
    Kennung k = kennung(d);
    if (a.gueltig && k == zuletzt && jetzt - geprueft < std::chrono::seconds(1)) return a;
    zuletzt = k;
    geprueft = jetzt;
    uint64_t sp = stempel(d.projekte), sv = stempel(d.verlauf), st = stempel(d.tokens);
    if (!a.gueltig || sp != a.projekte || sv != a.verlauf) a.aktivitaet = letzte_aktivitaet(d.projekte, d.verlauf);
    if (!a.gueltig || sp != a.projekte) {
        a.tags = alle_tags(d.projekte);
        a.position.clear();
        for (size_t i = 0; i < d.projekte.size(); ++i) a.position.try_emplace(d.projekte[i].id, i);
    }
    if (!a.gueltig || st != a.tokens) {
        a.zeilen.reset();
        a.summen.clear();
        if (d.tokens && !(d.tokens->is_object() && d.tokens->contains("fehler"))) {
            a.zeilen = tokens::lies_zeilen(*d.tokens);
            a.summen = token_summen(*a.zeilen);
        }
    }
    a.projekte = sp;
    a.verlauf = sv;
    a.tokens = st;
    a.gueltig = true;
    return a;
}

const Projekt* finde_projekt(const Datenbestand& d, std::string_view id) {
    const Abgeleitet& a = abgeleitet(d);
    auto it = a.position.find(std::string(id));
    if (it == a.position.end() || it->second >= d.projekte.size() || d.projekte[it->second].id != id) return nullptr;
    return &d.projekte[it->second];
}

unsigned offene_aufgaben(const Projekt& p) {
    unsigned n = 0;
    for (const auto& a : p.aufgaben) n += a.fertig ? 0 : 1;
    return n;
}

unsigned karten_spalten(float breite) {
    if (!(breite >= 330.0f)) return 1;  // NaN, negative and narrow widths alike
    float n = std::floor(breite / 330.0f);
    return n > 64.0f ? 64u : static_cast<unsigned>(n);
}

std::vector<const Projekt*> kanban_spalte(const std::vector<const Projekt*>& liste, std::string_view schluessel) {
    std::vector<const Projekt*> spalte;
    for (auto* p : liste)
        if (p->status == schluessel) spalte.push_back(p);
    return spalte;
}

std::string_view ordner_name(std::string_view ordner) {
    auto pos = ordner.find_last_of("\\/");
    return pos == std::string_view::npos ? ordner : ordner.substr(pos + 1);
}

std::vector<std::string> teile_tags(std::string_view text) {
    std::vector<std::string> tags;
    while (true) {
        auto komma = text.find(',');
        auto stueck = sprache::ohne_leerraum(text.substr(0, komma));
        if (!stueck.empty()) tags.emplace_back(stueck);
        if (komma == std::string_view::npos) return tags;
        text.remove_prefix(komma + 1);
    }
}

std::optional<nlohmann::json> feld_aenderung(std::string_view id, std::string_view schluessel,
                                             std::string_view gezeigt, std::string_view text) {
    if (text == gezeigt) return std::nullopt;
    nlohmann::json daten{{"id", id}};
    if (schluessel == "tags")
        daten["tags"] = teile_tags(text);
    else
        daten[std::string(schluessel)] = text;
    return daten;
}

std::optional<double> fortschritt_aenderung(double gespeichert, double neu) {
    if (!std::isfinite(neu)) return std::nullopt;
    double gerundet = std::round(std::clamp(neu, 0.0, 100.0));  // std::round: halves away from zero
    if (std::isfinite(gespeichert) && std::abs(neu - gespeichert) <= 0.4) return std::nullopt;
    return gerundet;
}

std::variant<std::monostate, nlohmann::json, std::string> neue_aufgabe_daten(std::string_view projekt_id,
                                                                             const AufgabeEntwurf& e,
                                                                             std::string_view wer) {
    auto text = sprache::ohne_leerraum(e.text);
    if (text.empty()) return std::monostate{};
    auto faellig = sprache::ohne_leerraum(e.faellig);
    if (!faellig.empty() && !format::lies_iso_datum(faellig))
        return std::string("Fälligkeit bitte als JJJJ-MM-TT eingeben, zum Beispiel 2026-12-24");
    nlohmann::json daten{{"projekt", projekt_id}, {"text", text}};
    daten["wer_macht"] = wer.empty() ? nlohmann::json(nullptr) : nlohmann::json(wer);
    daten["faellig"] = faellig.empty() ? nlohmann::json(nullptr) : nlohmann::json(faellig);
    return daten;
}

bool ist_ueberfaellig(const Aufgabe& a, std::string_view heute) {
    return !a.fertig && a.faellig && !a.faellig->empty() && std::string_view(*a.faellig) < heute;
}

std::vector<const VerlaufEintrag*> verlauf_des_projekts(const std::vector<VerlaufEintrag>& verlauf, std::string_view id) {
    std::vector<const VerlaufEintrag*> liste;
    for (auto it = verlauf.rbegin(); it != verlauf.rend(); ++it)
        if (it->projekt && *it->projekt == id) liste.push_back(&*it);
    return liste;
}

std::string dateien_ordner(std::string_view wurzel, std::string_view pfad) {
    std::string ordner(wurzel);
    if (!pfad.empty()) {
        ordner += '/';
        ordner += pfad;
    }
    return ordner;
}

std::string unterordner(std::string_view pfad, std::string_view name) {
    return pfad.empty() ? std::string(name) : std::string(pfad) + "/" + std::string(name);
}

std::vector<std::string> pfad_segmente(std::string_view pfad) {
    std::vector<std::string> teile;
    while (!pfad.empty()) {
        auto ende = pfad.find('/');
        if (ende != 0) teile.emplace_back(pfad.substr(0, ende));
        if (ende == std::string_view::npos) break;
        pfad.remove_prefix(ende + 1);
    }
    return teile;
}

bool ist_sicherer_eintragsname(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::vector<TokenSumme> token_summen_pro_ki(const std::vector<TokenZeile>& zeilen, std::string_view projekt_id) {
    std::vector<TokenSumme> summen;
    for (const auto& z : zeilen) {
        if (z.projekt != projekt_id) continue;
        auto it = std::find_if(summen.begin(), summen.end(), [&](const TokenSumme& s) { return s.ki == z.ki; });
        if (it == summen.end()) it = summen.insert(summen.end(), TokenSumme{z.ki});
        it->input += z.input;
        it->output += z.output;
        it->cache_schreiben += z.cache_schreiben;
        it->cache_lesen += z.cache_lesen;
    }
    return summen;
}

nlohmann::json neues_projekt_body(const NeuesProjekt& form) {
    auto oder_null = [](std::string_view t) {
        auto g = sprache::ohne_leerraum(t);
        return g.empty() ? nlohmann::json(nullptr) : nlohmann::json(g);
    };
    nlohmann::json felder{
        {"name", sprache::ohne_leerraum(form.name)},
        {"beschreibung", form.beschreibung},
        {"ordner", oder_null(form.ordner)},
        {"status", form.status},
        {"prioritaet", form.prioritaet},
        {"tags", teile_tags(form.tags)},
        {"obsidian", oder_null(form.obsidian)},
        {"naechster", form.naechster},
    };
    return {{"felder", felder}, {"obsidianAnlegen", form.obsidian_anlegen}, {"gitAnlegen", form.git_init}};
}


// ---------------------------------------------------------------- drawing

namespace {

using stil::Familie;
using zeichnen::abstand;

// The token figure of a project's card and table row: none without token rows, else its sum or 0.
std::optional<double> token_wert(const Abgeleitet& a, const Projekt& p) {
    if (!a.zeilen) return std::nullopt;
    auto it = a.summen.find(p.id);
    return it == a.summen.end() ? 0.0 : it->second;
}

std::string_view aktivitaet_von(const Aktivitaet& a, const Projekt& p) {
    auto it = a.find(p.id);
    return it == a.end() ? std::string_view{} : std::string_view(it->second);
}

void oeffne(SeitenKontext& k, const Projekt& p) { k.navigation = Navigation::zu_projekt(p.id); }

void status_chip(std::string_view status) { bausteine::marke(status_name(status), status_farbe(status)); }
void prio_chip(std::string_view prio) { bausteine::marke(prioritaet_name(prio), stil::prioritaet_farbe(prio)); }

std::string prozent(double x) { return format::dezimal(x, 0) + " %"; }

// Options with a leading "all" entry whose label is kept alive by the caller.
std::vector<stil::Option> mit_alle(std::string_view alle, std::span<const stil::Option> rest) {
    std::vector<stil::Option> o{{"", alle}};
    o.insert(o.end(), rest.begin(), rest.end());
    return o;
}

// The visible band of the current window in screen coordinates: rows outside it are skipped.
std::pair<float, float> sichtbar() {
    ImVec2 a = ImGui::GetWindowDrawList()->GetClipRectMin(), b = ImGui::GetWindowDrawList()->GetClipRectMax();
    return {a.y, b.y};
}

// ---- filter bar ----

void zeige_filterleiste(ProjekteZustand& z, const std::vector<std::string>& alle_tags) {
    zeichnen::Fluss fluss;
    const std::pair<Ansicht, const char*> ansichten[] = {
        {Ansicht::Karten, "Karten"}, {Ansicht::Tabelle, "Tabelle"}, {Ansicht::Kanban, "Kanban"}};
    for (auto [a, name] : ansichten)
        fluss.element(name, [&] {
            if (bausteine::umschalter(z.ansicht == a, sprache::uebersetze(name))) z.ansicht = a;
        });
    fluss.element("suche", [&] {
        ImGui::SetNextItemWidth(220);
        ImGui::InputTextWithHint("##suche", sprache::uebersetze("Projekte filtern …").c_str(), &z.suche);
    });
    fluss.element("f_status", [&] {
        auto o = mit_alle("Alle Status", STATUS_AUSWAHL);
        ImGui::SetNextItemWidth(150);
        bausteine::auswahl_uebersetzt("f_status", z.f_status, o);
    });
    fluss.element("f_prio", [&] {
        auto o = mit_alle("Alle Prioritäten", PRIORITAET_AUSWAHL);
        ImGui::SetNextItemWidth(150);
        bausteine::auswahl_uebersetzt("f_prio", z.f_prio, o);
    });
    fluss.element("f_tag", [&] {
        std::string alle = sprache::uebersetze("Alle Tags");
        std::vector<stil::Option> o{{"", alle}};
        for (const auto& t : alle_tags) o.push_back({t, t});
        ImGui::SetNextItemWidth(150);
        bausteine::auswahl("f_tag", z.f_tag, o);
    });
    fluss.element("f_sort", [&] {
        ImGui::SetNextItemWidth(170);
        auto aktuell = SORTIER_AUSWAHL[static_cast<size_t>(z.sortierung) % SORTIER_AUSWAHL.size()].name;
        if (ImGui::BeginCombo("##f_sort", sprache::uebersetze(aktuell).c_str())) {
            for (size_t i = 0; i < SORTIER_AUSWAHL.size(); ++i) {
                bool gewaehlt = static_cast<size_t>(z.sortierung) == i;
                if (ImGui::Selectable(sprache::uebersetze(SORTIER_AUSWAHL[i].name).c_str(), gewaehlt))
                    z.sortierung = static_cast<Sortierung>(i);
            }
            ImGui::EndCombo();
        }
    });
    fluss.element("archivierte", [&] { ImGui::Checkbox(sprache::uebersetze("Archivierte").c_str(), &z.archivierte); });
}

// ---- cards ----

void zeige_karte(const Projekt& p, std::string_view aktivitaet, std::optional<double> tokens) {
    stil::Farben f = stil::farben();
    float oben = ImGui::GetCursorScreenPos().y;
    float breite = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(breite, 0));
    // Name, and the status chip at the right end.
    float chip = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("status"), 60.0f);
    zeichnen::einzeilig(p.name, Familie::Fett, 14.5f, f.text, std::max(20.0f, breite - chip - 8));
    zeichnen::rechtsbuendig("status", [&] { status_chip(p.status); });
    std::string naechster = p.naechster.empty() ? sprache::uebersetze("Kein nächster Schritt eingetragen") : p.naechster;
    zeichnen::einzeilig(naechster, Familie::Proportional, 13, f.text_zweit);
    bausteine::fortschrittsbalken(p.fortschritt, std::max(ImGui::GetContentRegionAvail().x - 48, 60.0f), status_farbe(p.status));
    ImGui::SameLine();
    stil::zeige(stil::klein(prozent(p.fortschritt)));
    zeichnen::Fluss fluss;
    fluss.element("prio", [&] { prio_chip(p.prioritaet); });
    for (size_t i = 0; i < std::min<size_t>(3, p.tags.size()); ++i)
        fluss.element("tag" + std::to_string(i), [&] { stil::zeige(stil::klein("#" + p.tags[i])); });
    fluss.element("zeit", [&] {
        stil::zeige(stil::klein(format::vor_wann(aktivitaet)));
        if (ImGui::IsItemHovered()) bausteine::tooltip_roh(format::zeitpunkt(aktivitaet));
    });
    stil::zeige(stil::klein(sprache::uebersetze(fuelle("{} offen", {std::to_string(offene_aufgaben(p))}))));
    if (tokens) {
        ImGui::SameLine();
        stil::zeige(stil::klein(sprache::uebersetze(fuelle("{} Tokens", {format::kurz(*tokens)}))));
    }
    if (p.ordner) {
        ImGui::SameLine();
        zeichnen::einzeilig(ordner_name(*p.ordner), Familie::Proportional, 12, f.text_leise);
    }
    float hoehe = ImGui::GetCursorScreenPos().y - oben;
    if (hoehe < 116) abstand(116 - hoehe - ImGui::GetStyle().ItemSpacing.y);
}

void zeige_karten(SeitenKontext& k, const std::vector<const Projekt*>& liste, const Aktivitaet& akt, const Abgeleitet& t) {
    unsigned n = karten_spalten(ImGui::GetContentRegionAvail().x);
    stil::Farben f = stil::farben();
    flaeche::Rahmen rahmen{f.flaeche, f.rahmen, 4, ImVec2(12, 12), 1};
    auto [sicht_oben, sicht_unten] = sichtbar();
    // Rows far outside the visible band are only stepped over, with the height a row had last.
    float zeilenhoehe = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("kartenzeile"), 0.0f);
    for (size_t start = 0; start < liste.size(); start += n) {
        float y = ImGui::GetCursorScreenPos().y;
        // Until a row was measured, rows below the visible band step over an estimated height.
        float schritt = zeilenhoehe > 0 ? zeilenhoehe : 160.0f;
        if (y > sicht_unten || (zeilenhoehe > 0 && y + zeilenhoehe < sicht_oben)) {
            abstand(schritt);
            continue;
        }
        ImGui::PushID(static_cast<int>(start));
        zeichnen::spalten(static_cast<int>(n), ImGui::GetStyle().ItemSpacing.x, [&](int j) {
            size_t i = start + static_cast<size_t>(j);
            if (i >= liste.size()) return;
            const Projekt& p = *liste[i];
            float innen = ImGui::GetContentRegionAvail().x - 2 * rahmen.innen.x;
            if (zeichnen::klickrahmen(p.id, rahmen, innen, [&] { zeige_karte(p, aktivitaet_von(akt, p), token_wert(t, p)); }))
                oeffne(k, p);
        });
        ImGui::PopID();
        abstand(4);
        zeilenhoehe = ImGui::GetCursorScreenPos().y - y;
    }
    ImGui::GetStateStorage()->SetFloat(ImGui::GetID("kartenzeile"), zeilenhoehe);
}

// ---- table ----

void zeige_tabelle(SeitenKontext& k, const std::vector<const Projekt*>& liste, const Aktivitaet& akt, const Abgeleitet& t) {
    static constexpr const char* KOPF[] = {"Name", "Status", "Fortschritt", "Nächster Schritt", "Priorität",
                                           "Tags", "Letzte Aktivität", "Offen", "Tokens"};
    constexpr float ZEILE = 26;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
    float hoehe = ZEILE * float(liste.size() + 1) + ImGui::GetStyle().ScrollbarSize + 4;
    int flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings;
    if (ImGui::BeginTable("projekttabelle", 9, flags, ImVec2(0, hoehe))) {
        for (int c = 0; c < 9; ++c)
            ImGui::TableSetupColumn(KOPF[c], c == 3 ? ImGuiTableColumnFlags_WidthFixed : 0, c == 3 ? 280.0f : 0.0f);
        ImGui::TableNextRow(0, ZEILE - 6);
        for (int c = 0; c < 9; ++c) {
            ImGui::TableSetColumnIndex(c);
            stil::zeige(stil::klein(sprache::uebersetze(KOPF[c])));
        }
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(liste.size()), ZEILE);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const Projekt& p = *liste[static_cast<size_t>(i)];
                ImGui::PushID(i);
                ImGui::TableNextRow(0, ZEILE - 6);
                // Texts sit on the middle line of the 20-point chips beside them.
                auto mitte = [] { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::floor((20 - ImGui::GetTextLineHeight()) / 2)); };
                ImGui::TableSetColumnIndex(0);
                mitte();
                if (zeichnen::link(p.name, Familie::Fett, stil::GROESSE_TEXT)) oeffne(k, p);
                ImGui::TableSetColumnIndex(1);
                status_chip(p.status);
                ImGui::TableSetColumnIndex(2);
                mitte();
                bausteine::text_roh(prozent(p.fortschritt));
                ImGui::TableSetColumnIndex(3);
                mitte();
                zeichnen::einzeilig(p.naechster.empty() ? std::string_view("–") : std::string_view(p.naechster),
                                    Familie::Proportional, stil::GROESSE_TEXT, stil::farben().text, 280);
                ImGui::TableSetColumnIndex(4);
                prio_chip(p.prioritaet);
                ImGui::TableSetColumnIndex(5);
                mitte();
                std::string tags;
                for (size_t j = 0; j < p.tags.size(); ++j) tags += (j ? ", " : "") + p.tags[j];
                stil::zeige(stil::klein(tags));
                ImGui::TableSetColumnIndex(6);
                mitte();
                stil::zeige(stil::klein(format::datum(aktivitaet_von(akt, p))));
                ImGui::TableSetColumnIndex(7);
                mitte();
                bausteine::text_roh(std::to_string(offene_aufgaben(p)));
                ImGui::TableSetColumnIndex(8);
                mitte();
                auto tok = token_wert(t, p);
                bausteine::text_roh(tok ? format::ganzzahl(*tok) : "–");
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// ---- Kanban ----

void zeige_kanbankarte(SeitenKontext& k, const Projekt& p) {
    stil::Farben f = stil::farben();
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    if (zeichnen::link(p.name, Familie::Fett, stil::GROESSE_TEXT, ImGui::GetContentRegionAvail().x)) oeffne(k, p);
    zeichnen::einzeilig(p.naechster.empty() ? std::string_view("–") : std::string_view(p.naechster),
                        Familie::Proportional, 12, f.text_leise);
    bausteine::fortschrittsbalken(p.fortschritt, std::max(ImGui::GetContentRegionAvail().x - 4, 40.0f), status_farbe(p.status));
    std::string status = p.status;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (bausteine::auswahl_uebersetzt("kanban_" + p.id, status, STATUS_AUSWAHL) && status != p.status)
        app::sende_aktion(k, "projekt.update", {{"id", p.id}, {"status", status}});
}

void zeige_kanban(SeitenKontext& k, const std::vector<const Projekt*>& liste) {
    stil::Farben f = stil::farben();
    flaeche::Rahmen rahmen{f.flaeche, f.rahmen, 4, ImVec2(8, 8), 1};
    auto [sicht_oben, sicht_unten] = sichtbar();
    float kartenhoehe = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("kanbankarte"), 0.0f);
    float gemessen = kartenhoehe;
    zeichnen::spalten(5, ImGui::GetStyle().ItemSpacing.x, [&](int c) {
        const auto& wahl = STATUS_AUSWAHL[static_cast<size_t>(c)];
        auto spalte = kanban_spalte(liste, wahl.schluessel);
        std::string kopf = fuelle("{}  {}", {sprache::uebersetze(wahl.name), std::to_string(spalte.size())});
        stil::Stiltext t{kopf, Familie::Fett, stil::GROESSE_TEXT, status_farbe(wahl.schluessel)};
        stil::zeige(t);
        for (const Projekt* p : spalte) {
            float y = ImGui::GetCursorScreenPos().y;
            // Cards all have the same layout, so one measured height steps over the hidden ones
            // (an estimate until one was measured).
            float schritt = kartenhoehe > 0 ? kartenhoehe : 110.0f;
            if (y > sicht_unten || (kartenhoehe > 0 && y + kartenhoehe < sicht_oben)) {
                abstand(schritt);
                continue;
            }
            ImGui::PushID(p->id.c_str());
            flaeche::zeige(rahmen, ImGui::GetContentRegionAvail().x - 2 * rahmen.innen.x, [&] { zeige_kanbankarte(k, *p); });
            ImGui::PopID();
            abstand(6);
            gemessen = ImGui::GetCursorScreenPos().y - y;
        }
    });
    ImGui::GetStateStorage()->SetFloat(ImGui::GetID("kanbankarte"), gemessen);
}

// The filtered, sorted list; recomputed only when the records or the settings changed.
std::vector<const Projekt*> geordnete_liste(const Datenbestand& d, ProjekteZustand& z, const Abgeleitet& a) {
    Mischer m;
    m.mische(a.projekte);
    m.mische(a.verlauf);
    for (std::string_view t : {std::string_view(z.suche), std::string_view(z.f_status), std::string_view(z.f_prio), std::string_view(z.f_tag)})
        m.text(t);
    m.mische(z.archivierte ? 17 : 19);
    m.mische(static_cast<uint64_t>(z.sortierung));
    ListenStand& c = z.listenstand;
    if (!c.gueltig || c.schluessel != m.h) {
        auto liste = gefiltert(d.projekte, z);
        sortiere(liste, z.sortierung, a.aktivitaet);
        c.positionen.clear();
        for (const Projekt* p : liste) c.positionen.push_back(static_cast<uint32_t>(p - d.projekte.data()));
        c.schluessel = m.h;
        c.gueltig = true;
    }
    std::vector<const Projekt*> liste;
    liste.reserve(c.positionen.size());
    for (uint32_t i : c.positionen)
        if (i < d.projekte.size()) liste.push_back(&d.projekte[i]);
    return liste;
}

}

void zeige_liste(SeitenKontext& k, ProjekteZustand& z) {
    app::sichere_tokens(k);
    const Datenbestand& d = k.daten;
    if (auto it = d.fehler.find("projekte"); it != d.fehler.end()) bausteine::fehlerhinweis(it->second);
    const Abgeleitet& a = abgeleitet(d);
    const Aktivitaet& akt = a.aktivitaet;
    zeige_filterleiste(z, a.tags);
    abstand(8);
    auto liste = geordnete_liste(d, z, a);
    stil::zeige(stil::klein(sprache::uebersetze(fuelle("{} von {}", {std::to_string(liste.size()), std::to_string(d.projekte.size())}))));
    abstand(4);
    if (d.projekte.empty()) {
        bausteine::leerhinweis("Noch keine Projekte. Lege eins mit Strg+N an.");
        return;
    }
    if (liste.empty()) {
        bausteine::leerhinweis("Kein Projekt passt zu den Filtern.");
        return;
    }
    const Abgeleitet& t = a;
    switch (z.ansicht) {
    case Ansicht::Tabelle:
        bausteine::karte("Projekte", [&] { zeige_tabelle(k, liste, akt, t); });
        break;
    case Ansicht::Kanban: zeige_kanban(k, liste); break;
    case Ansicht::Karten: zeige_karten(k, liste, akt, t); break;
    }
}

void zeige(SeitenKontext& k, ProjekteZustand& z, const std::optional<std::string>& offenes_projekt) {
    if (offenes_projekt)
        zeige_detail(k, z, *offenes_projekt);
    else
        zeige_liste(k, z);
}

// ---------------------------------------------------------------- detail

namespace {

constexpr const char* REITER[] = {"Aufgaben", "Dateien", "Notizen", "Verlauf", "Tokens"};

void zeige_unbekannt(SeitenKontext& k, const std::string& id) {
    bausteine::karte("Projekt", [&] {
        bausteine::text_roh(sprache::uebersetze(fuelle("Projekt „{}“ gibt es nicht (mehr).", {id})));
        if (bausteine::knopf("Zur Projektliste")) k.navigation = Navigation::zu_seite(Seite::PROJEKTE);
    });
}

void oeffne_ordner(const Projekt& p) {
    bool aktiv = p.ordner && !p.ordner->empty();
    std::string ordner = p.ordner.value_or("");
    ImGui::BeginDisabled(!aktiv);
    if (bausteine::knopf("Terminal")) ordner_oeffnen::oeffne(ordner_oeffnen::Womit::Terminal, ordner);
    ImGui::SameLine();
    if (bausteine::knopf("VS Code")) ordner_oeffnen::oeffne(ordner_oeffnen::Womit::Editor, ordner);
    ImGui::SameLine();
    if (bausteine::knopf("Ordner")) ordner_oeffnen::oeffne(ordner_oeffnen::Womit::Dateimanager, ordner);
    ImGui::EndDisabled();
}

void zeige_kopf(SeitenKontext& k, const Aktivitaet& akt, const Projekt& p) {
    float oben = ImGui::GetCursorScreenPos().y;
    if (bausteine::knopf("← Projekte")) k.navigation = Navigation::zu_seite(Seite::PROJEKTE);
    ImGui::SameLine();
    float mitte = (ImGui::GetFrameHeight() - stil::GROESSE_KLEIN) / 2;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + mitte);
    stil::zeige(stil::klein(sprache::uebersetze(
        fuelle("Letzte Aktivität {} · angelegt {}", {format::vor_wann(aktivitaet_von(akt, p)), format::datum(p.erstellt)}))));
    zeichnen::rechtsbuendig("ordnerknoepfe", [&] { oeffne_ordner(p); }, oben);
}

void zeige_feld(SeitenKontext& k, ProjekteZustand& z, const Projekt& p, std::string_view schluessel,
                const std::string& gezeigt, int zeilen, float breite) {
    std::string puffer_schluessel = p.id + ":" + std::string(schluessel);
    auto [it, neu] = z.felder.try_emplace(puffer_schluessel, gezeigt);
    std::string& puffer = it->second;
    std::string id = "##feld_" + std::string(schluessel);
    if (zeilen >= 2)
        zeichnen::mehrzeilig(id.c_str(), puffer, "", breite, zeilen);
    else {
        ImGui::SetNextItemWidth(breite);
        ImGui::InputText(id.c_str(), &puffer);
    }
    if (ImGui::IsItemDeactivated()) {
        std::string text = std::move(puffer);
        z.felder.erase(puffer_schluessel);
        if (auto daten = feld_aenderung(p.id, schluessel, gezeigt, text)) app::sende_aktion(k, "projekt.update", std::move(*daten));
    } else if (!ImGui::IsItemActive() && puffer != gezeigt) {
        puffer = gezeigt;
    }
}

// A choice over a copy of the stored value; a pick is only sent, the record shows after the reload.
void wahlfeld(SeitenKontext& k, const Projekt& p, const char* label, const char* id, const char* schluessel,
              const std::string& gespeichert, std::span<const Wahl> optionen) {
    bausteine::feldname(label);
    std::string s = gespeichert;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (bausteine::auswahl_uebersetzt(id, s, optionen) && s != gespeichert)
        app::sende_aktion(k, "projekt.update", {{"id", p.id}, {schluessel, s}});
}

void zeige_statuszeile(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    zeichnen::spalten(4, 16, [&](int spalte) {
        switch (spalte) {
        case 0: wahlfeld(k, p, "Status", "d_status", "status", p.status, STATUS_AUSWAHL); break;
        case 1: wahlfeld(k, p, "Priorität", "d_prio", "prioritaet", p.prioritaet, PRIORITAET_AUSWAHL); break;
        case 2: {
            bausteine::feldname("Fortschritt");
            bausteine::fortschrittsbalken(p.fortschritt, 120, status_farbe(p.status));
            ImGui::SameLine();
            // While the field is dragged or typed into, its value lives in `felder`, not in the record.
            std::string schluessel = p.id + ":fortschritt";
            float wert = static_cast<float>(p.fortschritt);
            if (auto it = z.felder.find(schluessel); it != z.felder.end()) wert = std::strtof(it->second.c_str(), nullptr);
            ImGui::SetNextItemWidth(std::max(60.0f, ImGui::GetContentRegionAvail().x));
            ImGui::DragFloat("##fortschritt", &wert, 1.0f, 0.0f, 100.0f, "%.0f %%", ImGuiSliderFlags_AlwaysClamp);
            if (ImGui::IsItemActive()) z.felder[schluessel] = std::to_string(wert);
            if (ImGui::IsItemDeactivated()) {
                z.felder.erase(schluessel);
                if (auto neu = fortschritt_aenderung(p.fortschritt, wert))
                    app::sende_aktion(k, "projekt.update", {{"id", p.id}, {"fortschritt", *neu}});
            }
            break;
        }
        case 3: {
            bausteine::feldname("Archiv");
            bool archiviert = p.archiviert;
            if (ImGui::Checkbox(sprache::uebersetze("archiviert").c_str(), &archiviert))
                app::sende_aktion(k, "projekt.update", {{"id", p.id}, {"archiviert", archiviert}});
            break;
        }
        }
    });
}

void zeige_felder(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    stil::zeige(stil::Stiltext{p.name, Familie::Fett, stil::GROESSE_UEBERSCHRIFT, std::nullopt});
    abstand(6);
    auto feld = [&](const char* label, std::string_view schluessel, const std::string& gezeigt, int zeilen) {
        bausteine::feldname(label);
        zeige_feld(k, z, p, schluessel, gezeigt, zeilen, ImGui::GetContentRegionAvail().x);
    };
    feld("Name", "name", p.name, 1);
    feld("Beschreibung", "beschreibung", p.beschreibung, 2);
    abstand(6);
    zeige_statuszeile(k, z, p);
    abstand(6);
    std::string tags;
    for (size_t i = 0; i < p.tags.size(); ++i) tags += (i ? ", " : "") + p.tags[i];
    feld("Tags (mit Komma)", "tags", tags, 1);
    feld("Nächster Schritt", "naechster", p.naechster, 1);
    feld("Ordner", "ordner", p.ordner.value_or(""), 1);
    feld("Obsidian-Notiz (relativ zum Vault)", "obsidian", p.obsidian.value_or(""), 1);
    feld("Dateien-Ordner im Drive (Reiter „Dateien“)", "dateien", p.dateien.value_or(""), 1);
}

void zeige_reiter(unsigned offen, uint8_t& reiter) {
    for (uint8_t i = 0; i < 5; ++i) {
        if (i) ImGui::SameLine();
        std::string text = i == 0 ? sprache::uebersetze(fuelle("Aufgaben ({} offen)", {std::to_string(offen)}))
                                  : sprache::uebersetze(REITER[i]);
        if (bausteine::umschalter(reiter == i, text)) reiter = i;
    }
}

// ---- Aufgaben ----

void zeige_neue_aufgabe(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    AufgabeEntwurf& e = z.neue_aufgabe[p.id];
    if (e.sendung.abschliessen()) {
        e.text.clear();
        e.faellig.clear();
    }
    bool sendet = e.sendung.laeuft();
    bool abschicken = false;
    zeichnen::Fluss fluss;
    ImGui::BeginDisabled(sendet);
    fluss.element("text", [&] {
        ImGui::SetNextItemWidth(300);
        abschicken |= ImGui::InputTextWithHint("##neue_aufgabe", sprache::uebersetze("Neue Aufgabe …").c_str(), &e.text,
                                               ImGuiInputTextFlags_EnterReturnsTrue);
    });
    fluss.element("wer", [&] {
        std::string ich = bausteine::agent_name("ich");
        const stil::Option wer[] = {{"", "–"}, {"ich", ich}, {"claude", "Claude"}, {"codex", "Codex"}};
        ImGui::SetNextItemWidth(130);
        bausteine::auswahl_uebersetzt("a_wer", z.neue_aufgabe_wer, wer);
    });
    fluss.element("faellig", [&] {
        ImGui::SetNextItemWidth(130);
        ImGui::InputTextWithHint("##faellig", sprache::uebersetze("fällig JJJJ-MM-TT").c_str(), &e.faellig);
    });
    fluss.element("hinzu", [&] { abschicken |= bausteine::hauptknopf("Hinzufügen").geklickt; });
    ImGui::EndDisabled();
    if (!abschicken || sendet) return;
    auto daten = neue_aufgabe_daten(p.id, e, z.neue_aufgabe_wer);
    if (auto* fehler = std::get_if<std::string>(&daten)) {
        app::melde_fehler(k.toasts, sprache::uebersetze(*fehler));
    } else if (auto* json = std::get_if<nlohmann::json>(&daten)) {
        // The row keeps its text until the server has taken the task; a refused one stays to be fixed.
        sende_mit_stand(k, "aufgabe.neu", std::move(*json), e.sendung);
    }
}

void zeige_aufgabe(SeitenKontext& k, std::optional<std::string>& loeschen, const Aufgabe& a, std::string_view heute) {
    stil::Farben f = stil::farben();
    bool fertig = a.fertig;
    if (ImGui::Checkbox("##fertig", &fertig)) app::sende_aktion(k, "aufgabe.update", {{"id", a.id}, {"fertig", fertig}});
    ImGui::SameLine();
    float rechts_breite = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("rechts"), 120.0f);
    float breite = std::max(40.0f, ImGui::GetContentRegionAvail().x - rechts_breite - 12);
    float oben = ImGui::GetCursorScreenPos().y;
    ImGui::AlignTextToFramePadding();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetStyle().FramePadding.y);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    zeichnen::einzeilig(a.text, Familie::Proportional, stil::GROESSE_TEXT, fertig ? f.text_leise : f.text, breite);
    if (a.fertig) {
        ImVec2 ende = ImGui::GetItemRectMax();
        float y = std::floor((pos.y + ende.y) / 2) + 0.5f;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(pos.x, y), ImVec2(ende.x, y), f.text_leise.u32(), 1.0f);
    }
    zeichnen::rechtsbuendig("rechts", [&] {
        ImGui::AlignTextToFramePadding();
        bool erstes = true;
        auto daneben = [&] {
            if (!erstes) ImGui::SameLine();
            erstes = false;
        };
        if (a.faellig && !a.faellig->empty()) {
            daneben();
            stil::zeige(stil::Stiltext{format::datum(*a.faellig), std::nullopt, 12, ist_ueberfaellig(a, heute) ? f.fehler : f.text_leise});
        }
        if (a.wer && !a.wer->empty()) {
            daneben();
            stil::zeige(stil::Stiltext{bausteine::agent_name(*a.wer), std::nullopt, 12, stil::agent_farbe(*a.wer)});
        }
        daneben();
        if (loeschen == a.id) {
            ImGui::PushStyleColor(ImGuiCol_Text, f.fehler.vec4());
            ImGui::PushFont(stil::schrift(Familie::Proportional, 12));
            bool ja = ImGui::Button(sprache::uebersetze("Wirklich löschen").c_str());
            ImGui::PopFont();
            ImGui::PopStyleColor();
            if (ja) {
                app::sende_aktion(k, "aufgabe.loeschen", {{"id", a.id}});
                loeschen.reset();
            }
        } else if (bausteine::knopf_klein("Löschen")) {
            loeschen = a.id;
        }
    }, oben);
}

void zeige_aufgaben(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    std::string heute = format::iso_datum(std::chrono::system_clock::now());
    zeige_neue_aufgabe(k, z, p);
    bool zeigen = z.erledigte_zeigen.value_or(true);
    ImGui::Checkbox(sprache::uebersetze("Erledigte zeigen").c_str(), &zeigen);
    z.erledigte_zeigen = zeigen;
    abstand(4);
    bool eine = false;
    for (const auto& a : p.aufgaben) {
        if (a.fertig && !zeigen) continue;
        eine = true;
        bausteine::trennlinie();
        ImGui::PushID(a.id.c_str());
        zeige_aufgabe(k, z.aufgabe_loeschen, a, heute);
        ImGui::PopID();
    }
    if (!eine) bausteine::leerhinweis("Keine Aufgaben. Oben eine eintragen.");
}

// ---- Notizen ----

void zeige_notizen(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    auto it = z.notizen_entwurf.find(p.id);
    if (it != z.notizen_entwurf.end() && it->second.sendung.abschliessen()) {
        // Saved: the editor closes only now, so notes the server refused are still there to save again.
        z.notizen_entwurf.erase(it);
        it = z.notizen_entwurf.end();
    }
    if (it == z.notizen_entwurf.end()) {
        if (bausteine::knopf("Bearbeiten")) z.notizen_entwurf[p.id].text = p.notizen;
        abstand(4);
        if (sprache::ohne_leerraum(p.notizen).empty())
            bausteine::leerhinweis("Noch keine Notizen.");
        else
            zeichnen::umbrochen(p.notizen, stil::farben().text);
        return;
    }
    NotizEntwurf& e = it->second;
    bool sendet = e.sendung.laeuft();
    ImGui::PushFont(stil::schrift(Familie::Mono, stil::GROESSE_MONO));
    int flags = ImGuiInputTextFlags_EnterReturnsTrue | (sendet ? ImGuiInputTextFlags_ReadOnly : 0);
    bool strg_enter = zeichnen::mehrzeilig("##notizen", e.text, "", ImGui::GetContentRegionAvail().x, 14, flags);
    ImGui::PopFont();
    ImGui::BeginDisabled(sendet);
    bool speichern = bausteine::hauptknopf("Speichern").geklickt || (strg_enter && !sendet);
    ImGui::SameLine();
    bool abbrechen = bausteine::knopf("Abbrechen").geklickt;
    ImGui::EndDisabled();
    ImGui::SameLine();
    stil::zeige(stil::klein(sprache::uebersetze("Strg+Enter speichert (Markdown)")));
    if (speichern && !sendet)
        sende_mit_stand(k, "projekt.update", {{"id", p.id}, {"notizen", e.text}}, e.sendung);
    else if (abbrechen)
        z.notizen_entwurf.erase(p.id);
}

// ---- Verlauf ----

void zeige_verlauf_eintrag(const VerlaufEintrag& v) {
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(10, 14));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(pos.x + 5, pos.y + 7), 4, stil::agent_farbe(v.wer).u32());
    ImGui::SameLine();
    ImGui::BeginGroup();
    zeichnen::umbrochen(v.text, stil::farben().text);
    stil::zeige(stil::klein(fuelle("{} · {}", {bausteine::agent_name(v.wer), format::zeitpunkt(v.zeit)})));
    ImGui::EndGroup();
}

void zeige_verlauf(SeitenKontext& k, const Projekt& p) {
    auto liste = verlauf_des_projekts(k.daten.verlauf, p.id);
    if (liste.empty()) {
        bausteine::leerhinweis("Noch keine Änderungen an diesem Projekt.");
        return;
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(liste.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ImGui::PushID(i);
            zeige_verlauf_eintrag(*liste[static_cast<size_t>(i)]);
            ImGui::PopID();
        }
}

// ---- Dateien ----


void lade_projektdatei_herunter(SeitenKontext& k, std::string pfad, std::string name) {
    app::starte_auftrag(k, [pfad = std::move(pfad), name = std::move(name)](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto ziel = herunterladen::reserviere_zielpfad(herunterladen::downloads_ordner(), name);
        if (auto* f = std::get_if<std::string>(&ziel)) return ApiFehler::als_text(*f);
        const auto& datei = std::get<std::filesystem::path>(ziel);
        auto r = g.api.lade_herunter(pfad, datei);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            std::error_code weg;
            std::filesystem::remove(datei, weg);  // the empty placeholder, so no stray file is left
            return *f;
        }
        app::melde(g.toasts, sprache::uebersetze(fuelle("Gespeichert: {} ({})", {herunterladen::anzeige(datei),
                                                                                  herunterladen::formatiere_groesse(double(std::get<uint64_t>(r)))})));
        return std::nullopt;
    });
}

void zeige_dateien(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    if (!p.dateien || p.dateien->empty()) {
        bausteine::leerhinweis("Noch kein Dateien-Ordner. Oben bei „Dateien-Ordner im Drive“ eintragen, z. B. Claude/3D-Druck/Projektname.");
        return;
    }
    // The sub-folder belongs to the project it was opened in; another project starts at its root.
    if (z.dateien_pfad_projekt != p.id) {
        z.dateien_pfad_projekt = p.id;
        z.dateien_pfad.clear();
    }
    DateienSchluessel schluessel{p.id, *p.dateien, z.dateien_pfad};
    std::string ordner = dateien_ordner(*p.dateien, z.dateien_pfad);
    if (z.dateien_geladen != schluessel) {
        z.dateien_geladen = schluessel;
        uint64_t nummer;
        {
            std::lock_guard l(z.dateien_stand->sperre);
            z.dateien_stand->stand.wert = DateienStand::Laedt{};
            nummer = ++z.dateien_stand->anfrage;
        }
        std::thread(lade_dateien, k.api, k.ctx, ordner, z.dateien_stand, nummer).detach();
    }
    std::optional<std::string> ziel;
    zeichnen::Fluss fluss;
    fluss.element("wurzel", [&] {
        if (zeichnen::link(*p.dateien, Familie::Proportional, 12)) ziel = "";
    });
    auto segmente = pfad_segmente(z.dateien_pfad);
    std::string bisher;
    for (size_t i = 0; i < segmente.size(); ++i) {
        bisher = unterordner(bisher, segmente[i]);
        fluss.element("trenner" + std::to_string(i), [&] { bausteine::text_roh("/"); });
        fluss.element("segment" + std::to_string(i), [&] {
            if (zeichnen::link(segmente[i], Familie::Proportional, 12)) ziel = bisher;
        });
    }
    abstand(4);
    DateienStand stand;
    {
        std::lock_guard l(z.dateien_stand->sperre);
        stand = z.dateien_stand->stand;
    }
    if (std::holds_alternative<DateienStand::Laedt>(stand.wert)) {
        stil::zeige(stil::klein(sprache::uebersetze("Lade …")));
    } else if (auto* f = std::get_if<DateienStand::Fehler>(&stand.wert)) {
        bausteine::fehlerhinweis(f->text);
    } else {
        const auto& eintraege = std::get<DateienStand::Liste>(stand.wert).eintraege;
        if (eintraege.empty()) {
            bausteine::leerhinweis("Der Ordner ist leer.");
        } else if (ImGui::BeginTable("projekt_dateien", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch);
            for (size_t i = 0; i < eintraege.size(); ++i) {
                const auto& e = eintraege[i];
                std::string name = e.is_object() && e.contains("name") && e["name"].is_string() ? e["name"].get<std::string>() : "";
                bool ist_ordner = e.is_object() && e.contains("ordner") && e["ordner"].is_boolean() && e["ordner"].get<bool>();
                ImGui::PushID(static_cast<int>(i));
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                if (ist_ordner) {
                    if (zeichnen::link(fuelle("▸ {}", {name}), Familie::Proportional, stil::GROESSE_TEXT) && ist_sicherer_eintragsname(name))
                        ziel = unterordner(z.dateien_pfad, name);
                } else {
                    ImGui::AlignTextToFramePadding();
                    bausteine::text_roh(name);
                    ImGui::TableSetColumnIndex(1);
                    ImGui::AlignTextToFramePadding();
                    std::optional<double> groesse;
                    if (e.is_object() && e.contains("groesse") && e["groesse"].is_number()) groesse = e["groesse"].get<double>();
                    stil::zeige(stil::Stiltext{herunterladen::formatiere_groesse(groesse), std::nullopt, 12, std::nullopt});
                    ImGui::TableSetColumnIndex(2);
                    if (bausteine::knopf_klein("Herunterladen")) {
                        // A name from the server is one file name of this folder, never a way out of it.
                        if (ist_sicherer_eintragsname(name))
                            lade_projektdatei_herunter(k, "/api/dateien/laden?pfad=" + kodiere_url(ordner + "/" + name), name);
                        else
                            app::melde_fehler(k.toasts, sprache::uebersetze(fuelle("Ungültiger Dateiname: {}", {name})));
                    }
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    if (ziel) z.dateien_pfad = *ziel;
}

// ---- Tokens ----

void zeige_tokens(SeitenKontext& k, const Projekt& p) {
    const Datenbestand& d = k.daten;
    if (!d.tokens) {
        app::sichere_tokens(k);
        stil::zeige(stil::klein(sprache::uebersetze("Lade …")));
        return;
    }
    auto summen = token_summen_pro_ki(tokens::lies_zeilen(*d.tokens), p.id);
    if (summen.empty()) {
        bausteine::leerhinweis("Keine Token-Daten für dieses Projekt. Mit einem eingetragenen Ordner werden Sessions daraus zugeordnet.");
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(10, 3));
    if (ImGui::BeginTable("projekt_tokens", 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        static constexpr const char* KOPF[] = {"KI", "Input", "Output", "Cache schreiben", "Cache lesen", "Gesamt"};
        ImGui::TableNextRow();
        for (int c = 0; c < 6; ++c) {
            ImGui::TableSetColumnIndex(c);
            stil::zeige(stil::klein(sprache::uebersetze(KOPF[c])));
        }
        for (const auto& s : summen) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            bausteine::agent_punkt(s.ki);
            ImGui::SameLine();
            bausteine::text_roh(bausteine::agent_name(s.ki));
            const double werte[] = {s.input, s.output, s.cache_schreiben, s.cache_lesen};
            for (int c = 0; c < 4; ++c) {
                ImGui::TableSetColumnIndex(c + 1);
                bausteine::text_roh(format::ganzzahl(werte[c]));
            }
            ImGui::TableSetColumnIndex(5);
            stil::zeige(stil::fett(format::ganzzahl(s.input + s.output + s.cache_schreiben + s.cache_lesen)));
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void zeige_reiterinhalt(SeitenKontext& k, ProjekteZustand& z, const Projekt& p) {
    switch (z.reiter) {
    case 1: zeige_dateien(k, z, p); break;
    case 2: zeige_notizen(k, z, p); break;
    case 3: zeige_verlauf(k, p); break;
    case 4: zeige_tokens(k, p); break;
    default: zeige_aufgaben(k, z, p); break;
    }
}

}

void lade_dateien(ApiKlient api, GuiKontext ctx, std::string ordner, std::shared_ptr<DateienPlatz> platz, uint64_t nummer) {
    auto antwort = api.hol_json("/api/dateien?pfad=" + kodiere_url(ordner));
    DateienStand stand;
    if (auto* f = std::get_if<ApiFehler>(&antwort)) {
        stand.wert = DateienStand::Fehler{f->text()};
    } else {
        const auto& j = std::get<nlohmann::json>(antwort);
        DateienStand::Liste liste;
        if (j.is_object())
            if (auto it = j.find("eintraege"); it != j.end() && it->is_array()) liste.eintraege.assign(it->begin(), it->end());
        stand.wert = std::move(liste);
    }
    {
        std::lock_guard l(platz->sperre);
        if (platz->anfrage == nummer) platz->stand = std::move(stand);
    }
    ctx.neu_zeichnen();
}

void zeige_detail(SeitenKontext& k, ProjekteZustand& z, const std::string& id) {
    const Projekt* p = finde_projekt(k.daten, id);
    if (!p) {
        zeige_unbekannt(k, id);
        return;
    }
    const Aktivitaet& akt = abgeleitet(k.daten).aktivitaet;
    zeige_kopf(k, akt, *p);
    abstand(8);
    bausteine::karte_ohne_titel([&] { zeige_felder(k, z, *p); });
    abstand(10);
    zeige_reiter(offene_aufgaben(*p), z.reiter);
    abstand(6);
    uint8_t r = z.reiter < 5 ? z.reiter : 0;
    bausteine::karte(REITER[r], [&] { zeige_reiterinhalt(k, z, *p); });
}

// ---------------------------------------------------------------- new-project window

namespace {

void lege_projekt_an(SeitenKontext& k, nlohmann::json body, seiten::Sendung laeuft) {
    laeuft.beginne();
    app::starte_auftrag(k, [body = std::move(body), laeuft, navigation = k.navigation_geteilt](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto antwort = g.api.sende_json("/api/projekt-anlegen", body);
        if (auto* f = std::get_if<ApiFehler>(&antwort)) {
            laeuft.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        const auto& j = std::get<nlohmann::json>(antwort);
        app::lade_abschnitt(g.api, g.datenbestand, "projekte");
        app::lade_abschnitt(g.api, g.datenbestand, "verlauf");
        if (j.is_object()) {
            if (auto h = j.find("hinweise"); h != j.end() && h->is_array())
                for (const auto& t : *h)
                    if (t.is_string()) app::melde(g.toasts, t.get<std::string>());
            if (auto pr = j.find("projekt"); pr != j.end()) {
                std::string name = pr->is_object() ? lies_textfeld(*pr, "name") : "";
                if (pr->is_object() && pr->contains("name") && !(*pr)["name"].is_string()) name.clear();
                app::melde(g.toasts, sprache::uebersetze(fuelle("Projekt „{}“ angelegt", {name})));
                if (pr->is_object())
                    if (auto id = pr->find("id"); id != pr->end() && id->is_string())
                        app::lege_ab(navigation, std::optional(Navigation::zu_projekt(id->get<std::string>())));
            }
        }
        laeuft.stand->store(SendeStand::Bestaetigt);
        return std::nullopt;
    });
}

void zeige_neu_formular(SeitenKontext& k, NeuesProjekt& form, bool& schliessen) {
    bool sendet = form.laeuft.laeuft();
    float breite = ImGui::GetContentRegionAvail().x;
    auto label = [](const char* t) { stil::zeige(stil::klein(sprache::uebersetze(t))); };
    auto zeile = [&](const char* t, const char* id, std::string& wert, const std::string& hinweis = {}) {
        label(t);
        ImGui::SetNextItemWidth(breite);
        ImGui::InputTextWithHint(id, hinweis.c_str(), &wert);
    };
    ImGui::BeginDisabled(sendet);
    zeile("Name *", "##n_name", form.name);
    label("Beschreibung");
    zeichnen::mehrzeilig("##n_beschreibung", form.beschreibung, "", breite, 2);
    zeile("Ordner", "##n_ordner", form.ordner, "C:\\Users\\Name\\Documents\\GitHub\\…");
    zeichnen::spalten(2, 12, [&](int i) {
        label(i == 0 ? "Status" : "Priorität");
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        if (i == 0)
            bausteine::auswahl_uebersetzt("n_status", form.status, STATUS_AUSWAHL);
        else
            bausteine::auswahl_uebersetzt("n_prio", form.prioritaet, PRIORITAET_AUSWAHL);
    });
    zeile("Tags (mit Komma)", "##n_tags", form.tags);
    zeile("Obsidian-Notiz", "##n_obsidian", form.obsidian, fuelle("Projekte/{}.md", {form.name.empty() ? std::string("Name") : form.name}));
    zeile("Nächster Schritt", "##n_naechster", form.naechster);
    ImGui::Checkbox(sprache::uebersetze("Obsidian-Notiz anlegen (falls es sie noch nicht gibt)").c_str(), &form.obsidian_anlegen);
    ImGui::Checkbox(sprache::uebersetze("Git-Repo im Ordner anlegen (git init -b main)").c_str(), &form.git_init);
    ImGui::EndDisabled();
    abstand(6);
    ImGui::BeginDisabled(sendet);
    if (bausteine::hauptknopf("Anlegen")) {
        if (sprache::ohne_leerraum(form.name).empty())
            app::melde_fehler(k.toasts, sprache::uebersetze("Name fehlt"));
        else
            lege_projekt_an(k, neues_projekt_body(form), form.laeuft);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (bausteine::knopf("Abbrechen")) schliessen = true;
    if (sendet) {
        ImGui::SameLine();
        stil::zeige(stil::klein(sprache::uebersetze("Lege an …")));
    }
}

}

bool zeige_neu_dialog(SeitenKontext& k, NeuesProjekt& form) {
    // Closed only once the server has created the project: a refused request keeps every entry.
    if (form.laeuft.abschliessen()) return true;
    bool offen = true, schliessen = false;
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_FirstUseEver);
    ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(v->Pos.x + v->Size.x / 2, v->Pos.y + v->Size.y * 0.4f), ImGuiCond_Appearing, ImVec2(0.5f, 0.4f));
    std::string titel = sprache::uebersetze("Neues Projekt") + "###neues_projekt";
    if (ImGui::Begin(titel.c_str(), &offen, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings))
        zeige_neu_formular(k, form, schliessen);
    ImGui::End();
    return !offen || schliessen;
}

}
