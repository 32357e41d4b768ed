// The inbox rules: attachment names and request paths, the filter and its counts, the chips
// and the "eingang.neu" body the composer sends.
#include <gtest/gtest.h>

#include "datenbestand.h"
#include "direktleser.h"
#include "modell.h"
#include "seiten/eingang.h"

using namespace seiten::eingang;
using nlohmann::json;

// Tables of inputs with written-out results check the inbox helpers, and one longer test sends
// JSON through the reader into a Datenbestand. That longer test compares the stored derivation
// with fresh calls of zaehle and gefiltert, which FilterUndZaehlung pins to literal numbers, so it
// is only as good as that test. Each test builds its own records and shares no state with the
// others.
TEST(EingangAnhang, AnzeigeName) {
    // The removable prefix is "datei-", six hexadecimal digits of either case and "-", 6 + 6 + 1 =
    // 13 bytes, looked for after the last "/". It goes only when something follows it:
    // "datei-ABCDEF-x" leaves "x".
    struct Fall {
        const char* pfad;
        const char* name;
    } faelle[] = {
        {"anhaenge/datei-0a1b2c-Foto.png", "Foto.png"},
        {"datei-ABCDEF-x", "x"},
        {"anhaenge/datei-0a1b2c-", "datei-0a1b2c-"},           // exactly 13 bytes: kept
        {"anhaenge/datei-0a1b2x-Foto.png", "datei-0a1b2x-Foto.png"},  // not hexadecimal
        {"anhaenge/datei-0a1b2c_Foto.png", "datei-0a1b2c_Foto.png"},  // no "-" at place 13
        {"anhaenge/", ""},
        {"ohne-schraegstrich.txt", "ohne-schraegstrich.txt"},
        {"a/b/datei-123456-Bericht 2024.pdf", "Bericht 2024.pdf"},
    };
    for (const auto& f : faelle) EXPECT_EQ(anhang_name(f.pfad), f.name) << f.pfad;
}

TEST(EingangAnhang, PfadJeTeilKodiert) {
    // Slashes stay as separators and one is put in front, so "" gives "/" and the empty part of
    // "a//b" survives. Within a part "?" and "#" must be escaped, or they would begin a query or a
    // fragment. "Ü" is two bytes in UTF-8, hence the two escapes %C3%9C.
    struct Fall {
        const char* pfad;
        const char* anfrage;
    } faelle[] = {
        {"anhaenge/datei-0a1b2c-Foto 1.png", "/anhaenge/datei-0a1b2c-Foto%201.png"},
        {"anhaenge/Übung.txt", "/anhaenge/%C3%9Cbung.txt"},
        {"a//b", "/a//b"},
        {"a/b?c#d", "/a/b%3Fc%23d"},
        {"", "/"},
    };
    for (const auto& f : faelle) EXPECT_EQ(kodiere_pfad(f.pfad), f.anfrage) << f.pfad;
}

TEST(EingangListe, FilterUndZaehlung) {
    auto eintrag = [](std::string status) {
        EingangEintrag e;
        e.status = std::move(status);
        return e;
    };
    // "seltsam" stands for an unknown status: it is neither open nor done and shows up only under
    // Alle, so 2 open and 2 done stand against 5 in all.
    std::vector<EingangEintrag> v{eintrag("neu"), eintrag("gelesen"), eintrag("erledigt"), eintrag("verschoben"), eintrag("seltsam")};
    struct Fall {
        EingangFilter filter;
        // One flag per record of v, in the same order; the loop below indexes it by v's size.
        std::vector<bool> erwartet;
    } faelle[] = {
        {EingangFilter::Offen, {true, true, false, false, false}},
        {EingangFilter::Erledigt, {false, false, true, true, false}},
        {EingangFilter::Alle, {true, true, true, true, true}},
    };
    for (const auto& f : faelle)
        for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(passt_zum_filter(f.filter, v[i]), f.erwartet[i]) << v[i].status;
    auto z = zaehle(v);
    EXPECT_EQ(z.offen, 2u);
    EXPECT_EQ(z.erledigt, 2u);
    EXPECT_EQ(z.alle, 5u);
    // The "neu" record is counted here and in offen as well.
    EXPECT_EQ(z.neu, 1u);
    auto leer = zaehle({});
    EXPECT_EQ(leer.offen + leer.erledigt + leer.alle + leer.neu, 0u);
    // The list of each filter: the last stored first.
    EXPECT_EQ(gefiltert(v, EingangFilter::Offen), (std::vector<uint32_t>{1, 0}));
    // The results are places in v, not records: "verschoben" at 3 comes before "erledigt" at 2.
    EXPECT_EQ(gefiltert(v, EingangFilter::Erledigt), (std::vector<uint32_t>{3, 2}));
    EXPECT_EQ(gefiltert(v, EingangFilter::Alle), (std::vector<uint32_t>{4, 3, 2, 1, 0}));
}

