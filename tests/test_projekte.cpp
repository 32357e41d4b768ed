// The rules of the project list and detail: filter, search, the four sorts, last activity,
// token sums, the Kanban columns and the request bodies the page builds.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "datenbestand.h"
#include "format.h"
#include "modell.h"
#include "seiten/eingang.h"
#include "seiten/projekte.h"
#include "seiten/uebersicht.h"
#include "seiten/zeilen.h"
#include "tokens.h"

using namespace seiten::projekte;
using nlohmann::json;

namespace {

// The name falls back to p.id rather than to the parameter id, which was moved from the line
// before. Tests that pass only an id can therefore also search and sort by it as the name.
Projekt projekt(std::string id, std::string name = {}) {
    Projekt p;
    p.id = std::move(id);
    p.name = name.empty() ? p.id : std::move(name);
    return p;
}

// Comparing ids instead of pointers lets a failed expectation print which projects came out and in
// what order.
std::vector<std::string> ids(const std::vector<const Projekt*>& liste) {
    std::vector<std::string> aus;
    for (auto* p : liste) aus.push_back(p->id);
    return aus;
}

// The same for lists that name projects by their place in the vector; at() throws if a place lies
// outside it.
std::vector<std::string> ids(const std::vector<Projekt>& projekte, const std::vector<uint32_t>& plaetze) {
    std::vector<std::string> aus;
    for (uint32_t i : plaetze) aus.push_back(projekte.at(i).id);
    return aus;
}

// The pointers refer to the elements of v, so v must outlive the list and must not grow
// afterwards. The tests finish filling their vector before they call this.
std::vector<const Projekt*> zeiger(const std::vector<Projekt>& v) {
    std::vector<const Projekt*> aus;
    for (const auto& p : v) aus.push_back(&p);
    return aus;
}

// An entry with std::nullopt as project belongs to no project. Several tests give such an entry
// the newest time to show that it moves nothing.
VerlaufEintrag verlauf(std::optional<std::string> projekt, std::string zeit) {
    VerlaufEintrag v;
    v.projekt = std::move(projekt);
    v.zeit = std::move(zeit);
    return v;
}

}

// All cases filter the same single project, so the expectation is simply whether it stays. The two
// cases with a leading space show that the search text is not trimmed and that the fields are
// joined with a space: the description starts with "Größere" and is still found with a space in
// front, while the name at the very start is not.
TEST(ProjektFilter, SucheUndFilterFaelle) {
    Projekt p = projekt("p1", "Werkbank");
    p.beschreibung = "Größere Überarbeitung der Löt-Station";
    p.naechster = "Teile bestellen";
    p.tags = {"web", "hardware"};
    p.status = "läuft";
    p.prioritaet = "hoch";

    struct Fall {
        const char* name;
        std::string suche, status, prio, tag;
        bool erwartet;
    } faelle[] = {
        {"leer passt", "", "", "", "", true},
        {"Großschreibung mit Umlaut findet kleine", "ÜBERARBEITUNG", "", "", "", true},
        {"Suche über Tags", "web", "", "", "", true},
        {"Tag-Filter ganzes Wort", "", "", "", "web", true},
        {"Tag-Filter kein Teilwort", "", "", "", "we", false},
        {"führendes Leerzeichen nur nach einem Leerzeichen", " größere", "", "", "", true},
        {"führendes Leerzeichen nicht am Textanfang", " werkbank", "", "", "", false},
        {"Status exakt", "", "läuft", "", "", true},
        {"Status anders", "", "idee", "", "", false},
        {"Priorität anders", "", "", "mittel", "", false},
        {"alles zusammen", "teile", "läuft", "hoch", "hardware", true},
    };
    for (const auto& f : faelle) {
        ProjekteZustand z;
        z.suche = f.suche;
        z.f_status = f.status;
        z.f_prio = f.prio;
        z.f_tag = f.tag;
        // The vector made from {p} lives only until the end of this statement. Just the size of
        // the result is read, so no pointer into it is used later.
        EXPECT_EQ(gefiltert({p}, z).size() == 1, f.erwartet) << f.name;
    }
}

// The archive flag is separate from the search: "b" matches the text but stays hidden until
// archivierte is set. With the search cleared, both come back in the order they were given.
TEST(ProjektFilter, ArchivierteNurMitHaken) {
    std::vector<Projekt> v{projekt("a"), projekt("b")};
    v[1].archiviert = true;
    ProjekteZustand z;
    z.suche = "b";
    EXPECT_TRUE(gefiltert(v, z).empty());
    z.archivierte = true;
    EXPECT_EQ(ids(gefiltert(v, z)), std::vector<std::string>{"b"});
    z.suche.clear();
    EXPECT_EQ(ids(gefiltert(v, z)), (std::vector<std::string>{"a", "b"}));
}

// The first two cases give "Alpha" and "alpha" in opposite orders. Lower-cased they are equal, so
// the sort has to be stable and keep whichever came first. In the third, ä starts with byte C3,
// which is greater than the 7A of z.
TEST(ProjektSortierung, NachName) {
    struct Fall {
        std::vector<std::string> namen;
        std::vector<std::string> erwartet;
    } faelle[] = {
        {{"beta", "Alpha", "alpha"}, {"Alpha", "alpha", "beta"}},
        {{"beta", "alpha", "Alpha"}, {"alpha", "Alpha", "beta"}},
        // Byte order of the lower-cased UTF-8: Ä after Z; a proper prefix first.
        {{"Äpfel", "Zebra", "ab", "a"}, {"a", "ab", "Zebra", "Äpfel"}},
    };
    for (const auto& f : faelle) {
        std::vector<Projekt> v;
        // Only the id is given, so the name equals it and the expected names can be compared with
        // ids().
        for (const auto& n : f.namen) v.push_back(projekt(n));
        auto liste = zeiger(v);
        sortiere(liste, Sortierung::Name, {});
        EXPECT_EQ(ids(liste), f.erwartet);
    }
}

