#pragma once
// The program replaces itself with newer releases signed by the release key: the check asks the
// user's server and then the public release folder for the newest description, the install
// downloads the file, proves signature and digest and swaps it in for the running program file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace update {

// The signed description of a release; a missing text is empty, a missing number 0.
struct Manifest {
    std::string version;
    std::string datei;  // the file's name; after a check the full download address
    std::string sha256;
    std::string signatur;  // base64 of the 64-byte Ed25519 signature over the release message
    uint64_t groesse = 0;  // as published; informational
    std::string hinweis;

    bool operator==(const Manifest&) const = default;
};

// What a build fixes: the release key (base64 of 32 bytes), the prefix of the signed message
// (shared with the signing script) and the public release folder.
struct Einstellungen {
    std::string schluessel;
    std::string praefix;
    std::string release_ordner;
};
Einstellungen eingebaut();
// Whether a build looks for updates at all: only with a release key to check them against.
bool sucht_updates(const Einstellungen& e = eingebaut());

inline constexpr uint64_t GROESSTE_DATEI = 200ull * 1024 * 1024;

// No newer release, a newer one, or an error text (untranslated).
using Pruefung = std::variant<std::monostate, Manifest, std::string>;

// The document as a Manifest; the JSON reader's error text when it is no JSON object, a key
// occurs twice or a known key has the wrong type.
std::variant<Manifest, std::string> lies_manifest(std::string_view text);

// The version's dotted numbers (a piece that is no unsigned 64-bit number counts as 0) are
// greater than those of the running version.
bool pruefe_neuer(std::string_view version);

// GET of a manifest address: 404 is "nothing", a manifest not newer is "nothing" too.
Pruefung hol_manifest(const std::string& adresse);

// The user's server first, then the release folder; "datei" becomes the download address. Only
// a manifest signed with the key is offered: a bad signature counts as that source's error.
Pruefung pruefe_update(std::string_view server, const Einstellungen& e = eingebaut());

// Base64 of the standard alphabet with padding required, nothing else accepted.
std::optional<std::string> dekodiere_base64(std::string_view text);

// "<prefix> <version> <sha256>": the bytes the release key signs.
std::string release_nachricht(std::string_view praefix, const Manifest& m);

// Strict Ed25519: S below the group order, R and the key not of small order.
bool pruefe_signatur(std::span<const unsigned char> signatur, std::span<const unsigned char> schluessel,
                     std::string_view nachricht);

// The built-in key and the manifest's signature over its release message; the first failure's text.
std::optional<std::string> pruefe_manifest_signatur(const Manifest& m, const Einstellungen& e);

// Every check of the install on downloaded bytes, in order; the first failure's text.
std::optional<std::string> pruefe_download(const Manifest& m, std::string_view bytes, const Einstellungen& e);

// The swap: the bytes become the ".neu" file, the program file moves to ".alt" (an older one is
// deleted first), ".neu" takes its place and is started. A failed last rename puts the old file
// back. The error text, or none once the new program runs.
std::optional<std::string> setze_ein(std::string_view bytes, const std::filesystem::path& app);

// Downloads, proves and swaps; after the swap the new program is started. The error text of the
// first failing step, or none once the new program runs (the caller then ends the process).
std::optional<std::string> installiere(const Manifest& m, const Einstellungen& e, const std::filesystem::path& app);

// installiere for the running program with the built-in settings; on success this process ends
// with exit code 0 and the call does not return.
std::string installiere_update(const Manifest& m);

// The running program file, or "Pfad der App unbekannt: {}".
std::variant<std::filesystem::path, std::string> hol_app_pfad();

// The neighbours of the program file that the swap uses.
std::filesystem::path neue_datei(const std::filesystem::path& app);
std::filesystem::path alte_datei(const std::filesystem::path& app);

// Deletes the ".alt" file an earlier update left; every failure is ignored (a file still in use
// by the ending old process goes at a later start).
void entferne_alte_version();

}
