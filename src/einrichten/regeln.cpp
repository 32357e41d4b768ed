#include "einrichten/regeln.h"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "bruecke.h"

namespace {

std::string hex(const unsigned char* b, size_t n) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += ziffern[b[i] >> 4];
        s += ziffern[b[i] & 15];
    }
    return s;
}

bool bereit() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

}

namespace einrichten {

std::optional<std::string> letzte_zeile(std::string_view text) {
    size_t ende = text.size();
    while (true) {
        size_t anfang = ende == 0 ? std::string_view::npos : text.rfind('\n', ende - 1);
        size_t von = anfang == std::string_view::npos ? 0 : anfang + 1;
        std::string_view zeile = text.substr(von, ende - von);
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        if (!sprache::ohne_leerraum(zeile).empty()) return std::string(zeile);
        if (anfang == std::string_view::npos) return std::nullopt;
        ende = anfang;
    }
}

uint16_t lies_port(std::string_view config_text) {
    auto wert = nlohmann::json::parse(config_text, nullptr, false);
    if (!wert.is_object()) return STANDARD_PORT;
    auto p = wert.find("port");
    if (p == wert.end() || !p->is_number_integer()) return STANDARD_PORT;
    // 0 or anything past 65535 is no port a server listens on.
    int64_t n = p->is_number_unsigned() ? int64_t(std::min<uint64_t>(p->get<uint64_t>(), 1u << 20)) : p->get<int64_t>();
    if (n < 1 || n > 65535) return STANDARD_PORT;
    return uint16_t(n);
}

std::string lokale_adresse(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

std::string_view ohne_schraegstrich(std::string_view adresse) {
    while (adresse.ends_with('/')) adresse.remove_suffix(1);
    return adresse;
}

bool ist_lokaler_server(std::string_view adresse, uint16_t port) {
#pragma GCC diagnostic push  // "text" + std::string: a known false positive of GCC 12's -Wrestrict
#pragma GCC diagnostic ignored "-Wrestrict"
    return bruecke::pruefe_lokal(adresse) && ohne_schraegstrich(adresse).ends_with(":" + std::to_string(port));
#pragma GCC diagnostic pop
}

std::string_view sprachargument(Sprache s) { return sprache::code(s); }

std::string kennung(std::string_view schluessel_hex, std::string_view nonce) {
    if (!bereit()) return {};
    unsigned char schluessel[32];
    size_t n = 0;
    if (schluessel_hex.size() != 64 ||
        sodium_hex2bin(schluessel, sizeof schluessel, schluessel_hex.data(), schluessel_hex.size(), nullptr, &n, nullptr) != 0 ||
        n != sizeof schluessel)
        return {};
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, schluessel, sizeof schluessel);
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(nonce.data()), nonce.size());
    crypto_auth_hmacsha256_final(&st, mac);
    sodium_memzero(schluessel, sizeof schluessel);
    return hex(mac, sizeof mac);
}

std::string zufall_hex() {
    unsigned char b[32];
    if (!bereit()) return {};
    randombytes_buf(b, sizeof b);
    return hex(b, sizeof b);
}

bool gleich_sicher(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}

namespace bruecke {

std::optional<std::string> lies_node_antwort(std::string_view ausgabe) {
    size_t umbruch = ausgabe.find('\n');
    std::string_view erste = ausgabe.substr(0, umbruch);
    if (erste.ends_with('\r')) erste.remove_suffix(1);
    erste = sprache::ohne_leerraum(erste);
    if (erste.starts_with('+')) erste.remove_prefix(1);
    uint32_t zahl = 0;
    if (erste.empty() || erste[0] < '0' || erste[0] > '9') return std::nullopt;
    auto [ende, fehler] = std::from_chars(erste.data(), erste.data() + erste.size(), zahl);
    if (fehler != std::errc() || ende != erste.data() + erste.size()) return std::nullopt;
    if (zahl <= 2204) return std::nullopt;
    if (umbruch == std::string_view::npos) return std::nullopt;
    std::string_view rest = ausgabe.substr(umbruch + 1);
    std::string_view pfad = sprache::ohne_leerraum(rest.substr(0, rest.find('\n')));
    // A runtime that names no path of its own is no runtime this program can start.
    if (pfad.empty()) return std::nullopt;
    return std::string(pfad);
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char d[crypto_hash_sha256_BYTES];
    if (!bereit()) return {};
    crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex(d, sizeof d);
}

}
