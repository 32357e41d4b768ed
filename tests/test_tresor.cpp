// The vault state as the client reads it, and the unlock form's submission rule.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sprache.h"
#include "tresor.h"
#include "schale/tresor_tor.h"

using nlohmann::json;

namespace {
// Plain copies of the status fields, so one comparison covers all five. TresorStatus holds
// zwei_faktor as an atomic, which a defaulted operator== could not compare field by field. The
// default for zwei_faktor lets a case with four values stand for "2FA required".
struct Stand {
    bool verfuegbar, entsperrt, dauerhaft;
    uint32_t leerlauf_min;
    bool zwei_faktor = true;
    bool operator==(const Stand&) const = default;
};
// GoogleTest prints a failed comparison through this operator; without it the message would show
// raw bytes.
std::ostream& operator<<(std::ostream& o, const Stand& s) {
    return o << "{verfuegbar " << s.verfuegbar << ", entsperrt " << s.entsperrt << ", dauerhaft " << s.dauerhaft
             << ", leerlauf " << s.leerlauf_min << ", 2FA " << s.zwei_faktor << "}";
}
// The order must follow the declaration of Stand: the first three are all bool, so a swap would
// still compile.
Stand lies(const TresorStatus& t) { return {t.verfuegbar, t.entsperrt, t.dauerhaft, t.leerlauf_min, t.zwei_faktor}; }
}

TEST(Tresor, FrischerStatusIstVorhandenUndGesperrt) {
    TresorStatus t;
    EXPECT_EQ(lies(t), (Stand{true, false, false, 15}));
    EXPECT_FALSE(tresor::zeigt_inhalt(t));
}

// A missing or mistyped value is handled per field: verfuegbar and zweiFaktor fall back to true
// and only a literal false clears them, entsperrt and dauerhaft fall back to false, and the idle
// time keeps its old value. leerlaufMin takes whole numbers from 0 up, so 30.5, -1 and "30" leave
// 20 standing while 0 is accepted.
TEST(Tresor, StatusAntwort) {
    struct Fall {
        const char* name;
        json antwort;
        Stand erwartet;
    };
    // Starts from an unlocked, permanent state with 20 idle minutes and no 2FA, so every reset shows.
    const Fall faelle[] = {
        {"leeres Objekt", json::object(), {true, false, false, 20}},
        {"Liste", json::array({1}), {true, false, false, 20}},
        {"null", nullptr, {true, false, false, 20}},
        {"kein Tresor", {{"verfuegbar", false}}, {false, false, false, 20}},
        {"kein Wahrheitswert zählt als vorhanden", {{"verfuegbar", "ja"}, {"entsperrt", true}}, {true, true, false, 20}},
        {"alles gesetzt", {{"verfuegbar", true}, {"entsperrt", true}, {"dauerhaft", true}, {"leerlaufMin", 45}},
         {true, true, true, 45}},
        {"Leerlauf als Bruch", {{"leerlaufMin", 30.5}}, {true, false, false, 20}},
        {"Leerlauf negativ", {{"leerlaufMin", -1}}, {true, false, false, 20}},
        {"Leerlauf als Text", {{"leerlaufMin", "30"}}, {true, false, false, 20}},
        {"Leerlauf null", {{"leerlaufMin", 0}}, {true, false, false, 0}},
        // Only a server that says so unlocks without a code.
        {"ohne 2FA eingerichtet", {{"verfuegbar", true}, {"zweiFaktor", false}}, {true, false, false, 20, false}},
        {"2FA kein Wahrheitswert", {{"zweiFaktor", "nein"}}, {true, false, false, 20, true}},
    };
    for (auto& f : faelle) {
        TresorStatus t;
        t.entsperrt = true;
        t.dauerhaft = true;
        t.leerlauf_min = 20;
        t.zwei_faktor = false;
        tresor::uebernimm_status(t, f.antwort);
        EXPECT_EQ(lies(t), f.erwartet) << f.name;
    }
}