// An empty priority and one that is not among the choices must not come ahead of "niedrig".
// Between themselves, "leer" and "x" keep the order they were given in.
TEST(ProjektSortierung, NachPrioritaetStabil) {
    std::vector<Projekt> v{projekt("n"), projekt("leer"), projekt("m"), projekt("h"), projekt("x")};
    v[0].prioritaet = "niedrig";
    v[2].prioritaet = "mittel";
    v[3].prioritaet = "hoch";
    v[4].prioritaet = "dringend";
    auto liste = zeiger(v);
    sortiere(liste, Sortierung::Prioritaet, {});
    EXPECT_EQ(ids(liste), (std::vector<std::string>{"h", "m", "n", "leer", "x"}));
}

// Ordinary < gives NaN no place and breaks the strict weak ordering that the standard sorts
// require, hence a total order. It also separates the zeros: treated as equal, e (-0.0) would stay
// ahead of f (+0.0), but f is expected first. The two projects at 50, a and d, keep their given
// order.
TEST(ProjektSortierung, NachFortschrittTotalOrdnung) {
    std::vector<Projekt> v{projekt("a"), projekt("b"), projekt("c"), projekt("d"), projekt("e"), projekt("f")};
    v[0].fortschritt = 50;
    v[1].fortschritt = std::numeric_limits<double>::quiet_NaN();
    v[2].fortschritt = 80;
    v[3].fortschritt = 50;
    v[4].fortschritt = -0.0;
    v[5].fortschritt = 0.0;
    auto liste = zeiger(v);
    sortiere(liste, Sortierung::Fortschritt, {});
    // Positive NaN is the largest value of the total order; +0 before -0 when larger comes first.
    EXPECT_EQ(ids(liste), (std::vector<std::string>{"b", "c", "a", "d", "f", "e"}));
}

// The project's own stamp and its log entries both count. "mai" was itself last changed on 1 May,
// before "juni" on 20 May, but its log entry of 1 June puts it in front. The entry of 2030 has no
// project and has no effect, and "ohne" with no stamp at all goes last.
TEST(ProjektSortierung, NachLetzterAktivitaet) {
    std::vector<Projekt> v{projekt("mai"), projekt("ohne"), projekt("juni")};
    v[0].aktualisiert = "2024-05-01T10:00:00Z";
    v[2].aktualisiert = "2024-05-20T10:00:00Z";
    std::vector<VerlaufEintrag> log{verlauf("mai", "2024-06-01T10:00:00Z"), verlauf(std::nullopt, "2030-01-01T00:00:00Z")};
    auto akt = letzte_aktivitaet(v, log);
    auto liste = zeiger(v);
    sortiere(liste, Sortierung::LetzteAktivitaet, akt);
    EXPECT_EQ(ids(liste), (std::vector<std::string>{"mai", "juni", "ohne"}));
    // A project the map does not know at all comes after one with an empty text.
    Aktivitaet teilweise{{"juni", "2024-05-20T10:00:00Z"}, {"ohne", ""}};
    liste = zeiger(v);
    sortiere(liste, Sortierung::LetzteAktivitaet, teilweise);
    EXPECT_EQ(ids(liste), (std::vector<std::string>{"juni", "ohne", "mai"}));
}

// Compared as text, these stamps would give exactly the reverse order: 12:00 for berlin, 11:00 for
// utc, 09:30 for sao-paulo. As instants they are 10:00, 11:00 and 12:30 UTC.
TEST(ProjektSortierung, ZeitenMitVersatzAlsZeitpunkte) {
    std::vector<Projekt> v{projekt("berlin"), projekt("utc"), projekt("sao-paulo")};
    v[0].aktualisiert = "2024-05-01T12:00:00+02:00";  // 10:00 UTC
    v[1].aktualisiert = "2024-05-01T11:00:00Z";
    v[2].aktualisiert = "2024-05-01T12:00:00Z";
    // 12:30 UTC: later than the project's own stamp, though it reads smaller as text.
    std::vector<VerlaufEintrag> log{verlauf("sao-paulo", "2024-05-01T09:30:00-03:00")};
    auto akt = letzte_aktivitaet(v, log);
    // The winning stamp is kept as it was written, with its offset, and not converted to UTC.
    EXPECT_EQ(akt.at("sao-paulo"), "2024-05-01T09:30:00-03:00");
    auto liste = zeiger(v);
    sortiere(liste, Sortierung::LetzteAktivitaet, akt);
    EXPECT_EQ(ids(liste), (std::vector<std::string>{"sao-paulo", "utc", "berlin"}));
    // A stamp that does not parse sorts below every one that does.
    v[1].aktualisiert = "gestern";
    // Without the log, sao-paulo falls back to its own 12:00 UTC and still leads. "gestern" would
    // come first in a plain text comparison, since a letter is greater than a digit.
    akt = letzte_aktivitaet(v, {});
    liste = zeiger(v);
    sortiere(liste, Sortierung::LetzteAktivitaet, akt);
    EXPECT_EQ(ids(liste), (std::vector<std::string>{"sao-paulo", "berlin", "utc"}));
}

