#pragma once
// Rules of the Einstellungen and Wächter pages: what the cards send, read and show, without drawing.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "seiten/limit_feldtexte.h"

namespace seiten::einstellungen {

// ---- Zwischenablage ----

// The maximum typed: trimmed, an optional "+", digits only, within 32 bits; else 1000; below 11 it is 10.
uint32_t lies_max(std::string_view text);
// Lines (LF, a CR before it dropped), each trimmed, empty ones dropped, in order.
std::vector<std::string> lies_zeilen(std::string_view text);

struct ZwischenablageEntwurf {
    bool aktiv = true;
    std::string max;
    std::string apps;
};
// The buffer built from the settings section.
ZwischenablageEntwurf zwischenablage_entwurf(const nlohmann::json& einstellungen);
// {"zwischenablage": {"aktiv", "max", "ausgeschlosseneApps"}} from the buffer.
nlohmann::json zwischenablage_patch(const ZwischenablageEntwurf& e);
// The whole "zwischenablage" object of the settings with only "aktiv" changed: the server replaces
// the object whole, so a pause that sent "aktiv" alone would lose the maximum and the excluded apps.
nlohmann::json pausen_patch(const nlohmann::json& einstellungen, bool aktiv);

// ---- Token-Limits and Pfade ----

using LimitTexte = std::array<std::pair<std::string, std::string>, LIMIT_KIS.size()>;
// {"limits": {ki: {"tag", "woche"}}}: a readable positive finite number, else null.
nlohmann::json limits_patch(const LimitTexte& texte);

inline constexpr size_t PFADE = 5;
using PfadTexte = std::array<std::string, PFADE>;
struct Pfadfeld {
    std::string_view schluessel;
    std::string_view titel;
    std::string_view hinweis;  // empty: none
    bool mehrzeilig = false;
};
inline constexpr std::array<Pfadfeld, PFADE> PFADFELDER{{
    {"projektordner", "Projektordner (einer pro Zeile)", "", true},
    {"obsidianVault", "Obsidian-Vault", "", false},
    {"claudeLogs", "Claude-Code-Logs", "Ordner mit den .jsonl-Dateien (~/.claude/projects)", false},
    {"codexLogs", "Codex-Logs", "~/.codex/sessions", false},
    {"agyLogs", "Antigravity-Daten", "~/.gemini/antigravity-cli", false},
}};
PfadTexte pfad_texte(const nlohmann::json& einstellungen);
// {"pfade": …}: the project folders as trimmed non-empty lines, the other four exactly as typed.
nlohmann::json pfade_patch(const PfadTexte& texte);

// Whether the section can be saved over: loaded (not null) and without a load error.
bool speichern_moeglich(const nlohmann::json& einstellungen, bool hat_fehler);

// ---- Sicherheit ----

// "appStunden" when a non-negative integer, else 24.
uint64_t app_stunden(const nlohmann::json& sicherheit);
struct Intervall {
    std::string_view name;
    uint64_t stunden;
};
inline constexpr std::array<Intervall, 5> INTERVALLE{{{"nie", 0}, {"1 Stunde", 1}, {"8 Stunden", 8}, {"1 Tag", 24}, {"7 Tage", 168}}};
// A flag that counts only when it is the JSON value true.
bool flagge(const nlohmann::json& objekt, std::string_view schluessel);

// ---- Zugang and Sicherungen ----

// "App", "API-Schlüssel", "Browser" (German, to translate) for the three kinds; none for others.
std::optional<std::string_view> art_name(std::string_view art);
// "{} KB" with "groesse" / 1024 rounded and grouped; a missing or non-number size is 0.
std::string groesse_kb(const nlohmann::json& eintrag);

// ---- Remote-Desktop ----

// "benutzer@" and the host of the address: after the first "://" (nothing without one), up to ":" or "/".
std::string ssh_vorschlag(std::string_view basis);
inline constexpr std::string_view RDP_SKRIPT = "sudo bash ~/morva-quellwerk/scripts/vps-rdp-einrichten.sh";
// The key goes into single quotes of a root command: only one line "ssh-ed25519 <base64>" with an
// optional comment of printable characters and no quote can pass.
bool ist_oeffentlicher_schluessel(std::string_view schluessel);
// The server command for the key, or none when the key does not pass.
std::optional<std::string> rdp_befehl(std::string_view schluessel);

}

namespace seiten::waechter {

bool ist_angriff(std::string_view art);
// The kind's name from "arten" when it is a non-empty text, else the code.
std::string art_name(const nlohmann::json& antwort, std::string_view art);

}