// Content is hidden in one of the four combinations: a vault exists and is locked. Without a
// vault, entsperrt makes no difference.
TEST(Tresor, TorZeigtInhaltNurOffenOderOhneTresor) {
    struct Fall {
        bool verfuegbar, entsperrt, zeigt;
    };
    for (auto f : {Fall{true, false, false}, Fall{true, true, true}, Fall{false, false, true}, Fall{false, true, true}}) {
        TresorStatus t;
        t.verfuegbar = f.verfuegbar;
        t.entsperrt = f.entsperrt;
        EXPECT_EQ(tresor::zeigt_inhalt(t), f.zeigt) << f.verfuegbar << f.entsperrt;
    }
}

TEST(Tresor, EntsperrFormularWirdNurVollstaendigGesendet) {
    struct Fall {
        const char* name;
        EntsperrFormular vorher;
        std::optional<json> body;
        bool code_noetig = true;  // false where the server unlocks without 2FA
    };
    // The code is trimmed before it is tested for emptiness, the password is neither trimmed nor
    // altered. Without 2FA an empty code passes, but the key "code" is still sent, as an empty
    // string.
    const Fall faelle[] = {
        {"Code mit Leerraum wird beschnitten", {"geheim", "  123456 \t"},
         json{{"passwort", "geheim"}, {"code", "123456"}, {"dauerhaft", true}}},
        {"Passwort bleibt wie getippt", {" mit Leerzeichen ", "1"},
         json{{"passwort", " mit Leerzeichen "}, {"code", "1"}, {"dauerhaft", true}}},
        {"Code nur Leerraum", {"geheim", "   "}, std::nullopt},
        {"Passwort leer", {"", "123456"}, std::nullopt},
        {"beides leer", {"", ""}, std::nullopt},
        {"ohne 2FA kein Code", {"geheim", ""}, json{{"passwort", "geheim"}, {"code", ""}, {"dauerhaft", true}}, false},
        {"ohne 2FA Code nur Leerraum", {"geheim", "  "}, json{{"passwort", "geheim"}, {"code", ""}, {"dauerhaft", true}}, false},
        {"ohne 2FA geht ein Code mit", {"geheim", " 12 "}, json{{"passwort", "geheim"}, {"code", "12"}, {"dauerhaft", true}}, false},
        {"ohne 2FA Passwort leer", {"", ""}, std::nullopt, false},
    };
    for (auto& f : faelle) {
        // A working copy, because the call empties the form it is given and f.vorher is needed for
        // the comparison below.
        EntsperrFormular formular = f.vorher;
        auto body = tresor::nimm_entsperr_anfrage(formular, f.code_noetig);
        EXPECT_EQ(body, f.body) << f.name;
        // An accepted request wipes both secrets from the form; a refused one leaves them exactly
        // as typed, untrimmed, so the user can complete the entry.
        if (body) {
            EXPECT_EQ(formular.passwort, "") << f.name;
            EXPECT_EQ(formular.code, "") << f.name;
        } else {
            EXPECT_EQ(formular.passwort, f.vorher.passwort) << f.name;
            EXPECT_EQ(formular.code, f.vorher.code) << f.name;
        }
    }
}

TEST(Tresor, FehlgeschlagenesSperrenSagtEs) {
    sprache::setze(Sprache::De);
    // Nothing listens on port 9 of the loopback: the lock cannot reach the server.
    ApiKlient api = ApiKlient::neu("http://127.0.0.1:9", "t");
    TresorStatus t;
    t.entsperrt = true;
    t.dauerhaft = true;
    auto toasts = std::make_shared<ToastListe>();
    // The checks follow without waiting, so the request and its toast must be finished when this
    // call returns.
    tresor::sperre_faden(api, t, toasts);
    EXPECT_TRUE(t.entsperrt) << "the footer keeps showing the vault as open";
    // ASSERT, because the next lines index the first toast.
    ASSERT_EQ(toasts->liste.size(), 1u);
    EXPECT_TRUE(toasts->liste[0].fehler);
    EXPECT_NE(toasts->liste[0].text.find("Sperren fehlgeschlagen"), std::string::npos) << toasts->liste[0].text;
}
