#pragma once
// The page "Zwischenablage & Ablage": the clipboard history the PC bridge reports, and the
// Ablage of snippets, links, prompts and commands sorted into folders.
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "modell.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeilen.h"
#include "stil.h"

struct SeitenKontext;

struct AblageFormular {
    std::string id, titel, art, ordner, tags, sprache, inhalt, aus_verlauf;
    // The editor stays open with what was typed until the server has taken it.
    seiten::Sendung sendung;
    // A new record's form gives its first field the keyboard in its first frame, so what is
    // typed right after opening goes into it.
    bool fokus = true;
};

// What a tab draws from, made again only when its section, filter or search changed.
struct VerlaufAbleitung {
    uint64_t stand = 0;
    std::string filter, suche;
    std::vector<const ZwischenEintrag*> liste;
};
struct AblageAbleitung {
    uint64_t stand = 0;
    std::optional<std::string> ordner_filter;
    std::string suche;
    std::vector<const AblageEintrag*> liste;
    std::vector<size_t> je_ordner;  // entries per folder of the section's "ordner"
};

// The snippets' order without a filter or search and the count per folder, made by the loader
// beside the records (leite_ab), off the UI thread: a frame right after a reload sorts nothing.
struct AblageVorab {
    std::vector<uint32_t> plaetze;  // places in the entries, newest change first
    std::vector<size_t> je_ordner;
    // The records it was made from: swapping the section moves them and this along together.
    const AblageEintrag* daten = nullptr;
    size_t anzahl = 0;
};

struct ZwischenablageZustand {
    int reiter = 0;
    std::string verlauf_suche;
    std::string verlauf_filter;
    std::string ablage_suche;
    std::string neuer_ordner;
    std::optional<std::string> loeschen_bestaetigen;
    std::optional<std::string> leeren_bestaetigen;
    std::optional<std::string> ordner_filter;
    std::optional<AblageFormular> editor;
    std::set<std::string> aufgeklappt;
    std::optional<VerlaufAbleitung> verlauf;
    std::optional<AblageAbleitung> ablage;
    seiten::zeilen::Hoehen verlauf_hoehen, ablage_hoehen;
    uint64_t ableitungen = 0;  // counts the lists made, so the height tables know a new one
};

namespace seiten::zwischenablage {

inline constexpr std::array<stil::Option, 4> ABLAGE_ARTEN{{
    {"snippet", "Snippet"}, {"link", "Link"}, {"prompt", "Prompt"}, {"befehl", "Befehl"}}};

bool passt_ablage(const AblageEintrag& e, const std::optional<std::string>& ordner_filter, std::string_view suche_klein);
bool passt_verlauf(const ZwischenEintrag& e, std::string_view filter, std::string_view suche_klein);
// Newest "aktualisiert" first (stable).
std::vector<const AblageEintrag*> ablage_ordnung(const std::vector<AblageEintrag>& eintraege,
                                                 const std::optional<std::string>& ordner_filter, std::string_view suche);
// Pinned first, then newest "zuletzt" (stable).
std::vector<const ZwischenEintrag*> verlauf_ordnung(const std::vector<ZwischenEintrag>& eintraege, std::string_view filter,
                                                    std::string_view suche);
// The history list as shown (at most 300 entries) and the Ablage list with its folder counts;
// the pointers stay valid while the section's number stands.
VerlaufAbleitung leite_verlauf_ab(const std::vector<ZwischenEintrag>& eintraege, uint64_t stand, std::string_view filter,
                                  std::string_view suche);
std::shared_ptr<const AblageVorab> leite_ablage_vorab(const Ablage& ablage);
// Without a filter or search, from the loader's `vorab` when it was made from these records.
AblageAbleitung leite_ablage_ab(const Ablage& ablage, const AblageVorab* vorab, uint64_t stand,
                                const std::optional<std::string>& ordner_filter, std::string_view suche);
AblageAbleitung leite_ablage_ab(const Ablage& ablage, uint64_t stand, const std::optional<std::string>& ordner_filter,
                                std::string_view suche);
// The shown part of a content: whole when expanded or at most 7 lines, else its first 7 lines.
std::string gekuerzt(std::string_view inhalt, bool aufgeklappt);
size_t zeilen(std::string_view inhalt);
// The data of "ablage.neu" / "ablage.update" ("ordner" and "sprache" null when empty).
nlohmann::json ablage_daten(const AblageFormular& f);
// The editor for a history entry moved into the Ablage.
AblageFormular aus_verlauf(const ZwischenEintrag& e, const std::optional<std::string>& ordner_filter);
// "aktiv" and "max" of the settings' "zwischenablage" (true and 1000 when missing or mistyped).
bool waechter_aktiv(const nlohmann::json& einstellungen);
double waechter_max(const nlohmann::json& einstellungen);
// A program name without its trailing ".exe"s.
std::string ohne_exe(std::string_view app);

void zeige(SeitenKontext& k, ZwischenablageZustand& z);

}