// The activity order equals a plain stable sort by the stamps' order, newest first, for stamps
// of one instant written apart, stamps that do not parse, empty ones, ids given twice and
// projects the map does not know.
TEST(ProjektSortierung, NachAktivitaetWieDieZeitordnung) {
    // Six of the ten entries name the same instant, 10:00 UTC on 1 May, in five spellings; 23:00
    // on 30 April at -11:00 is one of them. Such ties show whether the sort keeps the given order.
    const char* zeiten[] = {"2024-05-01T10:00:00Z", "2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00.000Z", "kaputt",
                            "", "2024-05-01T10:00:00Z", "aaa", "2024-04-30T23:00:00-11:00", "2024-05-01T10:00:00+00:00", "kaputt"};
    std::vector<Projekt> v;
    // Forty projects share 31 ids, so p0 to p8 occur twice. Since 7 and 10 have no common factor,
    // stepping by 7 uses every stamp, four times each.
    for (size_t i = 0; i < 40; ++i) {
        v.push_back(projekt("p" + std::to_string(i % 31)));
        v.back().aktualisiert = zeiten[(i * 7) % std::size(zeiten)];
    }
    std::vector<VerlaufEintrag> log{verlauf("p3", "2024-05-01T10:00:00+00:00"), verlauf("p4", "kaputt"), verlauf("fremd", "zzz")};
    auto akt = letzte_aktivitaet(v, log);
    // Makes p5, which two of the records carry, a project the map does not know.
    akt.erase("p5");
    auto erwartet = zeiger(v);
    std::stable_sort(erwartet.begin(), erwartet.end(), [&](const Projekt* a, const Projekt* b) {
        auto x = akt.find(a->id), y = akt.find(b->id);
        // A known project goes before an unknown one. Two unknown ones must compare as equal, so
        // the result is false for both orders of the arguments; anything else would break the
        // ordering the sort relies on.
        if (x == akt.end() || y == akt.end()) return x != akt.end() && y == akt.end();
        // The arguments are swapped: a goes first when b's stamp is the earlier one, which gives
        // newest first.
        return format::frueher(y->second, x->second);
    });
    auto liste = zeiger(v);
    sortiere(liste, Sortierung::LetzteAktivitaet, akt);
    // This compares pointers and not ids, so two records with the same id in swapped places would
    // be noticed.
    EXPECT_EQ(liste, erwartet);
    // Derived beside the records, over every project: the same order.
    auto basis = seiten::projekte::vorberechne(v, log);
    // The expected order is built anew, because the precomputed map still contains p5, which was
    // erased from akt above. Each project has an entry there, so at() suffices.
    auto alle = zeiger(v);
    std::stable_sort(alle.begin(), alle.end(), [&](const Projekt* a, const Projekt* b) {
        return format::frueher(basis->aktivitaet.at(b->id), basis->aktivitaet.at(a->id));
    });
    std::vector<const Projekt*> vorberechnet;
    for (uint32_t i : basis->nach_aktivitaet) vorberechnet.push_back(&v[i]);
    EXPECT_EQ(vorberechnet, alle);
}

// Project a has three candidates, its own stamp of March and log entries of January and April, and
// April wins. An id that appears only in the log gets an entry as well, although no project
// carries it.
TEST(LetzteAktivitaet, GroessterTextGewinnt) {
    std::vector<Projekt> v{projekt("a"), projekt("b")};
    v[0].aktualisiert = "2024-03-01T00:00:00Z";
    std::vector<VerlaufEintrag> log{
        verlauf("a", "2024-01-01T00:00:00Z"),
        verlauf("a", "2024-04-01T00:00:00Z"),
        verlauf("geloescht", "2024-02-02T00:00:00Z"),
        verlauf(std::nullopt, "2099-01-01T00:00:00Z"),
    };
    auto akt = letzte_aktivitaet(v, log);
    EXPECT_EQ(akt.at("a"), "2024-04-01T00:00:00Z");
    EXPECT_EQ(akt.at("b"), "");  // every project has an entry, maybe empty
    EXPECT_EQ(akt.at("geloescht"), "2024-02-02T00:00:00Z");
    // The three are a, b and "geloescht"; the entry without a project adds no key.
    EXPECT_EQ(akt.size(), 3u);
}

// Projects and a change log long enough to be read in pieces: every id's newest stamp, as a
// plain pass over the entries finds it, whichever piece holds it.
TEST(LetzteAktivitaet, LangesProtokollInStuecken) {
    // The 6000 projects use 5000 ids, so p0 to p999 occur twice. Every third stamp is unreadable,
    // and the others fall in January for odd i and in December for even i, before or after the
    // months of the log.
    std::vector<Projekt> v;
    for (int i = 0; i < 6000; ++i) {
        v.push_back(projekt("p" + std::to_string(i % 5000)));  // some ids twice
        // Own stamps before and after the change log's, and one that does not parse.
        v.back().aktualisiert =
            i % 3 ? std::string(i % 2 ? "2024-01-0" : "2024-12-0") + std::to_string(1 + i % 9) + "T00:00:00Z" : "kaputt";
    }
    std::vector<VerlaufEintrag> log;
    // Every eleventh entry has no project, and of the rest every seventh gets an id starting with
    // "fremd". The numbers run up to 5199, so some "p" ids have no project either. For example, j
    // = 1 gives p37 with 2024-02-11T01:00:00Z.
    for (int j = 0; j < 20000; ++j) {
        std::optional<std::string> id;
        if (j % 11) id = (j % 7 ? "p" : "fremd") + std::to_string((j * 37) % 5200);
        log.push_back(verlauf(id, "2024-0" + std::to_string(1 + j % 9) + "-1" + std::to_string(j % 10) + "T0" +
                                      std::to_string(j % 10) + ":00:00" + (j % 5 ? "Z" : "+01:00")));
    }
    std::map<std::string, std::string> erwartet;
    // try_emplace leaves an existing entry alone and reports that through neu. The stamp is then
    // replaced only if it is strictly earlier than the new one, so among equal instants the first
    // one offered stays.
    auto biete = [&](const std::string& id, const std::string& zeit) {
        auto [it, neu] = erwartet.try_emplace(id, zeit);
        if (!neu && format::frueher(it->second, zeit)) it->second = zeit;
    };
    for (const auto& e : log)
        if (e.projekt) biete(*e.projekt, e.zeit);
    for (const auto& p : v) biete(p.id, p.aktualisiert);
    auto akt = letzte_aktivitaet(v, log);
    // The loop below visits only the expected ids; the size check catches any additional ones.
    EXPECT_EQ(akt.size(), erwartet.size());
    for (const auto& [id, zeit] : erwartet) EXPECT_EQ(akt.at(id), zeit) << id;
    auto basis = seiten::projekte::vorberechne(v, log);
    EXPECT_EQ(basis->aktivitaet, akt);
}