// The counts and lists the pages draw come with the section from the reader, and move with it
// wherever it is swapped; records that came another way are derived in the frame, the same.
TEST(EingangListe, AbleitungKommtMitDemAbschnitt) {
    json eintraege = json::array();
    // Of the 30 records 20 are "neu", 5 "gelesen" (0, 6, 12, 18, 24) and 5 "erledigt" (3, 9, 15,
    // 21, 27), so 25 are open.
    for (int i = 0; i < 30; ++i)
        eintraege.push_back({{"id", "e" + std::to_string(i)}, {"text", "t"}, {"status", i % 3 ? "neu" : i % 2 ? "erledigt" : "gelesen"}});
    json antwort{{"daten", {{"eintraege", eintraege}}}};
    auto pruefe = [](const Datenbestand& d, const char* wie) {
        SCOPED_TRACE(wie);
        const Ableitung& a = abgeleitet(d);
        const Zaehlung z = zaehle(d.eingang);
        EXPECT_EQ(a.zahl.offen, z.offen);
        EXPECT_EQ(a.zahl.erledigt, z.erledigt);
        EXPECT_EQ(a.zahl.neu, z.neu);
        EXPECT_EQ(a.zahl.alle, d.eingang.size());
        for (EingangFilter f : {EingangFilter::Offen, EingangFilter::Erledigt, EingangFilter::Alle}) {
            // The filter's numeric value is the index into both plaetze and schluessel, and key i
            // belongs to place i.
            const auto& plaetze = a.plaetze[size_t(f)];
            EXPECT_EQ(plaetze, gefiltert(d.eingang, f));
            // Asserted, because the loop below would read past the end of a shorter key list.
            ASSERT_EQ(a.schluessel[size_t(f)].size(), plaetze.size());
            for (size_t i = 0; i < plaetze.size(); ++i)
                EXPECT_EQ(a.schluessel[size_t(f)][i], seiten::zeilen::schluessel({d.eingang[plaetze[i]].id}));
        }
    };
    Datenbestand d;
    auto gelesen = direktleser::lies_abschnitt("eingang", antwort.dump());
    ASSERT_TRUE(std::holds_alternative<Neuladung>(gelesen));
    Neuladung neu = std::move(std::get<Neuladung>(gelesen));
    ASSERT_TRUE(neu.teil.eingang_ableitung);
    d.tausche_ein(neu);
    // Addresses are compared, since a derivation made anew would have equal contents and pass a
    // comparison by value.
    EXPECT_EQ(&abgeleitet(d), d.eingang_ableitung.get()) << "the reader's, not one made in the frame";
    pruefe(d, "vom Leser");
    EXPECT_FALSE(neu.teil.eingang_ableitung) << "the old section's went with it";

    // A whole load too, read side by side.
    json alles{{"eingang", antwort}, {"projekte", {{"daten", {{"projekte", json::array()}}}}}};
    auto voll = direktleser::lies_alles(alles.dump());
    ASSERT_TRUE(std::holds_alternative<Neuladung>(voll));
    d.tausche_ein(std::get<Neuladung>(voll));
    EXPECT_EQ(&abgeleitet(d), d.eingang_ableitung.get());
    pruefe(d, "volle Ladung");

    // Read another way (without it): made here, and again for the next version.
    eintraege.erase(eintraege.begin());
    // Without record 0, a "gelesen", 29 remain and 24 are open, so counts kept from the load
    // before would fail in pruefe.
    d.setze_abschnitt("eingang", {{"daten", {{"eintraege", eintraege}}}});
    EXPECT_FALSE(d.eingang_ableitung);
    pruefe(d, "ohne Ableitung");
    d.setze_abschnitt("eingang", {{"daten", {{"eintraege", json::array()}}}});
    pruefe(d, "leer");
    EXPECT_TRUE(abgeleitet(d).plaetze[2].empty());
}

