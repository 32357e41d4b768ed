#include "seiten/eingang.h"

#include <algorithm>

#include "api.h"
#include "modell.h"
#include "seiten/projekte.h"
#include "sprache.h"
#include "text.h"

namespace seiten::eingang {

// ---------------------------------------------------------------- rules

namespace {

bool ist_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}

std::string anhang_name(std::string_view pfad) {
    auto pos = pfad.rfind('/');
    std::string_view teil = pos == std::string_view::npos ? pfad : pfad.substr(pos + 1);
    // The server stores uploads as "datei-<6 hex>-<original name>"; the user knows the original.
    if (teil.size() >= 14 && teil.starts_with("datei-") && teil[12] == '-' &&
        std::all_of(teil.begin() + 6, teil.begin() + 12, ist_hex))
        teil.remove_prefix(13);
    return std::string(teil);
}

std::string kodiere_pfad(std::string_view pfad) {
    std::string aus = "/";
    while (true) {
        auto ende = pfad.find('/');
        aus += kodiere_url(pfad.substr(0, ende));
        if (ende == std::string_view::npos) return aus;
        aus += '/';
        pfad.remove_prefix(ende + 1);
    }
}

bool passt_zum_filter(EingangFilter filter, const EingangEintrag& e) {
    switch (filter) {
    case EingangFilter::Offen: return e.status == "neu" || e.status == "gelesen";
    case EingangFilter::Erledigt: return e.status == "erledigt" || e.status == "verschoben";
    case EingangFilter::Alle: return true;
    }
    return true;
}

Zaehlung zaehle(const std::vector<EingangEintrag>& eintraege) {
    Zaehlung z;
    z.alle = eintraege.size();
    for (const auto& e : eintraege) {
        z.offen += passt_zum_filter(EingangFilter::Offen, e) ? 1 : 0;
        z.erledigt += passt_zum_filter(EingangFilter::Erledigt, e) ? 1 : 0;
    }
    return z;
}

Marke status_marke(std::string_view status, const stil::Farben& f, bool hell) {
    if (status == "gelesen") return {"Von Claude gelesen", hell ? stil::rgb(0xA65A33) : stil::rgb(0xD2926B)};
    if (status == "erledigt") return {"Erledigt", f.gut};
    if (status == "verschoben") return {"In Projekt verschoben", hell ? stil::rgb(0x1F6FA8) : stil::rgb(0x5CB0E6)};
    return {"Neu", f.signal};
}

std::string_view art_name(std::string_view art) {
    if (art == "aufgabe") return "Aufgabe";
    if (art == "idee") return "Idee";
    if (art == "bug") return "Bug";
    if (art == "frage") return "Frage";
    return art;
}

std::string_view wichtigkeit_name(std::string_view wichtigkeit) {
    return seiten::projekte::prioritaet_name(wichtigkeit);
}

std::vector<std::pair<std::string, std::string>> baue_wichtigkeit_optionen() {
    std::vector<std::pair<std::string, std::string>> optionen;
    for (const auto& w : seiten::projekte::PRIORITAET_AUSWAHL)
        optionen.emplace_back(std::string(w.schluessel),
                              sprache::uebersetze(seiten::fuelle("Wichtigkeit: {}", {w.name})));
    return optionen;
}

std::vector<const Projekt*> projekt_optionen(const std::vector<Projekt>& projekte) {
    std::vector<std::pair<std::string, const Projekt*>> liste;
    for (const auto& p : projekte)
        if (!p.archiviert) liste.emplace_back(text::klein(p.name), &p);
    std::stable_sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Projekt*> aus;
    aus.reserve(liste.size());
    for (auto& [_, p] : liste) aus.push_back(p);
    return aus;
}

std::optional<nlohmann::json> eintrag_daten(const EingangEntwurf& e, const std::vector<std::string>& pfade) {
    auto text = sprache::ohne_leerraum(e.text);
    if (text.empty() && pfade.empty()) return std::nullopt;
    return nlohmann::json{
        {"text", text},
        {"art", e.art},
        {"wichtigkeit", e.wichtigkeit},
        {"projekt", e.projekt.empty() ? nlohmann::json(nullptr) : nlohmann::json(e.projekt)},
        {"anhaenge", pfade},
    };
}

std::string upload_name(const std::filesystem::path& datei) {
    auto name = datei.filename().u8string();
    std::string_view roh(reinterpret_cast<const char*>(name.data()), name.size());
    // Linux file names are bytes; a name that is not UTF-8 would break the JSON and the URL,
    // so each invalid byte becomes U+FFFD.
    std::string aus;
    aus.reserve(roh.size());
    size_t i = 0;
    while (i < roh.size()) {
        auto c = static_cast<unsigned char>(roh[i]);
        size_t laenge = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool gut = laenge > 0 && i + laenge <= roh.size();
        for (size_t k = 1; gut && k < laenge; ++k) gut = (static_cast<unsigned char>(roh[i + k]) & 0xC0) == 0x80;
        if (gut && laenge > 1) {
            // Overlong forms, surrogates and values above U+10FFFF are not UTF-8 either.
            uint32_t cp = c & (0x7F >> laenge);
            for (size_t k = 1; k < laenge; ++k) cp = (cp << 6) | (static_cast<unsigned char>(roh[i + k]) & 0x3F);
            static constexpr uint32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
            gut = cp >= MIN[laenge] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (gut) {
            aus.append(roh.substr(i, laenge));
            i += laenge;
        } else {
            aus += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return aus;
}

}