// Tags of archived projects count too: "c" comes only from b. The order is by bytes, so the
// capital "Z" stands before "a".
TEST(ProjektTags, AlleTagsGeordnetUndEinmal) {
    std::vector<Projekt> v{projekt("a"), projekt("b")};
    v[0].tags = {"b", "a", "Z"};
    v[1].tags = {"a", "c"};
    v[1].archiviert = true;
    EXPECT_EQ(alle_tags(v), (std::vector<std::string>{"Z", "a", "b", "c"}));
}

// Only commas separate tags. White space is trimmed at both ends but kept inside, so "eins zwei"
// is one tag, and pieces that are empty after trimming are dropped.
TEST(ProjektTags, Teilen) {
    struct Fall {
        std::string text;
        std::vector<std::string> erwartet;
    } faelle[] = {
        {" a , b,,  c ,", {"a", "b", "c"}},
        {"", {}},
        {" , ,\t,", {}},
        {"\u00a0x\u2003, y", {"x", "y"}},  // Unicode spaces count as white space too
        {"eins zwei", {"eins zwei"}},
    };
    for (const auto& f : faelle) EXPECT_EQ(teile_tags(f.text), f.erwartet) << f.text;
}

TEST(TokenSummen, ProProjektAlleKomponenten) {
    auto zeile = [](std::string projekt, double i, double o, double cs, double cl) {
        TokenZeile z;
        z.projekt = std::move(projekt);
        z.input = i;
        z.output = o;
        z.cache_schreiben = cs;
        z.cache_lesen = cl;
        return z;
    };
    // The sum for a covers both of its rows and all four components: 1 + 2 + 3 + 4 from the first
    // and 10 + 0.5 from the second. A project without rows gets no entry instead of a zero, so
    // callers have to allow for a missing key.
    auto summen = token_summen({zeile("a", 1, 2, 3, 4), zeile("b", 100, 0, 0, 0), zeile("a", 10, 0, 0, 0.5)});
    EXPECT_DOUBLE_EQ(summen.at("a"), 20.5);
    EXPECT_DOUBLE_EQ(summen.at("b"), 100);
    EXPECT_FALSE(summen.contains("c"));

    // Only rows of the named project may go in. Had b's row been added to the same group,
    // cache_lesen would be 13 and not 4.
    auto pro_ki = token_summen_pro_ki({zeile("a", 1, 2, 3, 4), zeile("b", 9, 9, 9, 9)}, "a");
    ASSERT_EQ(pro_ki.size(), 1u);
    EXPECT_DOUBLE_EQ(pro_ki[0].cache_lesen, 4);
}

TEST(ProjektAnsichten, KartenspaltenUndKanban) {
    struct Fall {
        float breite;
        unsigned spalten;
    } faelle[] = {{700, 2}, {329, 1}, {990, 3}, {0, 1}, {-5, 1}, {NAN, 1}, {INFINITY, 64}};
    // There is at least one column, also for zero, negative and NaN widths, and at most 64 for an
    // infinite one. These need handling before the conversion, because turning a NaN or infinite
    // float into an integer is undefined behaviour in C++.
    for (const auto& f : faelle) EXPECT_EQ(karten_spalten(f.breite), f.spalten) << f.breite;

    std::vector<Projekt> v{projekt("a"), projekt("b"), projekt("c")};
    v[0].status = "läuft";
    v[1].status = "unbekannt";
    v[2].status = "läuft";
    auto liste = zeiger(v);
    EXPECT_EQ(ids(kanban_spalte(liste, "läuft")), (std::vector<std::string>{"a", "c"}));
    size_t in_spalten = 0;
    for (const auto& w : STATUS_AUSWAHL) in_spalten += kanban_spalte(liste, w.schluessel).size();
    EXPECT_EQ(in_spalten, 2u);  // the unknown status shows in no column
}

// The name is what follows the last slash or backslash. A path ending in a separator therefore
// gives an empty name, and a text without any separator is returned whole.
TEST(ProjektAnsichten, OrdnerName) {
    struct Fall {
        const char* ordner;
        const char* name;
    } faelle[] = {{"C:\\Code\\tool", "tool"}, {"C:\\Code\\tool\\", ""}, {"D:/x/y", "y"}, {"nur", "nur"}};
    for (const auto& f : faelle) EXPECT_EQ(ordner_name(f.ordner), f.name);
}