TEST(EingangListe, Marken) {
    stil::Farben f;
    f.signal = stil::rgb(0x111111);
    f.gut = stil::rgb(0x222222);
    EXPECT_EQ(status_marke("neu", f, false).text, "Neu");
    // An unknown status is labelled like "neu", although the filter does not count it as open.
    EXPECT_EQ(status_marke("seltsam", f, false).text, "Neu");
    EXPECT_EQ(status_marke("seltsam", f, false).farbe, f.signal);
    EXPECT_EQ(status_marke("verschoben", f, false).text, "In Projekt verschoben");
    EXPECT_EQ(status_marke("gelesen", f, true).farbe, stil::rgb(0xA65A33));
    EXPECT_EQ(status_marke("gelesen", f, false).farbe, stil::rgb(0xD2926B));
    EXPECT_EQ(status_marke("erledigt", f, false).farbe, f.gut);
    EXPECT_EQ(art_name("bug"), "Bug");
    // Unknown kinds and priorities are shown unchanged, with no fallback label as for the status.
    EXPECT_EQ(art_name("wunsch"), "wunsch");
    EXPECT_EQ(wichtigkeit_name("hoch"), "Hoch");
    EXPECT_EQ(wichtigkeit_name("sofort"), "sofort");
}

TEST(EingangEntwurf, EintragDaten) {
    EingangEntwurf e;
    e.text = "  \n ";
    // Blank text without an attachment gives no entry. One attachment is enough for an entry,
    // whose text is then sent as "".
    EXPECT_FALSE(eintrag_daten(e, {}));
    EXPECT_EQ(*eintrag_daten(e, {"anhaenge/a.png"}),
              (json{{"text", ""}, {"art", "aufgabe"}, {"wichtigkeit", "mittel"}, {"projekt", nullptr}, {"anhaenge", {"anhaenge/a.png"}}}));
    e.text = "  Zeile 1\nZeile 2  ";
    e.art = "bug";
    e.projekt = "p3";
    auto d = *eintrag_daten(e, {});
    // Only the ends are trimmed; the line break inside stays.
    EXPECT_EQ(d["text"], "Zeile 1\nZeile 2");
    EXPECT_EQ(d["projekt"], "p3");
    EXPECT_EQ(d["anhaenge"], json::array());
}

TEST(EingangEntwurf, ProjektAuswahlOhneArchivGeordnet) {
    std::vector<Projekt> v(4);
    v[0].name = "beta";
    v[1].name = "Alpha";
    v[2].name = "alpha2";
    v[3].name = "alt";
    // By name "alt" would stand between "alpha2" and "beta", so only this flag keeps it out of the
    // list.
    v[3].archiviert = true;
    std::vector<std::string> namen;
    for (auto* p : projekt_optionen(v)) namen.push_back(p->name);
    EXPECT_EQ(namen, (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
}

TEST(EingangEntwurf, UploadNameIstGueltigesUtf8) {
    EXPECT_EQ(upload_name("/tmp/x/Foto 1.png"), "Foto 1.png");
    EXPECT_EQ(upload_name("/tmp/x/Übung.txt"), "Übung.txt");
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the escape. The invalid byte becomes U+FFFD, EF BF BD in UTF-8.
    EXPECT_EQ(upload_name(std::string("/tmp/a\xff" "b.txt")), "a\xEF\xBF\xBD" "b.txt");
    // Each of the two bytes is replaced by itself; decoded as a slash, they would cut the name to
    // ".txt".
    EXPECT_EQ(upload_name(std::string("/tmp/\xC0\xAF.txt")), "\xEF\xBF\xBD\xEF\xBF\xBD.txt");  // overlong "/"
    EXPECT_EQ(upload_name("/tmp/ordner/"), "");
}
