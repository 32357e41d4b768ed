#pragma once
// The Eingang page and the inbox composer it shares with the Übersicht.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "seiten/gemeinsam.h"
#include "seiten/zeilen.h"
#include "stil.h"

struct Datenbestand;
struct EingangEintrag;
struct Projekt;
struct SeitenKontext;

// The uploads of one composer: the stored server paths in upload order, and how many uploads
// are still running with the status line of the newest one. Sending waits until `laufend` is
// 0, so every path is sent with the entry it was picked for.
struct Anhaenge {
    std::mutex sperre;
    std::vector<std::string> pfade;
    unsigned laufend = 0;
    std::string status;
};

// The unsent inbox entry of one composer.
struct EingangEntwurf {
    std::string text;
    std::string art = "aufgabe";
    std::string wichtigkeit = "mittel";
    std::string projekt;  // project id; empty = none
    std::shared_ptr<Anhaenge> anhaenge = std::make_shared<Anhaenge>();
    // While a send runs the text stays (read-only) and `gesendet` holds the paths that went
    // with it; once the server confirms, exactly those leave the list.
    seiten::Sendung sendung;
    std::vector<std::string> gesendet;
};

enum class EingangFilter : uint8_t { Offen = 0, Erledigt = 1, Alle = 2 };

struct EingangZustand {
    EingangEntwurf entwurf;
    std::optional<std::string> loeschen_id;
    EingangFilter filter = EingangFilter::Offen;
    seiten::zeilen::Hoehen hoehen;  // the list's rows
};

namespace seiten::eingang {

// The display name of a stored attachment path: the last "/" part, without a leading
// "datei-" + six hex digits + "-" of at least 14 bytes in all.
std::string anhang_name(std::string_view pfad);
// The request path of a stored attachment: "/" + each "/"-part percent-encoded.
std::string kodiere_pfad(std::string_view pfad);

bool passt_zum_filter(EingangFilter filter, const EingangEintrag& e);

struct Zaehlung {
    size_t offen = 0, erledigt = 0, alle = 0;
    size_t neu = 0;  // status "neu" exactly: the Übersicht's tile
};
Zaehlung zaehle(const std::vector<EingangEintrag>& eintraege);
// The places of the entries a filter shows, the last stored first.
std::vector<uint32_t> gefiltert(const std::vector<EingangEintrag>& eintraege, EingangFilter filter);

// What the page and the Übersicht draw from the inbox, made by the reader beside the records, off
// the UI thread: a frame right after a reload never walks ten thousand entries.
struct Ableitung {
    Zaehlung zahl;
    // By filter (EingangFilter's value): the places it shows, the last stored first, and the
    // keys of their rows (zeilen::schluessel of the id).
    std::array<std::vector<uint32_t>, 3> plaetze;
    std::array<std::vector<uint64_t>, 3> schluessel;
    // The records it was made from: swapping the section moves them and this along together.
    const EingangEintrag* daten = nullptr;
    size_t anzahl = 0;
};
std::shared_ptr<const Ableitung> leite_ab(const std::vector<EingangEintrag>& eintraege);
// The store's, or for records that came without (a test's section) one made here once per
// version of the section (UI thread).
const Ableitung& abgeleitet(const Datenbestand& d);

struct Marke {
    std::string_view text;  // German, translated by the chip
    stil::Farbe farbe;
};
Marke status_marke(std::string_view status, const stil::Farben& f, bool hell);
std::string_view art_name(std::string_view art);
std::string_view wichtigkeit_name(std::string_view wichtigkeit);

// (key, translated label) pairs for the importance choice: "Wichtigkeit: Hoch" …
std::vector<std::pair<std::string, std::string>> baue_wichtigkeit_optionen();
// The projects offered by the composer: not archived, by lower-cased name (stable).
std::vector<const Projekt*> projekt_optionen(const std::vector<Projekt>& projekte);

// The "eingang.neu" data of a draft with the given attachment paths, or none when the trimmed
// text and the paths are both empty.
std::optional<nlohmann::json> eintrag_daten(const EingangEntwurf& e, const std::vector<std::string>& pfade);

// The file name an upload is announced and stored under: the path's last part.
std::string upload_name(const std::filesystem::path& datei);

// --- Drawing ---
// The composer: `zeilen` rows high; `hinweis` the German placeholder.
void zeige_neu_feld(SeitenKontext& kontext, EingangEntwurf& entwurf, int zeilen, std::string_view hinweis);
EingangFilter zeige(SeitenKontext& kontext, EingangZustand& zustand);

}