// A status outside the choices is shown by its key and takes the colour of "idee", so records with
// unknown values still display.
TEST(ProjektStatus, NamenFarbenRang) {
    EXPECT_EQ(status_name("läuft"), "Läuft");
    EXPECT_EQ(status_name("eigenes"), "eigenes");
    EXPECT_EQ(prioritaet_name("niedrig"), "Niedrig");
    // The colours depend on this global at the moment of the call, so it has to be set before each
    // group of colour checks. It is left at false for the tests that follow.
    stil::HELL = false;
    EXPECT_EQ(status_farbe("läuft"), stil::rgb(0x4CC38A));
    EXPECT_EQ(status_farbe("idee"), status_farbe("irgendwas"));
    stil::HELL = true;
    EXPECT_EQ(status_farbe("pausiert"), stil::rgb(0x8F5500));
    stil::HELL = false;
    // Rank 2 puts an empty priority behind "hoch" and "mittel", in line with the sort test above.
    EXPECT_EQ(prioritaet_rang(""), 2);
}

// An unchanged text yields nothing to send; otherwise the body holds the id and just the one
// changed field. Plain text goes out as typed, including the trailing space in "Neu ", and an
// emptied folder is sent as "" and not as null. Tags are split first, so a text of only commas and
// spaces becomes an empty array.
TEST(ProjektDetail, FeldAenderung) {
    EXPECT_FALSE(feld_aenderung("p", "name", "Alt", "Alt"));
    EXPECT_EQ(*feld_aenderung("p", "name", "Alt", "Neu "), (json{{"id", "p"}, {"name", "Neu "}}));
    EXPECT_EQ(*feld_aenderung("p", "ordner", "C:\\x", ""), (json{{"id", "p"}, {"ordner", ""}}));
    EXPECT_EQ(*feld_aenderung("p", "tags", "a, b", " a ,, c ,"), (json{{"id", "p"}, {"tags", {"a", "c"}}}));
    EXPECT_EQ(*feld_aenderung("p", "tags", "a", " , "), (json{{"id", "p"}, {"tags", json::array()}}));
}

// The new value is rounded to a whole number, with 2.5 going to 3, and capped at 100. Whether
// there is a change does not depend on the rounded result: 50.3 and 49.5 both round to 50, but
// only 49.5, a full half step from the old 50, is reported. A new NaN is ignored, while an old NaN
// lets any valid number through.
TEST(ProjektDetail, FortschrittAenderung) {
    struct Fall {
        double alt, neu;
        std::optional<double> erwartet;
    } faelle[] = {
        {50, 50.3, std::nullopt}, {50, 50.6, 51.0}, {50, 75, 75.0},    {50, 49.5, 50.0},
        {10, 2.5, 3.0},           {50, NAN, std::nullopt},             {NAN, 20, 20.0},
        {50, 1e300, 100.0},
    };
    for (const auto& f : faelle) EXPECT_EQ(fortschritt_aenderung(f.alt, f.neu), f.erwartet) << f.alt << " -> " << f.neu;
}

TEST(ProjektAufgaben, NeueAufgabeDaten) {
    // The result is a variant with three outcomes: std::monostate for a blank text, where nothing
    // is to be sent, the JSON body when the input is valid, and a string when the due date is
    // refused.
    auto daten = [](std::string text, std::string faellig, std::string wer) {
        AufgabeEntwurf e;
        e.text = std::move(text);
        e.faellig = std::move(faellig);
        return neue_aufgabe_daten("p7", e, wer);
    };
    EXPECT_TRUE(std::holds_alternative<std::monostate>(daten("  \n ", "", "")));
    // Empty choices go out as null and not as "". Text and date are trimmed.
    EXPECT_EQ(std::get<json>(daten("  Kabel löten ", "", "")),
              (json{{"projekt", "p7"}, {"text", "Kabel löten"}, {"wer_macht", nullptr}, {"faellig", nullptr}}));
    EXPECT_EQ(std::get<json>(daten("x", " 2026-12-24 ", "claude")),
              (json{{"projekt", "p7"}, {"text", "x"}, {"wer_macht", "claude"}, {"faellig", "2026-12-24"}}));
    // "2026-02-30" has the right form but names no real day, so checking the pattern alone would
    // not be enough. "2026-1-5" fails for its missing zeros.
    for (const char* schlecht : {"2026-02-30", "24.12.2026", "2026-1-5", "morgen"})
        EXPECT_TRUE(std::holds_alternative<std::string>(daten("x", schlecht, ""))) << schlecht;
}

// A task is overdue only from the day after its due date, and not once it is done. The empty date
// needs its own rule, because as text it would compare as less than any date and look overdue.
TEST(ProjektAufgaben, Ueberfaellig) {
    Aufgabe a;
    a.faellig = "2026-05-10";
    EXPECT_TRUE(ist_ueberfaellig(a, "2026-05-11"));
    EXPECT_FALSE(ist_ueberfaellig(a, "2026-05-10"));
    a.fertig = true;
    EXPECT_FALSE(ist_ueberfaellig(a, "2026-05-11"));
    a.fertig = false;
    a.faellig = "";
    EXPECT_FALSE(ist_ueberfaellig(a, "2026-05-11"));
}

