// The self-update: version order, the manifest reader, strict base64 and Ed25519, the install's
// refusals, and the whole path against the built-in server and a loopback release folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <sodium.h>

#include "hilfen.h"
#include "plattform/prozess.h"
#include "update.h"

namespace fs = std::filesystem;
using update::Manifest;

namespace {

// The length from libsodium includes the terminating NUL: 32 bytes need 44 characters and one
// more. Left in, the NUL would become part of the string and strict decoding would refuse it.
std::string b64(const unsigned char* p, size_t n) {
    std::string aus(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(aus.data(), aus.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
    aus.pop_back();  // the terminating NUL
    return aus;
}

// Lower-case hex. The buffer holds 64 digits and the NUL at which the returned string ends.
std::string sha256_hex(std::string_view s) {
    unsigned char d[32];
    crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(s.data()), s.size());
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, d, 32);
    return hex;
}

// A key pair made for the test run, and manifests signed with it.
struct Schluessel {
    // libsodium's secret key is the 32-byte seed followed by the public key; r_kleiner_ordnung
    // relies on the seed coming first.
    unsigned char pk[32], sk[64];
    Schluessel() {
        // sodium_init returns 1 when it has already run, so every value from 0 up is fine. It must
        // come before the key pair is made.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
    }
    std::string oeffentlich() const { return b64(pk, 32); }
    // The release folder stays empty here; a test that wants one sets it on its own copy. The
    // prefix must match the one in signiere, or no manifest signed there would pass.
    update::Einstellungen einstellungen() const { return {oeffentlich(), "quellwerkdesktop-app", ""}; }

