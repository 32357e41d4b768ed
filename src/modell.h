#pragma once
// The typed records of the server's data sections and how they are read from JSON. Every key is
// optional (a missing one keeps the default), unknown keys are skipped whatever they hold, the
// JSON types are checked strictly, and each record also reads from an array of its fields in
// declaration order. A key given twice (marked by api::lies_json) is an error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

// Why a value could not be read. `meldung` names the key and what was expected.
struct LeseFehler {
    enum class Art : uint8_t { UngueltigerTyp, UngueltigerWert, UngueltigeLaenge, DoppeltesFeld };
    Art art = Art::UngueltigerTyp;
    std::string meldung;
};

template <class T>
using Gelesen = std::variant<T, LeseFehler>;

struct Aufgabe {
    std::string id;
    std::string text;
    bool fertig = false;
    std::optional<std::string> erledigt;
    std::optional<std::string> faellig;
    std::optional<std::string> wer;
    std::string erstellt;
    static Gelesen<Aufgabe> aus_json(const nlohmann::json& wert);
};

struct EingangEintrag {
    std::string id;
    std::string text;
    std::string erstellt;
    std::string wer;
    std::string art;
    std::string wichtigkeit;
    std::optional<std::string> projekt;
    std::string status;
    std::vector<std::string> anhaenge;
    std::optional<std::string> ergebnis;
    std::optional<std::string> ergebnis_projekt;  // "ergebnisProjekt"
    std::optional<std::string> bearbeitet;
    static Gelesen<EingangEintrag> aus_json(const nlohmann::json& wert);
};

struct AblageEintrag {
    std::string id;
    std::string titel;
    std::string art;
    std::string inhalt;
    std::optional<std::string> sprache;
    std::optional<std::string> ordner;
    std::vector<std::string> tags;
    std::string erstellt;
    std::string aktualisiert;
    static Gelesen<AblageEintrag> aus_json(const nlohmann::json& wert);
};

struct Ablage {
    std::vector<std::string> ordner;
    std::vector<AblageEintrag> eintraege;
    static Gelesen<Ablage> aus_json(const nlohmann::json& wert);
};

struct ZwischenEintrag {
    std::string id;
    std::string art;
    std::string inhalt;  // null reads as empty: images come without text
    std::optional<std::string> bild;
    std::optional<std::string> app;
    std::string erstellt;
    std::string zuletzt;
    uint32_t anzahl = 0;
    bool gepinnt = false;
    static Gelesen<ZwischenEintrag> aus_json(const nlohmann::json& wert);
};

struct VerlaufEintrag {
    std::string id;
    std::string zeit;
    std::string wer;
    std::string text;
    std::optional<std::string> projekt;
    std::string art;
    nlohmann::json daten;  // kept as it came; null when absent
    static Gelesen<VerlaufEintrag> aus_json(const nlohmann::json& wert);
};

struct Meldung {
    std::string id;
    std::string titel;
    std::string text;
    std::string zeit;
    static Gelesen<Meldung> aus_json(const nlohmann::json& wert);
};

struct Projekt {
    std::string id;
    std::string name;
    std::string beschreibung;
    std::string status;
    std::string prioritaet;
    double fortschritt = 0.0;
    std::string naechster;
    std::vector<std::string> tags;
    std::optional<std::string> ordner;
    std::optional<std::string> obsidian;
    std::optional<std::string> dateien;
    bool archiviert = false;
    std::string erstellt;
    std::string aktualisiert;
    std::string notizen;
    std::vector<Aufgabe> aufgaben;
    static Gelesen<Projekt> aus_json(const nlohmann::json& wert);
};

// A record kept as the JSON object the server sent (applications, tabs, deadlines): it must be
// an object, and no key inside it may be given twice.
struct JsonObjekt {
    nlohmann::json wert;
    static Gelesen<JsonObjekt> aus_json(const nlohmann::json& wert);
};

namespace modell {

// A whole list, all or nothing: the value must be an array and every element must read.
// T is one of the records, std::string, or nlohmann::json (every element taken as it is).
template <class T>
Gelesen<std::vector<T>> liste_aus_json(const nlohmann::json& wert);

// The section error texts, translated: the whole section could not be read, or entry `nummer`
// (counted from 1) could not.
std::string abschnitt_fehler(std::string_view meldung);
std::string eintrag_fehler(size_t nummer, std::string_view meldung);

// One data section as the store keeps it: what could be read, and why the rest could not.
// Unlike liste_aus_json a single bad element does not hide the others, and the failure is kept
// as a (translated) text for the page to show instead of a silently empty section.
template <class T>
struct Abschnitt {
    std::vector<T> liste;
    std::optional<std::string> fehler;
};

// The list under `schluessel` of a section's "daten". No "daten" (null) or no such member gives
// an empty list without error; anything else that is not an array, and every element that
// does not read, leaves an error text.
template <class T>
Abschnitt<T> abschnitt_aus_json(const nlohmann::json& daten, std::string_view schluessel);

// The "ablage" section's "daten" as one record; an unreadable one gives an empty Ablage and the text.
struct AblageAbschnitt {
    Ablage ablage;
    std::optional<std::string> fehler;
};
AblageAbschnitt ablage_aus_json(const nlohmann::json& daten);

// The "bewerbungen" section's "daten": its "eintraege" and its "reiter", read as sections are.
struct BewerbungenAbschnitt {
    std::vector<nlohmann::json> eintraege;
    std::vector<nlohmann::json> reiter;
    std::optional<std::string> fehler;
};
BewerbungenAbschnitt bewerbungen_aus_json(const nlohmann::json& daten);
// A section's list of JSON objects ("fristen"): as abschnitt_aus_json, the objects kept as they are.
Abschnitt<nlohmann::json> objekte_aus_json(const nlohmann::json& daten, std::string_view schluessel);

}