// The result holds pointers into the log, so it can be used only while log exists unchanged. An id
// without entries gives an empty list.
TEST(ProjektVerlauf, NurEigeneNeuesteZuerst) {
    std::vector<VerlaufEintrag> log{verlauf("a", "1"), verlauf("b", "2"), verlauf(std::nullopt, "3"), verlauf("a", "4")};
    auto liste = verlauf_des_projekts(log, "a");
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0]->zeit, "4");
    EXPECT_EQ(liste[1]->zeit, "1");
    EXPECT_TRUE(verlauf_des_projekts(log, "c").empty());
}

TEST(ProjektDateien, PfadeUndNamen) {
    // An empty subfolder adds no trailing slash to the base folder.
    EXPECT_EQ(dateien_ordner("Claude/3D", ""), "Claude/3D");
    EXPECT_EQ(dateien_ordner("Claude/3D", "Bilder/2024"), "Claude/3D/Bilder/2024");
    EXPECT_EQ(unterordner("", "Bilder"), "Bilder");
    EXPECT_EQ(unterordner("Bilder", "2024"), "Bilder/2024");
    // Empty segments from leading, doubled or trailing slashes are dropped.
    EXPECT_EQ(pfad_segmente("/Bilder//2024/"), (std::vector<std::string>{"Bilder", "2024"}));
    // Dots at the start are fine as long as the name is more than "." or "..", which mean the
    // folder itself and its parent. Both kinds of slash are refused, since a name containing one
    // would reach into another folder.
    for (const char* gut : {"a.txt", ".env", "..x", "Foto 1.png"}) EXPECT_TRUE(ist_sicherer_eintragsname(gut)) << gut;
    for (const char* schlecht : {"", ".", "..", "a/b", "..\\x"}) EXPECT_FALSE(ist_sicherer_eintragsname(schlecht)) << schlecht;
}

TEST(NeuesProjekt, AnfrageKoerper) {
    NeuesProjekt leer;
    // With nothing filled in, the folder and the Obsidian path become null while the text fields
    // stay as empty strings.
    EXPECT_EQ(neues_projekt_body(leer), (json{
        {"felder", {{"name", ""}, {"beschreibung", ""}, {"ordner", nullptr}, {"status", "idee"}, {"prioritaet", "mittel"},
                    {"tags", json::array()}, {"obsidian", nullptr}, {"naechster", ""}}},
        {"obsidianAnlegen", false}, {"gitAnlegen", false}}));

    // Trimming differs by field: name, folder and tags lose their outer spaces, whereas
    // description and next step go out exactly as typed. An Obsidian path of only spaces counts as
    // empty and becomes null.
    NeuesProjekt f;
    f.name = "  Werkbank ";
    f.beschreibung = " Zeile 1\nZeile 2 ";
    f.ordner = "  /home/ich/werkbank  ";
    f.tags = "a , b,, c,";
    f.obsidian = "   ";
    f.naechster = " bestellen ";
    f.status = "läuft";
    f.git_init = true;
    auto b = neues_projekt_body(f);
    EXPECT_EQ(b["felder"]["name"], "Werkbank");
    EXPECT_EQ(b["felder"]["beschreibung"], " Zeile 1\nZeile 2 ");
    EXPECT_EQ(b["felder"]["ordner"], "/home/ich/werkbank");
    EXPECT_EQ(b["felder"]["tags"], (json{"a", "b", "c"}));
    EXPECT_EQ(b["felder"]["obsidian"], nullptr);
    EXPECT_EQ(b["felder"]["naechster"], " bestellen ");
    EXPECT_EQ(b["felder"]["status"], "läuft");
    EXPECT_EQ(b["gitAnlegen"], true);
}