    // The bare 64 bytes, R in the first half and S in the second. The length pointer may be null
    // because an Ed25519 signature has a fixed size.
    std::string signatur_roh(std::string_view nachricht) const {
        std::string s(64, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(s.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(nachricht.data()), nachricht.size(), sk);
        return s;
    }
    // The signature is made last, over the message that release_nachricht builds from the filled
    // manifest. Tests alter the manifest or the bytes after this call, so the signature no longer
    // fits whatever it covers. The file name is not covered: it can be changed afterwards and the
    // signature still holds.
    Manifest signiere(std::string_view bytes, std::string version = "0.3.20") const {
        Manifest m{version, "MorvaQuellwerk", sha256_hex(bytes), "", bytes.size(), ""};
        std::string s = signatur_roh(update::release_nachricht("quellwerkdesktop-app", m));
        m.signatur = b64(reinterpret_cast<const unsigned char*>(s.data()), 64);
        return m;
    }
};

// A view without ownership. A temporary such as sig.substr(0, 63) is fine as the argument because
// it lives until the end of the whole expression.
std::span<const unsigned char> bytes_von(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// S + L, little-endian: the same scalar modulo the group order, which only a lax check accepts.
std::string plus_gruppenordnung(std::string sig) {
    static const unsigned char L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                        0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                        0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    // Byte-wise addition with carry on the S half, R stays as it is. A byte 0x20 plus 0xed is
    // 0x10d: 0x0d is stored and 1 carried on. S is below L and L is just over 2^252, so the sum
    // fits into 32 bytes and no carry is left at the end.
    unsigned uebertrag = 0;
    for (int i = 0; i < 32; ++i) {
        unsigned s = static_cast<unsigned char>(sig[32 + i]) + L[i] + uebertrag;
        sig[32 + i] = char(s & 0xff);
        uebertrag = s >> 8;
    }
    return sig;
}

// The neutral point: of small order, so [S]B = R + [k]A holds for crafted values.
const std::string NEUTRAL = std::string(1, '\x01') + std::string(31, '\0');

// A signature with R of small order that satisfies the verification equation for the real key:
// R = neutral point, S = k·a with k = H(R || A || M). Only the small-order check refuses it.
std::string r_kleiner_ordnung(const Schluessel& k, std::string_view nachricht) {
    unsigned char h[64], a[32], kk[64], kred[32], s[32];
    // The secret scalar is not stored in the key: it is the first half of the SHA-512 of the seed,
    // after the bit changes below.
    crypto_hash_sha512(h, k.sk, 32);
    // The standard Ed25519 clamping. It has to match what the key generation did, or S would not
    // belong to this public key.
    h[0] &= 248, h[31] &= 127, h[31] |= 64;
    std::memcpy(a, h, 32);
    crypto_hash_sha512_state st;
    // The order R, A, message is fixed by the scheme; the verifier computes the same hash, so
    // another order would give another k and the equation would fail.
    crypto_hash_sha512_init(&st);
    crypto_hash_sha512_update(&st, reinterpret_cast<const unsigned char*>(NEUTRAL.data()), 32);
    crypto_hash_sha512_update(&st, k.pk, 32);
    crypto_hash_sha512_update(&st, reinterpret_cast<const unsigned char*>(nachricht.data()), nachricht.size());
    crypto_hash_sha512_final(&st, kk);
    crypto_core_ed25519_scalar_reduce(kred, kk);
    // The reduction reads 64 bytes, so the 32-byte scalar is padded with zeros at its high end. It
    // has to be reduced at all because clamping sets bit 254, which puts it above the group order.
    unsigned char a_red[64] = {};
    std::memcpy(a_red, a, 32);
    unsigned char a_mod[32];
    crypto_core_ed25519_scalar_reduce(a_mod, a_red);
    // The product is already reduced, so S is below L and a range check on S finds nothing to
    // object to.
    crypto_core_ed25519_scalar_mul(s, kred, a_mod);
    return NEUTRAL + std::string(reinterpret_cast<char*>(s), 32);
}

// Binary, so the bytes compare exactly. A file that cannot be opened reads as an empty string.
std::string lies(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// The stream is a temporary and closes at the end of the statement, so the next line already finds
// the content on disk. The folder has to exist.
void schreibe(const fs::path& p, std::string_view s) { std::ofstream(p, std::ios::binary) << s; }

}

// Parts compare as numbers, not as text, so 0.3.9 is older than 0.3.19. With an equal start the
// longer version wins, even if the extra part is 0. Blanks around the parts do not matter, and a
// number too large for the integer type does not count as newer.
TEST(Update, VersionenImVergleichZur0_3_19) {
    const std::pair<const char*, bool> faelle[] = {
        {"0.3.20", true},  {"0.4", true},      {"0.3.19", false},   {"0.3.9", false},   {"0.2.99", false},
        {"0.3.19.1", true}, {"0.3.19.0", true}, {"x0.4.0", true},    {"0.4.0-beta", true}, {"1.x", true},
        {"", false},        {" 0 . 3 . 20 ", true}, {"-1.0", false}, {"0.3.99999999999999999999", false},
    };
    for (auto [v, neuer] : faelle) EXPECT_EQ(update::pruefe_neuer(v), neuer) << v;
}

// Unknown keys such as "neu" are ignored and absent ones keep their defaults, so "{}" is a valid,
// empty manifest.
TEST(Update, ManifestLesen) {
    auto m = update::lies_manifest(R"({"version":"0.3.20","datei":"a.exe","sha256":"ab","signatur":"c","groesse":5,"hinweis":"h","neu":1})");
    ASSERT_TRUE(std::holds_alternative<Manifest>(m));
    EXPECT_EQ(std::get<Manifest>(m), (Manifest{"0.3.20", "a.exe", "ab", "c", 5, "h"}));
    EXPECT_EQ(std::get<Manifest>(update::lies_manifest("{}")), Manifest{});
    // An error comes back as text in the variant. Duplicate keys are refused at every depth, even
    // inside an unknown object, because two readers could otherwise see different values in the
    // same manifest.
    for (const char* kaputt : {R"({"version":"1","version":"2"})", R"({"version":1})", R"({"groesse":-1})",
                               R"({"groesse":"5"})", R"([1])", "kein json", R"({"x":{"a":1,"a":2}})"})
        EXPECT_TRUE(std::holds_alternative<std::string>(update::lies_manifest(kaputt))) << kaputt;
}

TEST(Update, Base64NurStreng) {
    EXPECT_EQ(update::dekodiere_base64("YWJj"), "abc");
    EXPECT_EQ(update::dekodiere_base64("YWI="), "ab");
    EXPECT_EQ(update::dekodiere_base64(""), "");
    // Refused are absent or short padding, white space, the URL alphabet, anything after the
    // padding, and stray bits: three characters carry 18 bits for two bytes, and the last two must
    // be 0. "YWI=" meets that, "YWJ=" ends in 01.
    for (const char* kaputt : {"YWI", "YW=", "YWJ j", "YWJj\n", "YW-_", "YWI=YWI=", "YWJ=", "Y"})
        EXPECT_FALSE(update::dekodiere_base64(kaputt)) << kaputt;
}

TEST(Update, StrengeSignaturpruefung) {
    Schluessel k;
    const std::string nachricht = "quellwerkdesktop-app 0.3.20 abc";
    std::string sig = k.signatur_roh(nachricht);
    std::string pk(reinterpret_cast<char*>(k.pk), 32);
    EXPECT_TRUE(update::pruefe_signatur(bytes_von(sig), bytes_von(pk), nachricht));
    EXPECT_FALSE(update::pruefe_signatur(bytes_von(sig), bytes_von(pk), nachricht + "1"));
    EXPECT_FALSE(update::pruefe_signatur(bytes_von(plus_gruppenordnung(sig)), bytes_von(pk), nachricht)) << "S >= L";
    EXPECT_FALSE(update::pruefe_signatur(bytes_von(r_kleiner_ordnung(k, nachricht)), bytes_von(pk), nachricht))
        << "R of small order";
    // Neutral key, neutral R, S = 0: the equation holds for every message.
    std::string null_sig = NEUTRAL + std::string(32, '\0');
    EXPECT_FALSE(update::pruefe_signatur(bytes_von(null_sig), bytes_von(NEUTRAL), nachricht)) << "key of small order";
    // A short signature has to be refused by its length before 64 bytes are read from the span.
    EXPECT_FALSE(update::pruefe_signatur(bytes_von(sig.substr(0, 63)), bytes_von(pk), nachricht));
}

TEST(Update, DownloadWirdAbgelehnt) {
    Schluessel k;
    const std::string datei = "neues Programm";
    const Manifest gut = k.signiere(datei);
    auto e = k.einstellungen();
    EXPECT_EQ(update::pruefe_download(gut, datei, e), std::nullopt);
    Manifest gross = gut;
    // The cast matters: toupper is undefined for negative values, and char may be signed.
    for (char& c : gross.sha256) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Signed again over the upper-case manifest, so that the case of the digest is under test and
    // not a stale signature.
    std::string sig_gross = k.signatur_roh(update::release_nachricht("quellwerkdesktop-app", gross));
    gross.signatur = "  " + b64(reinterpret_cast<const unsigned char*>(sig_gross.data()), 64) + "\n";
    EXPECT_EQ(update::pruefe_download(gross, datei, e), std::nullopt) << "upper-case digest, signature trimmed";

    // Each case starts from the accepted manifest, settings and file and changes its own copies,
    // so the refusal comes from that change. An accepted download turns into "angenommen", which
    // then shows up as a plain text mismatch.
    auto mit = [&](auto aendere) {
        Manifest m = gut;
        update::Einstellungen f = e;
        std::string d = datei;
        aendere(m, f, d);
        return update::pruefe_download(m, d, f).value_or("angenommen");
    };
    // Dereferences without a check, so it is meant for manifests whose signature still decodes.
    auto roh_sig = [&](const Manifest& m) { return *update::dekodiere_base64(m.signatur); };
    auto als_sig = [](const std::string& s) { return b64(reinterpret_cast<const unsigned char*>(s.data()), s.size()); };
    const std::string SIGNATUR = "Die Signatur stimmt nicht: Update abgelehnt";
    struct Fall {
        const char* name;
        std::function<void(Manifest&, update::Einstellungen&, std::string&)> aendere;
        std::string text;
    };
    // The texts tell the stages apart: unreadable base64, wrong length, unusable key, failed
    // signature, file that does not match. The flipped byte leaves the length as it was, so the
    // digest has to notice it. 64 bytes encode to 88 characters ending in "==", which is why two
    // pop_back calls remove just the padding.
    const Fall faelle[] = {
        {"flipped byte", [](Manifest&, update::Einstellungen&, std::string& d) { d[3] ^= 1; },
         "Die heruntergeladene Datei passt nicht zur Beschreibung: Update abgelehnt"},
        {"changed version", [](Manifest& m, update::Einstellungen&, std::string&) { m.version = "0.3.21"; }, SIGNATUR},
        {"other prefix", [](Manifest&, update::Einstellungen& f, std::string&) { f.praefix = "anderesprodukt-app"; },
         SIGNATUR},
        {"S + L", [&](Manifest& m, update::Einstellungen&, std::string&) { m.signatur = als_sig(plus_gruppenordnung(roh_sig(m))); },
         SIGNATUR},
        {"small-order R",
         [&](Manifest& m, update::Einstellungen&, std::string&) {
             // Built for the very message of this manifest, so the equation holds and the order of
             // R is the remaining reason to refuse.
             m.signatur = als_sig(r_kleiner_ordnung(k, update::release_nachricht("quellwerkdesktop-app", m)));
         },
         SIGNATUR},
        {"small-order key",
         [&](Manifest& m, update::Einstellungen& f, std::string&) {
             // The key decodes to 32 bytes and so gets past the checks for base64 and length. It
             // is refused as a key, before the matching signature could satisfy the equation.
             f.schluessel = als_sig(NEUTRAL);
             m.signatur = als_sig(NEUTRAL + std::string(32, '\0'));
         },
         "Eingebauter Schlüssel ist ungültig"},
        {"missing padding", [](Manifest& m, update::Einstellungen&, std::string&) { m.signatur.pop_back(); m.signatur.pop_back(); },
         "Signatur nicht lesbar"},
        {"short signature", [&](Manifest& m, update::Einstellungen&, std::string&) { m.signatur = als_sig(roh_sig(m).substr(0, 63)); },
         "Signatur hat die falsche Länge"},
        {"broken key", [](Manifest&, update::Einstellungen& f, std::string&) { f.schluessel = "kein base64!"; },
         "Eingebauter Schlüssel ist kaputt"},
        {"short key", [](Manifest&, update::Einstellungen& f, std::string&) { f.schluessel = "YWJj"; },
         "Eingebauter Schlüssel hat die falsche Länge"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(mit(f.aendere), f.text) << f.name;
}

// The limit is inclusive. Both files are correctly signed with their true size and digest, so a
// valid signature does not lift the limit.
TEST(Update, GroessteDateiGenauAn) {
    Schluessel k;
    std::string datei(update::GROESSTE_DATEI, 'x');
    EXPECT_EQ(update::pruefe_download(k.signiere(datei), datei, k.einstellungen()), std::nullopt);
    datei.push_back('x');
    EXPECT_EQ(update::pruefe_download(k.signiere(datei), datei, k.einstellungen()), "Die Datei ist größer als erlaubt");
}

// ---- against servers ----------------------------------------------------------------------------

namespace {

// A complete reply with its exact length; Connection: close makes the client open a new connection
// for the next request.
std::string antwort(int status, std::string_view body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
}

std::string manifest_json(const Manifest& m) {
    nlohmann::json j = {{"version", m.version}, {"datei", m.datei},     {"sha256", m.sha256},
                        {"signatur", m.signatur}, {"groesse", m.groesse}, {"hinweis", m.hinweis}};
    return j.dump();
}

// A release folder or server on loopback: path -> reply, 404 otherwise; records the paths asked.
struct Ablage {
    // Guards the two containers below, which the test and the server thread both use. The server
    // is declared last on purpose: it starts after the containers exist and is destroyed before
    // them, so its handler does not meet a dead member.
    std::mutex m;
    std::map<std::string, std::string> dateien;
    std::vector<std::string> gefragt;
    RohServer s{[this](const RohServer::Anfrage& a, int sock) {
        // Skips the four characters "GET " and reads up to the next blank: "GET /rel/latest.json
        // HTTP/1.1" gives "/rel/latest.json".
        std::string pfad = a.kopf.substr(4, a.kopf.find(' ', 4) - 4);
        std::string body;
        bool da = false;
        {
            // Held for the look-up alone. The body is copied out and sent after the lock is
            // released, so a large file does not block lege or fragen.
            std::lock_guard l(m);
            gefragt.push_back(pfad);
            if (auto it = dateien.find(pfad); it != dateien.end()) body = it->second, da = true;
        }
        RohServer::sende(sock, da ? antwort(200, body) : antwort(404, R"({"fehler":"Nicht gefunden"})"));
    }};
    void lege(const std::string& pfad, std::string body) {
        std::lock_guard l(m);
        // Replaces an earlier entry, which lets a test publish another release on the same path
        // between two checks.
        dateien[pfad] = std::move(body);
    }
    // Under the lock: the server thread records the next request meanwhile.
    std::vector<std::string> fragen() {
        std::lock_guard l(m);
        return gefragt;
    }
};

int freier_port() {
    RohServer s([](const RohServer::Anfrage&, int) {});
    return s.port;  // closed again once s is gone
}

}

// The check has three outcomes: monostate for nothing to offer, a Manifest for an offer, and a
// string for an error. The server is asked first and the folder when the server yields no offer;
// if the folder has none either, the server's error is reported.
TEST(Update, PruefungFragtServerDannReleaseOrdner) {
    Schluessel k;
    update::Einstellungen e = k.einstellungen();
    Ablage ordner;
    e.release_ordner = ordner.s.adresse() + "/rel";

    // No key, no address: nothing is asked.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(update::pruefe_update("", e)));
    update::Einstellungen ohne = e;
    // A key of white space alone counts as no key, which switches the search off even though an
    // address is given.
    ohne.schluessel = "  \n";
    EXPECT_TRUE(std::holds_alternative<std::monostate>(update::pruefe_update(ordner.s.adresse(), ohne)));
    EXPECT_TRUE(ordner.fragen().empty());
    EXPECT_FALSE(update::sucht_updates(ohne));
    EXPECT_TRUE(update::sucht_updates(e));

    // The server answers 404, the folder has a newer release.
    Manifest m = k.signiere("x");
    ordner.lege("/rel/latest.json", manifest_json(m));
    auto p = update::pruefe_update(ordner.s.adresse() + "///", e);
    ASSERT_TRUE(std::holds_alternative<Manifest>(p));
    // The manifest holds a bare file name; the check turns it into a full address next to the
    // latest.json it came from, ready for the download.
    EXPECT_EQ(std::get<Manifest>(p).datei, ordner.s.adresse() + "/rel/MorvaQuellwerk");
    auto fragen = ordner.fragen();
    ASSERT_FALSE(fragen.empty());
    EXPECT_EQ(fragen.front(), "/api/app/neueste") << "a single / before api";

    // The server unreachable and the folder with nothing newer: the server's text.
    ordner.lege("/rel/latest.json", manifest_json(k.signiere("x", "0.3.19")));
    // A port that was just given up, so the connection fails and no HTTP status comes back.
    std::string tot = "http://127.0.0.1:" + std::to_string(freier_port());
    auto q = update::pruefe_update(tot, e);
    ASSERT_TRUE(std::holds_alternative<std::string>(q));
    EXPECT_TRUE(std::get<std::string>(q).starts_with("Update-Server nicht erreichbar: ")) << std::get<std::string>(q);

    // An unsigned release on the server is not offered; the folder's signed one is.
    Ablage falsch;
    Manifest unsigniert = m;
    unsigniert.signatur.clear();
    falsch.lege("/api/app/neueste", manifest_json(unsigniert));
    ordner.lege("/rel/latest.json", manifest_json(m));
    auto u = update::pruefe_update(falsch.s.adresse(), e);
    ASSERT_TRUE(std::holds_alternative<Manifest>(u));
    EXPECT_TRUE(std::get<Manifest>(u).datei.starts_with(ordner.s.adresse() + "/rel/"));
    ordner.lege("/rel/latest.json", manifest_json(unsigniert));
    // An empty signature is valid base64 for zero bytes, so the length is what gets reported.
    EXPECT_EQ(std::get<std::string>(update::pruefe_update(falsch.s.adresse(), e)), "Signatur hat die falsche Länge");

    // A server reply that cannot be read still lets the folder answer; the folder's own
    // failure is dropped in favour of the server's.
    Ablage server;
    server.lege("/api/app/neueste", R"({"version":"0.4","version":"0.5"})");
    ordner.lege("/rel/latest.json", manifest_json(m));
    EXPECT_TRUE(std::holds_alternative<Manifest>(update::pruefe_update(server.s.adresse(), e)));
    ordner.lege("/rel/latest.json", "kein json");
    auto r = update::pruefe_update(server.s.adresse(), e);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_TRUE(std::get<std::string>(r).starts_with("Antwort nicht lesbar: ")) << std::get<std::string>(r);
}

namespace {

const fs::path PROBE = fs::path(QW_BAU) / "tests" / "update_probe";

struct Lauf {
    // -1 stands for a program that could not be run or did not finish, apart from the exit codes
    // the tests expect.
    int code = -1;
    std::string fehler;
};

// Runs a copy of the stand-in program; its standard error is its error text.
Lauf starte_probe(const fs::path& app, std::vector<std::string> argumente) {
    // The minute is a ceiling for a hanging program.
    prozess::Befehl b{app, std::move(argumente)};
    auto r = prozess::fuehre_aus(b, std::chrono::seconds(60));
    if (auto* f = std::get_if<std::string>(&r)) return {-1, *f};
    auto& a = std::get<prozess::Ausgang>(r);
    // The trailing newlines are cut so that the text can be compared for equality.
    std::string t = a.fehlerausgabe;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return {a.code, t};
}

// Up to 200 tries 25 ms apart, about five seconds, returning as soon as the condition holds.
// Needed for effects of a program that keeps running by itself after its starter has ended.
bool warte_auf(const std::function<bool()>& bedingung) {
    for (int i = 0; i < 200; ++i) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

}

TEST(Update, InstallationVomEingebautenServer) {
    TempOrdner t;
    fs::path app = t.pfad / "MorvaQuellwerk";
    // The install replaces the file it runs from, so it works on a copy and PROBE stays intact for
    // the other tests.
    fs::copy_file(PROBE, app);
    const std::string alt = lies(app);
    // The new version is the same stand-in with a different tail, so its digest differs.
    fs::path neu_datei = t.pfad / "neu" / "MorvaQuellwerk";
    fs::create_directories(neu_datei.parent_path());
    // Bytes after the end of an executable do not keep it from running, so this file can really be
    // started as the new version.
    schreibe(neu_datei, alt + "neue Version");

    TestServer server;
    ASSERT_TRUE(server.laeuft()) << server.fehler;
    auto node = prozess::finde_im_pfad("node");
    ASSERT_TRUE(node);
    const std::string skript = std::string(QW_QUELLE) + "/eingebettet/scripts/app-veroeffentlichen.js";
    // The script writes the private key to k.pem and prints the public one, which is later passed
    // to the program as its built-in key. The line break has to go first.
    auto r = prozess::fuehre_aus(prozess::Befehl{*node, {skript, "--neuer-schluessel", (t.pfad / "k.pem").string()}},
                                 std::chrono::seconds(30));
    ASSERT_TRUE(std::holds_alternative<prozess::Ausgang>(r));
    std::string schluessel = std::get<prozess::Ausgang>(r).ausgabe;
    while (!schluessel.empty() && schluessel.back() == '\n') schluessel.pop_back();
    // Signs the new file with that key and places the release in the server's data folder, where
    // the server finds it.
    r = prozess::fuehre_aus(prozess::Befehl{*node, {skript, "--datei", neu_datei.string(), "--version", "0.3.20",
                                                    "--schluessel", (t.pfad / "k.pem").string(), "--ziel",
                                                    (server.daten.pfad / "releases").string()}},
                            std::chrono::seconds(30));
    ASSERT_EQ(std::get<prozess::Ausgang>(r).code, 0);

    Lauf l = starte_probe(app, {"installiere", server.adresse(), schluessel});
    ASSERT_EQ(l.code, 0) << l.fehler;
    EXPECT_EQ(lies(app), alt + "neue Version");
    EXPECT_FALSE(fs::exists(update::neue_datei(app)));
    // The new version started, and its start deleted ".alt".
    ASSERT_TRUE(warte_auf([&] { return fs::exists(t.pfad / "gestartet.txt"); }));
    EXPECT_FALSE(fs::exists(update::alte_datei(app)));

    // The stand-in still calls itself 0.3.19, so the release is offered again: a build with
    // another key refuses it.
    Lauf falsch = starte_probe(app, {"installiere", server.adresse(), Schluessel().oeffentlich()});
    EXPECT_EQ(falsch.code, 4) << "the check offers nothing";
    EXPECT_EQ(falsch.fehler, "Die Signatur stimmt nicht: Update abgelehnt");
}

TEST(Update, AbgelehnteInstallationLaesstDateienInRuhe) {
    Schluessel k;
    TempOrdner t;
    fs::path app = t.pfad / "MorvaQuellwerk";
    fs::copy_file(PROBE, app);
    const std::string alt = lies(app);
    const std::string datei = alt + "neu";
    Ablage server;

    // A manifest whose signature fails is never offered (exit 3/4 of the check); the rest is
    // refused by the install after the download (exit 2).
    struct Fall {
        const char* name;
        std::function<void(Manifest&, std::string&)> aendere;
        std::string text;
        int code;
    };
    // The manifest is signed before the change is applied. Replacing the file leaves the manifest
    // valid, so the check still offers it and the install has to refuse. Renaming it to "fehlt"
    // also passes the check, because the name is not signed, and fails at the download with 404.
    const Fall faelle[] = {
        {"flipped byte", [](Manifest&, std::string& d) { d[10] ^= 1; },
         "Die heruntergeladene Datei passt nicht zur Beschreibung: Update abgelehnt", 2},
        {"changed version", [](Manifest& m, std::string&) { m.version = "0.3.21"; },
         "Die Signatur stimmt nicht: Update abgelehnt", 4},
        {"missing padding", [](Manifest& m, std::string&) { m.signatur.resize(m.signatur.size() - 2); },
         "Signatur nicht lesbar", 4},
        {"unsigned", [](Manifest& m, std::string&) { m.signatur.clear(); }, "Signatur hat die falsche Länge", 4},
        {"200 MiB + 1 byte", [](Manifest&, std::string& d) { d.assign(update::GROESSTE_DATEI + 1, 'x'); },
         "Die Datei ist größer als erlaubt", 2},
        {"file missing", [](Manifest& m, std::string&) { m.datei = "fehlt"; }, "Download fehlgeschlagen: HTTP 404", 2},
    };
    for (const Fall& f : faelle) {
        Manifest m = k.signiere(datei);
        std::string d = datei;
        f.aendere(m, d);
        // Both entries must be in place before the program starts, since it asks for them from its
        // own process.
        server.lege("/api/app/neueste", manifest_json(m));
        server.lege("/api/app/datei/MorvaQuellwerk", d);
        Lauf l = starte_probe(app, {"installiere", server.s.adresse(), k.oeffentlich()});
        EXPECT_EQ(l.code, f.code) << f.name;
        EXPECT_EQ(l.fehler, f.text) << f.name;
        // A refusal must leave nothing behind: the program is byte for byte the old one, with
        // neither ".neu" nor ".alt" beside it. The next case depends on this, as it starts the
        // same file.
        EXPECT_EQ(lies(app), alt) << f.name;
        EXPECT_FALSE(fs::exists(update::neue_datei(app))) << f.name;
        EXPECT_FALSE(fs::exists(update::alte_datei(app))) << f.name;
    }
    // Not newer: the check offers nothing, and the install refuses before any download.
    server.lege("/api/app/neueste", manifest_json(k.signiere(datei, "0.3.19")));
    EXPECT_EQ(starte_probe(app, {"installiere", server.s.adresse(), k.oeffentlich()}).code, 3);
    // The install compares versions itself and does not rely on an earlier check. An unchanged
    // number of requests shows that the server was not asked again.
    size_t vorher = server.fragen().size();
    EXPECT_EQ(update::installiere(k.signiere(datei, "0.3.19"), k.einstellungen(), app),
              "Das ist nicht neuer als die laufende Version");
    EXPECT_EQ(server.fragen().size(), vorher);
    EXPECT_EQ(lies(app), alt);
}

// A file announced larger than allowed is refused at its headers, before any of the body is read
// (the server here sends none); the largest allowed size is taken.
TEST(Update, ZuGrossAngekuendigteDateiWirdVorDemInhaltAbgelehnt) {
    Schluessel k;
    TempOrdner t;
    fs::path app = t.pfad / "MorvaQuellwerk";
    schreibe(app, "altes Programm");
    // The two sides of the limit. One byte over is refused from the header; the exact limit passes
    // that test and then fails because the connection closes without a body. The different texts
    // show which stage ended the download.
    const std::pair<uint64_t, std::string> faelle[] = {
        {update::GROESSTE_DATEI + 1, "Die Datei ist größer als erlaubt"},
        {update::GROESSTE_DATEI, "Download abgebrochen: "},
    };
    for (const auto& [laenge, text] : faelle) {
        // The length is captured by value, as the handler runs on the server's side and should not
        // depend on the loop variable.
        RohServer s([laenge](const RohServer::Anfrage&, int sock) {
            RohServer::sende(sock, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(laenge) +
                                       "\r\nConnection: close\r\n\r\n");
        });
        // The manifest states the small true size, so the refusal has to come from the announced
        // length. The address can be set after signing because it is not part of the signed
        // message.
        Manifest m = k.signiere("neues Programm");
        m.datei = s.adresse() + "/MorvaQuellwerk";
        std::string fehler = update::installiere(m, k.einstellungen(), app).value_or("installiert");
        EXPECT_TRUE(fehler.starts_with(text)) << laenge << ": " << fehler;
        EXPECT_EQ(lies(app), "altes Programm");
    }
}

TEST(Update, EinsetzenRaeumtAufUndMachtRueckgaengig) {
    TempOrdner t;
    fs::path app = t.pfad / "MorvaQuellwerk";
    fs::copy_file(PROBE, app);
    const std::string alt = lies(app);
    // A leftover under this name stands where the running program is moved to, so it has to be
    // cleared first.
    schreibe(update::alte_datei(app), "Rest eines früheren Updates");
    fs::path neu = t.pfad / "neu.bin";
    schreibe(neu, alt + "x");
    // Runs inside the copied program, so the file being replaced is the one in use, as in a real
    // update.
    Lauf l = starte_probe(app, {"setze_ein", neu.string()});
    ASSERT_EQ(l.code, 0) << l.fehler;
    ASSERT_TRUE(warte_auf([&] { return fs::exists(t.pfad / "gestartet.txt"); }));
    EXPECT_EQ(lies(app), alt + "x");
    EXPECT_FALSE(fs::exists(update::alte_datei(app))) << "the old leftover went first, the new start took .alt";

    // The last rename fails (a folder stands where ".neu" must go): the old file is back.
    fs::path zweite = t.pfad / "zwei" / "MorvaQuellwerk";
    fs::create_directories(zweite.parent_path());
    // Plain text is enough here: the step fails before anything would be started, so the call can
    // also run in the test process.
    schreibe(zweite, "altes Programm");
    fs::create_directories(update::neue_datei(zweite));
    auto f = update::setze_ein("neues Programm", zweite);
    // The error text is dereferenced next, so the test stops here if the call reported success.
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->starts_with("Konnte die neue Version nicht speichern: ")) << *f;
    EXPECT_EQ(lies(zweite), "altes Programm");
}