// What the store derives when projects or change log are swapped in equals a fresh computation,
// whichever way the records arrived.
TEST(ProjektAbleitung, GleichDerFrischenRechnung) {
    // Compares everything derived for the current records with the plain functions that work on
    // the records directly. It runs again after each way of changing the store, and wie names that
    // way in a failure message.
    auto pruefe = [](const Datenbestand& d, const char* wie) {
        SCOPED_TRACE(wie);
        const Abgeleitet& a = abgeleitet(d);
        auto frisch = letzte_aktivitaet(d);
        EXPECT_EQ(a.aktivitaet().size(), frisch.size());
        for (const auto& [id, zeit] : frisch) EXPECT_EQ(a.aktivitaet().at(id), zeit) << id;
        EXPECT_EQ(a.tags(), alle_tags(d.projekte));
        std::vector<std::string> drei;
        for (uint32_t i : a.basis->gerade_dran) drei.push_back(d.projekte[i].id);
        EXPECT_EQ(drei, ids(seiten::uebersicht::gerade_dran(d.projekte, frisch, 3)));
        // Where an id occurs twice, as "a" does here, the lookup must return the first record,
        // which is what find_if from the beginning finds.
        for (const auto& p : d.projekte)
            EXPECT_EQ(finde_projekt(d, p.id), &*std::find_if(d.projekte.begin(), d.projekte.end(), [&](const Projekt& q) { return q.id == p.id; }));
        EXPECT_EQ(finde_projekt(d, "fehlt"), nullptr);
        std::vector<std::string> nach_name;
        for (uint32_t i : a.basis->projekte->nach_name) nach_name.push_back(d.projekte[i].id);
        EXPECT_EQ(nach_name, ids(seiten::eingang::projekt_optionen(d.projekte)));
        // What the list, the board, the views and the detail read by place instead of the records.
        const Projektteil& t = *a.basis->projekte;
        ASSERT_EQ(t.merkmale.size(), d.projekte.size());
        for (size_t i = 0; i < d.projekte.size(); ++i) {
            const Projekt& p = d.projekte[i];
            SCOPED_TRACE(p.id);
            EXPECT_EQ(t.merkmale[i].offen, offene_aufgaben(p));
            EXPECT_EQ(t.merkmale[i].archiviert, p.archiviert);
            // Gives the place of a key among the choices, or the number of choices if it is not
            // there. The stored columns and priorities must use that same value for unknown keys
            // such as "anders".
            auto platz_in = [](std::span<const Wahl> wahl, std::string_view schluessel) {
                size_t k = 0;
                while (k < wahl.size() && wahl[k].schluessel != schluessel) ++k;
                return k;
            };
            EXPECT_EQ(t.merkmale[i].spalte, platz_in(STATUS_AUSWAHL, p.status));
            EXPECT_EQ(t.merkmale[i].prio, platz_in(PRIORITAET_AUSWAHL, p.prioritaet));
            // The open tasks of all projects lie in one list, and offene_anfang gives where each
            // project's part starts; the next start is its end, so there is one start more than
            // projects. In the first load the starts are 0, 0, 1, 2, 4, 7, 10: project 3 owns
            // places 2 and 3, which hold its open tasks 1 and 2.
            std::vector<uint32_t> offene(t.offene_aufgaben.begin() + t.offene_anfang[i], t.offene_aufgaben.begin() + t.offene_anfang[i + 1]);
            std::vector<uint32_t> erwartet;
            for (uint32_t j = 0; j < p.aufgaben.size(); ++j)
                if (!p.aufgaben[j].fertig) erwartet.push_back(j);
            EXPECT_EQ(offene, erwartet);
            EXPECT_EQ(t.suchtext[i], suchtext(p));
            if (t.erster[i] != i) continue;  // an id given twice: its first place has the entries
            std::vector<const VerlaufEintrag*> eintraege;
            // The log entries use the same layout of starts and places, with the newest entry
            // first. In the first load, project c has log places 4 and 0, in that order.
            for (uint32_t j = a.basis->verlauf_anfang[i]; j < a.basis->verlauf_anfang[i + 1]; ++j)
                eintraege.push_back(&d.verlauf[a.basis->verlauf_plaetze[j]]);
            EXPECT_EQ(eintraege, verlauf_des_projekts(d.verlauf, p.id));
        }
        ASSERT_EQ(a.basis->verlauf_schluessel.size(), d.verlauf.size());
        for (size_t j = 0; j < d.verlauf.size(); ++j)
            EXPECT_EQ(a.basis->verlauf_schluessel[j], seiten::zeilen::schluessel({d.verlauf[j].id}));
        // The list and its board over every filter and sort, against passt_zum_filter and sortiere.
        std::vector<ProjekteZustand> zustaende(10);
        zustaende[1].archivierte = true;
        zustaende[2].f_tag = "a";
        zustaende[3].suche = "B";
        zustaende[4].sortierung = Sortierung::Name;
        zustaende[5].sortierung = Sortierung::Fortschritt;
        zustaende[6].sortierung = Sortierung::Prioritaet;
        zustaende[6].archivierte = true;
        zustaende[7].f_status = "läuft";
        zustaende[7].f_prio = "niedrig";
        zustaende[8].f_status = "anders";  // keys no choice has are compared in the records
        zustaende[9].f_prio = "egal";
        for (auto& z : zustaende) {
            SCOPED_TRACE(z.suche + "|" + z.f_status + "|" + z.f_prio + "|" + z.f_tag + "|" + std::to_string(int(z.sortierung)));
            // Filtering first and sorting afterwards with the plain functions gives the reference
            // for the shortcut through the precomputed places.
            auto erwartet = gefiltert(d.projekte, z);
            sortiere(erwartet, z.sortierung, frisch);
            // This call also fills z.listenstand with the board's columns, so it must come before
            // the loop that reads them.
            EXPECT_EQ(ids(d.projekte, geordnete_liste(d, z, a)), ids(erwartet));
            for (size_t c = 0; c < 5; ++c)
                EXPECT_EQ(ids(d.projekte, z.listenstand.spalten[c]), ids(kanban_spalte(erwartet, STATUS_AUSWAHL[c].schluessel)));
        }
    };
    Datenbestand d;
    Neuladung neu;
    // The values for project i stand at place i. "anders", "egal" and the empty texts are not
    // regular choices, so the paths for unknown keys are covered too.
    const char* stati[] = {"läuft", "idee", "anders", "läuft", "fertig", ""};
    const char* prios[] = {"niedrig", "hoch", "egal", "", "niedrig", "mittel"};
    for (auto [id, zeit, archiviert] : {std::tuple{"a", "2024-05-01T10:00:00Z", false}, {"b", "2024-05-01T12:00:00+02:00", false},
                                        {"c", "kaputt", false}, {"d", "", true}, {"e", "2024-05-01T10:00:00Z", false},
                                        {"a", "2024-05-03T10:00:00Z", false}}) {
        // The size before the push is the place the new project will get; the fields below vary
        // with it.
        size_t i = neu.teil.projekte.size();
        Projekt p = projekt(id, std::string(i % 2 ? "name " : "Name ") + id);
        p.aktualisiert = zeit;
        p.archiviert = archiviert;
        p.tags = {std::string(1, char('a' + i % 2)), "x"};
        p.status = stati[i];
        p.prioritaet = prios[i];
        // Gives 0, 10, 20, 30, 0, 10, so the sort by progress meets two ties.
        p.fortschritt = double((i * 37) % 4 * 10);
        // Project i gets i tasks, the first one none. A task is done when i + j is divisible by 3,
        // so project 3 has task 0 done and tasks 1 and 2 open.
        for (size_t j = 0; j < i; ++j) {
            Aufgabe t;
            t.id = p.id + std::to_string(j);
            t.fertig = (i + j) % 3 == 0;
            p.aufgaben.push_back(t);
        }
        neu.teil.projekte.push_back(std::move(p));
    }
    neu.teil.verlauf = {verlauf("c", "2024-05-02T00:00:00Z"), verlauf("fremd", "2024-06-01T00:00:00Z"), verlauf(std::nullopt, "2025-01-01T00:00:00Z"),
                        verlauf("a", "2024-05-02T00:00:00Z"), verlauf("c", "2024-05-04T00:00:00Z")};
    for (size_t j = 0; j < neu.teil.verlauf.size(); ++j) neu.teil.verlauf[j].id = "v" + std::to_string(j);
    // The marked sections are the ones this reply replaces; unmarked ones keep what the store
    // holds, as the log-only reply below shows.
    neu.abschnitte.set(abschnitt_nummer("projekte"));
    neu.abschnitte.set(abschnitt_nummer("verlauf"));
    // Request numbers order the replies: 6 below is accepted after this 5, while 4 is dropped.
    neu.anfrage = 5;
    // The derivation runs on the load before the swap, so records and derived data enter the store
    // together.
    leite_ab(neu);
    d.tausche_ein(neu);
    pruefe(d, "volle Ladung");
    EXPECT_FALSE(abgeleitet(d).eigen);  // the loader's, not derived in the frame

    // A change-log reply alone: derived beside it with the stored projects, whose own part stays.
    const auto* projektteil = d.vorberechnet->projekte.get();
    Neuladung teil;
    teil.teil.verlauf = d.verlauf;
    teil.teil.verlauf.push_back(verlauf("e", "2024-07-01T00:00:00Z"));
    teil.abschnitte.set(abschnitt_nummer("verlauf"));
    teil.anfrage = 6;
    // No leite_ab call comes before this swap, so the part that depends on the log is derived
    // during it, using the projects already in the store.
    d.tausche_ein(teil);
    pruefe(d, "Abschnitt");
    EXPECT_FALSE(abgeleitet(d).eigen);
    EXPECT_EQ(d.vorberechnet->projekte.get(), projektteil);
    ProjekteZustand z;
    // e leads with its new entry of 1 July. The later entry of 2025 has no project, and the one of
    // June names an id that no project has.
    EXPECT_EQ(ids(d.projekte, geordnete_liste(d, z, abgeleitet(d))).front(), "e");

    // An older reply is dropped with what it would derive.
    Neuladung alt;
    alt.teil.projekte = {projekt("z")};
    alt.abschnitte.set(abschnitt_nummer("projekte"));
    alt.anfrage = 4;
    d.tausche_ein(alt);
    pruefe(d, "alte Antwort");
    // Six projects are still there; had the older reply been taken, only "z" would remain.
    EXPECT_EQ(d.projekte.size(), 6u);

    // Changed in place: derived in the frame.
    d.projekte[0].aktualisiert = "2030-01-01T00:00:00Z";
    d.projekte[0].tags = {"neu"};
    d.projekte[1].status = "wartet";
    // front() is valid because project 2 was given two tasks. Its first was open and its second
    // already done, so it now has no open task left.
    d.projekte[2].aufgaben.front().fertig = true;
    // Must follow the edits: it tells the store that the projects section changed, which direct
    // writes to the records do not.
    d.geaendert(abschnitt_nummer("projekte"));
    pruefe(d, "an Ort und Stelle");
}

// Token rows read with the token data are what the pages use; data set without them is read here.
TEST(ProjektAbleitung, TokenzeilenAusDemBestand) {
    Datenbestand d;
    // The four numbers after the project id are the token components: 1 + 2 + 3 + 4 in the first
    // row and 10 in the second make the 20 expected below. The last column does not count towards
    // the sum.
    json tokens{{"zeilen", json::array({json::array({"2026-05-01", 9, "claude", "m", "p1", 1, 2, 3, 4, 1}),
                                        json::array({"2026-05-02", 9, "codex", "m", "p1", 10, 0, 0, 0, 1})})}};
    // Derives the rows from the value first and then hands both over together, so the store does
    // not have to read them itself.
    auto setze = [&](json wert) {
        auto ableitung = leite_tokens_ab(wert);
        d.tausche_tokens(wert, ableitung);
    };
    setze(tokens);
    const Abgeleitet& a = abgeleitet(d);
    EXPECT_FALSE(a.token_eigen);
    ASSERT_TRUE(a.zeilen());
    EXPECT_EQ(a.zeilen()->size(), 2u);
    EXPECT_DOUBLE_EQ(a.token->summen.at("p1"), 20);
    json fehler{{"fehler", "Tokens nicht ladbar"}, {"zeilen", json::array()}};
    setze(fehler);
    // After an error reply there are no rows at all, which differs from a valid reply with an
    // empty list, even though this one carries an empty "zeilen".
    EXPECT_FALSE(abgeleitet(d).zeilen());
    d.tokens = tokens;  // without its rows
    // Writing to tokens directly bypasses tausche_tokens, so a new state number has to mark the
    // data as changed. The rows are then derived on demand, which token_eigen reports, and the sum
    // must come out the same.
    d.tokens_stand = Datenbestand::naechster_stand();
    EXPECT_TRUE(abgeleitet(d).token_eigen);
    EXPECT_DOUBLE_EQ(abgeleitet(d).token->summen.at("p1"), 20);
}
