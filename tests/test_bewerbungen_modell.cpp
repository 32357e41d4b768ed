// The application rules with today fixed: the twelve next-step rules, "Jetzt dran", figures,
// date texts, the follow-up mail, the list orders, tabs and kinds.
#include <gtest/gtest.h>

#include "bewerbungen_modell.h"

using namespace bewerbungen_modell;
using nlohmann::json;

namespace {

// Passed in as today's date, which makes the expected day counts independent of the real clock.
constexpr const char* HEUTE = "2026-03-10";

// The rules work on pointers to the records. They point into `v`, which must therefore outlive the
// result and must not grow in the meantime.
std::vector<const json*> zeiger(const std::vector<json>& v) {
    std::vector<const json*> aus;
    for (const auto& b : v) aus.push_back(&b);
    return aus;
}

// Reduces a list to its company names, so that an order can be compared at a glance.
std::vector<std::string> firmen(const std::vector<const json*>& v) {
    std::vector<std::string> aus;
    for (auto* b : v) aus.push_back(lies_text(*b, "firma"));
    return aus;
}

}

TEST(BewerbungFelder, TextNrUndFavorit) {
    // Mixes types on purpose: a number as `nr`, the text "true" as favourite and a null place.
    json b{{"nr", 12}, {"firma", "Acme"}, {"favorit", "true"}, {"ort", nullptr}};
    EXPECT_EQ(lies_text(b, "nr"), "12");
    // As text, 12 and "12" are the same, so records match whichever way the number was stored.
    EXPECT_EQ(lies_text(json{{"nr", "12"}}, "nr"), lies_text(b, "nr"));
    EXPECT_EQ(lies_text(b, "ort"), "");
    EXPECT_EQ(lies_text(json::array(), "firma"), "");
    // Just a real boolean counts; the text "true" does not.
    EXPECT_FALSE(ist_favorit(b));
    EXPECT_TRUE(ist_favorit(json{{"favorit", true}}));
    EXPECT_EQ(lies_nr(b), 12);
    // Text, fractions and numbers too large for a signed 64-bit integer are read as 0, with no
    // rounding or wrapping.
    EXPECT_EQ(lies_nr(json{{"nr", "7"}}), 0);
    EXPECT_EQ(lies_nr(json{{"nr", 7.5}}), 0);
    EXPECT_EQ(lies_nr(json{{"nr", 18446744073709551615ull}}), 0);
    // Calendar days are counted and the time is ignored, so half past two in the afternoon to the
    // next date is one full day.
    EXPECT_EQ(*tage_zwischen("2026-03-01T14:30", "2026-03-02"), 1);
    // 30 February has the right form but does not exist, so there is no result.
    EXPECT_FALSE(tage_zwischen("2026-02-30", HEUTE));
    EXPECT_EQ(deutsch("2026-01-05"), "05.01.2026");
    EXPECT_EQ(formatiere_tage(1), "1 Tag");
    // The singular is used for exactly 1, so -1 takes the plural.
    EXPECT_EQ(formatiere_tage(-1), "-1 Tage");
}

// The first matching rule wins, and several cases check that order. "Geplant" beats an overdue
// follow-up, "Zusage" beats a mail that came back, and a rejected application has no next step
// even with an appointment tomorrow.
TEST(NaechsterSchritt, ZwoelfRegeln) {
    // The number at the start of most names is the rule the case aims at. The members after `text`
    // have defaults, so cases without a step can leave them out.
    struct Fall {
        const char* name;
        json b;
        std::optional<std::string> art;
        // Day counts run up to the fixed today: 24 February to 10 March is 14 days and asks for a
        // follow-up, while 25 February gives 13 and still waits.
        std::string text;
        // `jetzt` puts a step on the list of things to do now, and `dringend` marks it further. An
        // appointment today or tomorrow is urgent and one in three days is not. A follow-up date
        // that has come is urgent, but 14 days of silence are not.
        bool jetzt = false, dringend = false;
        // Lower ranks come first: coming appointments have 0, a result to enter 1, replies the
        // user owes 2, and plain waiting 6.
        int rang = 0;
        // The date the step depends on. A coming appointment keeps its time, a past one is cut to
        // the day, and waiting carries a date only if a later follow-up is set.
        std::string datum;
    } faelle[] = {
        {"0 Absage mit Termin", {{"status", "Absage"}, {"termin", "2026-03-11"}}, std::nullopt, ""},
        {"0 Zurückgezogen", {{"status", "Zurückgezogen"}}, std::nullopt, ""},
        {"1 Termin heute", {{"status", "Offen"}, {"termin", "2026-03-10"}}, "termin", "Heute: Termin", true, true, 0, "2026-03-10"},
        {"1 Termin morgen Gespräch", {{"status", "Gespräch"}, {"termin", "2026-03-11T14:30"}}, "termin", "Morgen: Termin (Gespräch)", true, true, 0, "2026-03-11T14:30"},
        {"1 Termin in drei Tagen", {{"status", "Offen"}, {"termin", "2026-03-13"}}, "termin", "In 3 Tagen: Termin", true, false, 0, "2026-03-13"},
        {"2 Termin gestern Gespräch", {{"status", "Gespräch"}, {"termin", "2026-03-09T10:00"}}, "ergebnis", "Termin war vor 1 Tagen: Ergebnis eintragen", true, true, 1, "2026-03-09"},
        {"2 übersprungen ohne Gespräch", {{"status", "Offen"}, {"termin", "2026-03-09"}}, "warten", "Wartet auf Antwort", false, false, 6, ""},
        {"Termin ohne Datum", {{"status", "Offen"}, {"termin", "bald mal"}}, "warten", "Wartet auf Antwort", false, false, 6, ""},
        {"3 Zusage", {{"status", "Zusage"}, {"ereignisse", {{{"art", "Notiz"}, {"text", "Mail unzustellbar"}, {"datum", "2026-03-01"}}}}}, "zusage", "Zusage da: antworten und Einzelheiten klären", true, true, 2, ""},
        {"4 Geplant vor Nachfassen", {{"status", "Geplant"}, {"nachfassen", "2026-03-01"}}, "planung", "Noch nicht abgeschickt", true, false, 5, ""},
        {"5 unzustellbar", {{"status", "Offen"}, {"ereignisse", {{{"art", "Antwort"}, {"datum", "2026-03-01"}}, {{"art", "Notiz"}, {"text", "Mail unzustellbar: Postfach voll"}, {"datum", "2026-03-02"}}}}}, "unzustellbar", "Mail kam nicht an: Adresse prüfen und neu schicken", true, true, 2, ""},
        {"5 endet mit neuerem Ereignis gleichen Datums", {{"status", "Offen"}, {"ereignisse", {{{"art", "Notiz"}, {"text", "Mail unzustellbar"}, {"datum", "2026-03-02"}}, {{"art", "Antwort"}, {"datum", "2026-03-02"}}}}}, "warten", "Wartet auf Antwort", false, false, 6, ""},
        {"5 klein geschrieben zählt nicht", {{"status", "Offen"}, {"ereignisse", {{{"art", "Notiz"}, {"text", "mail unzustellbar"}}}}}, "warten", "Wartet auf Antwort", false, false, 6, ""},
        {"6 heute nachfassen", {{"status", "Offen"}, {"nachfassen", "2026-03-10"}}, "nachfassen", "Heute nachfassen", true, true, 3, "2026-03-10"},
        {"6 einen Tag überfällig", {{"status", "Offen"}, {"nachfassen", "2026-03-09"}}, "nachfassen", "Nachfassen überfällig (1 Tag)", true, true, 3, "2026-03-09"},
        {"6 drei Tage überfällig", {{"status", "Offen"}, {"nachfassen", "2026-03-07"}}, "nachfassen", "Nachfassen überfällig (3 Tage)", true, true, 3, "2026-03-07"},
        {"7 Rückfrage mit späterem Nachfassen", {{"status", "Rückfrage"}, {"nachfassen", "2026-03-20"}}, "warten", "Nachfassen am 20.03.2026", false, false, 6, "2026-03-20"},
        {"8 Rückfrage", {{"status", "Rückfrage"}}, "rueckfrage", "Rückfrage der Firma beantworten", true, true, 2, ""},
        {"9 nicht gesendet", {{"status", "Offen"}, {"gesendet", "irgendwann"}}, "warten", "Wartet auf Antwort", false, false, 6, ""},
        {"10 vierzehn Tage", {{"status", "Offen"}, {"gesendet", "2026-02-24"}}, "nachfassen", "14 Tage ohne Antwort: nachfassen", true, false, 4, "2026-02-24"},
        {"11 dreizehn Tage", {{"status", "Offen"}, {"gesendet", "2026-02-25"}}, "warten", "Wartet auf Antwort (13 Tage)", false, false, 6, ""},
        {"11 gestern", {{"status", "Gespräch"}, {"gesendet", "2026-03-09"}}, "warten", "Wartet auf Antwort (1 Tag)", false, false, 6, ""},
        {"11 in der Zukunft", {{"gesendet", "2026-03-12"}}, "warten", "Wartet auf Antwort (-2 Tage)", false, false, 6, ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto s = naechster_schritt(f.b, HEUTE);
        ASSERT_EQ(s.has_value(), f.art.has_value());
        // No step was expected and none came, so there are no fields to compare.
        if (!s) continue;
        EXPECT_EQ(s->art, *f.art);
        EXPECT_EQ(s->text, f.text);
        EXPECT_EQ(s->jetzt, f.jetzt);
        EXPECT_EQ(s->dringend, f.dringend);
        EXPECT_EQ(s->rang, f.rang);
        EXPECT_EQ(s->datum, f.datum);
    }
}

TEST(NaechsterSchritt, JetztDranReihenfolge) {
    // The input is out of order. The list goes by rank, so both appointments lead, the earlier one
    // first. Three records share rank 2 and are ordered by number: "1" stored as text counts as 0
    // and comes before 3 and 7. "Wartet" is missing from the result because there is nothing to do
    // now.
    std::vector<json> v = {
        {{"firma", "Termin5"}, {"termin", "2026-03-15"}},
        {{"firma", "Termin1"}, {"termin", "2026-03-11"}},
        {{"firma", "Zusage7"}, {"status", "Zusage"}, {"nr", 7}},
        {{"firma", "Frage3"}, {"status", "Rückfrage"}, {"nr", 3}},
        {{"firma", "Geplant"}, {"status", "Geplant"}},
        {{"firma", "Wartet"}, {"status", "Offen"}, {"gesendet", "2026-03-09"}},
        {{"firma", "TextNr"}, {"status", "Rückfrage"}, {"nr", "1"}},
    };
    std::vector<std::string> aus;
    for (const auto& e : erinnerungen(zeiger(v), HEUTE)) aus.push_back(lies_text(*e.bewerbung, "firma"));
    EXPECT_EQ(aus, (std::vector<std::string>{"Termin1", "Termin5", "TextNr", "Frage3", "Zusage7", "Geplant"}));
}

TEST(BewerbungKennzahlen, BestaetigtOhneRueckmeldungUndZahlen) {
    // The later confirmation comes first in the data, so the result shows that the earliest date
    // is taken and not the first entry.
    json zwei{{"ereignisse", {{{"art", "Bestätigung"}, {"datum", "2025-03-04"}}, {{"art", "Bestätigung"}, {"datum", "2025-03-02"}}}}};
    EXPECT_EQ(bestaetigt(zwei), "2025-03-02");
    EXPECT_EQ(bestaetigt(json{{"ereignisse", {{{"art", "Bestätigung"}, {"datum", ""}}}}}), "");

    // A note is no reply, and an unreadable sending date does not matter here either.
    json still{{"status", "Offen"}, {"gesendet", "irgendwann"}, {"ereignisse", {{{"art", "Notiz"}}}}};
    EXPECT_TRUE(ohne_rueckmeldung(still));
    // Works on a copy, so that the next case starts from the unchanged record again.
    json gespraech = still;
    gespraech["ereignisse"].push_back({{"art", "Gespräch"}});
    EXPECT_FALSE(ohne_rueckmeldung(gespraech));
    json rueckfrage = still;
    // The status alone is enough to count as a reply, even without a matching event.
    rueckfrage["status"] = "Rückfrage";
    EXPECT_FALSE(ohne_rueckmeldung(rueckfrage));

    // With no applications there is nothing to divide by, so rate and average stay empty and are
    // not 0.
    auto leer = kennzahlen({});
    EXPECT_EQ(leer.abgeschickt, 0u);
    EXPECT_FALSE(leer.quote);
    EXPECT_FALSE(leer.schnitt_tage);

    // The planned application was not sent, so it does not count. One reply to two sent
    // applications gives 50 percent.
    std::vector<json> drei = {{{"status", "Offen"}}, {{"status", "Absage"}}, {{"status", "Geplant"}}};
    auto k = kennzahlen(zeiger(drei));
    EXPECT_EQ(k.abgeschickt, 2u);
    EXPECT_EQ(k.beantwortet, 1u);
    EXPECT_EQ(*k.quote, 50);

    std::vector<json> acht(7, json{{"status", "Offen"}});
    acht.push_back({{"status", "Absage"}});
    // One of eight is 12.5 percent, which is rounded up to 13.
    EXPECT_EQ(*kennzahlen(zeiger(acht)).quote, 13);

    // The replies took 3 and 4 days, and the mean of 3.5 is rounded to 4. The third reply is dated
    // before its sending and is left out; counted as -4 days, it would pull the mean down to 1.
    std::vector<json> zeiten = {{{"status", "Absage"}, {"gesendet", "2026-03-01"}, {"antwort", "2026-03-04"}},
                                {{"status", "Absage"}, {"gesendet", "2026-03-01"}, {"antwort", "2026-03-05"}},
                                {{"status", "Absage"}, {"gesendet", "2026-03-05"}, {"antwort", "2026-03-01"}}};
    EXPECT_EQ(*kennzahlen(zeiger(zeiten)).schnitt_tage, 4);
}

TEST(BewerbungTexte, TerminUndRelativ) {
    EXPECT_EQ(formatiere_termin("2026-01-05T14:30"), "Mo 05.01.2026, 14:30 Uhr");
    EXPECT_EQ(formatiere_termin("2026-01-05"), "Mo 05.01.2026");
    EXPECT_EQ(formatiere_termin("2026-03-04"), "Mi 04.03.2026");
    // Text that is no date is shown unchanged, so notes typed in by hand are not lost.
    EXPECT_EQ(formatiere_termin("nächste Woche"), "nächste Woche");
    EXPECT_EQ(formatiere_termin(""), "");
    EXPECT_EQ(formatiere_relativ(HEUTE, HEUTE), "heute");
    EXPECT_EQ(formatiere_relativ("2026-03-09", HEUTE), "gestern");
    EXPECT_EQ(formatiere_relativ("2026-03-07", HEUTE), "vor 3 Tagen");
    // Tomorrow has no word of its own here, so the general form is used even for one day.
    EXPECT_EQ(formatiere_relativ("2026-03-11", HEUTE), "in 1 Tagen");
    EXPECT_EQ(formatiere_relativ("", HEUTE), "");
}

TEST(BewerbungTexte, NachfrageMail) {
    // The contact has blanks around it, a title and a first name. The greeting keeps just the form
    // of address and the last word, so "Herr Dr. Max Muster" becomes "Herr Muster".
    json b{{"art", "Ausbildung"}, {"zeitraum", "01.08.2026"}, {"gesendet", "2026-02-01"}, {"ansprechpartner", " Herr Dr. Max Muster "}};
    auto m = nachfrage_mail(b, "Mia Morva");
    EXPECT_EQ(m.betreff, "Nachfrage zu meiner Bewerbung vom 01.02.2026");
    EXPECT_EQ(m.text,
              "Guten Tag Herr Muster,\n\nam 01.02.2026 habe ich Ihnen meine Bewerbung für einen Ausbildungsplatz im Zeitraum "
              "01.08.2026 geschickt. Ich wollte kurz nachfragen, ob sie angekommen ist und ob es schon einen Stand gibt.\n\n"
              "Ich freue mich über eine kurze Rückmeldung.\n\nMit freundlichen Grüßen\nMia Morva");

    // `anfang` is the expected greeting. It falls back to the neutral one when the form of address
    // is missing, stands without a name, or is written in capitals as in "HERR".
    struct Fall {
        std::string person, art;
        std::string anfang;
    } faelle[] = {
        {"frau Anna Schmidt", "Praktikum", "Guten Tag Frau Schmidt,"},
        {"HERR Max Muster", "praktikum", "Guten Tag,"},
        {"Frau", "", "Guten Tag,"},
        {"Max Muster", "Minijob", "Guten Tag,"},
    };
    for (const auto& f : faelle) {
        // Without a sending date the mail says "vor einiger Zeit" and the subject names no day.
        // With an empty sender name the text ends at the closing line, with no line break left
        // over.
        auto n = nachfrage_mail(json{{"ansprechpartner", f.person}, {"art", f.art}}, "");
        EXPECT_TRUE(n.text.starts_with(f.anfang + "\n\nvor einiger Zeit habe ich Ihnen meine Bewerbung")) << n.text;
        EXPECT_EQ(n.betreff, "Nachfrage zu meiner Bewerbung");
        EXPECT_TRUE(n.text.ends_with("Mit freundlichen Grüßen"));
        // The kind is matched exactly, so "praktikum" in lower case adds no phrase.
        EXPECT_EQ(n.text.find("für ein Praktikum") != std::string::npos, f.art == "Praktikum");
    }
}

TEST(BewerbungTexte, MailAdresseKodiertAdresseBetreffUndText) {
    // The subject holds an umlaut and the text a line break. They are encoded as bytes, so "ü"
    // becomes %C3%BC and the break %0A. The "@" of the address stays readable.
    NachfrageMail m{"Nachfrage zu über", "a b\nc"};
    EXPECT_EQ(mail_adresse("jobs@firma.de", m), "mailto:jobs@firma.de?subject=Nachfrage%20zu%20%C3%BCber&body=a%20b%0Ac");
    // An address holding "?" or "&" cannot add recipients or headers.
    EXPECT_EQ(mail_adresse("a@b.de?cc=x@y.de&bcc=z", m).substr(0, 40), "mailto:a@b.de%3Fcc%3Dx@y.de%26bcc%3Dz?su");
}

TEST(BewerbungReihenfolge, FuenfSortierungen) {
    // The umlaut is not sorted next to "A": "Äpfel" comes after "zebra".
    std::vector<json> v = {{{"firma", "zebra AG"}, {"nr", 2}}, {{"firma", "Apfel GmbH"}, {"nr", 1}}, {{"firma", "Äpfel KG"}, {"nr", 3}}};
    auto l = zeiger(v);
    // Reorders the pointers in place; the records in `v` stay where they are.
    sortiere(l, "firma");
    EXPECT_EQ(firmen(l), (std::vector<std::string>{"Apfel GmbH", "zebra AG", "Äpfel KG"}));

    // The latest sending date comes first. C and D share a date, so the lower number decides, and
    // B without a date goes last.
    std::vector<json> g = {{{"firma", "A"}, {"gesendet", "2025-01-10"}, {"nr", 1}},
                           {{"firma", "B"}, {"nr", 2}},
                           {{"firma", "C"}, {"gesendet", "2025-02-01"}, {"nr", 4}},
                           {{"firma", "D"}, {"gesendet", "2025-02-01"}, {"nr", 3}}};
    l = zeiger(g);
    sortiere(l, "gesendet");
    EXPECT_EQ(firmen(l), (std::vector<std::string>{"D", "C", "A", "B"}));

    // By relevance, a conversation comes before open applications. Among these the one sent first
    // leads, as it has waited longest, and those without a date follow. A record without a status
    // goes last, even though its number 0 is the lowest.
    std::vector<json> r = {{{"firma", "offen-ohne"}, {"status", "Offen"}, {"nr", 1}},
                           {{"firma", "offen-spaet"}, {"status", "Offen"}, {"gesendet", "2025-03-01"}, {"nr", 2}},
                           {{"firma", "offen-frueh"}, {"status", "Offen"}, {"gesendet", "2025-01-01"}, {"nr", 3}},
                           {{"firma", "gespraech"}, {"status", "Gespräch"}, {"nr", 4}},
                           {{"firma", "leer"}, {"nr", 0}}};
    l = zeiger(r);
    sortiere(l, "relevanz");
    EXPECT_EQ(firmen(l), (std::vector<std::string>{"gespraech", "offen-frueh", "offen-spaet", "offen-ohne", "leer"}));
    // Builds the list anew from the input order, so that the earlier sorting cannot make this
    // result look right. An unknown key then sorts like "relevanz".
    l = zeiger(r);
    sortiere(l, "unbekannt");
    EXPECT_EQ(firmen(l), (std::vector<std::string>{"gespraech", "offen-frueh", "offen-spaet", "offen-ohne", "leer"}));
    l = zeiger(r);
    sortiere(l, "status");
    EXPECT_EQ(firmen(l).back(), "leer");
    l = zeiger(r);
    sortiere(l, "nr");
    // Numbers rise, so the record with 0 leads here, although the other orders put it last.
    EXPECT_EQ(firmen(l).front(), "leer");
}

TEST(BewerbungReihenfolge, EreignisseNeuesteZuerst) {
    // Events 1 and 4 share a date and keep their order from the data. Event 3 has no date and goes
    // to the end.
    json b{{"ereignisse", {{{"id", "1"}, {"datum", "2025-03-01"}}, {{"id", "2"}, {"datum", "2025-03-05"}}, {{"id", "3"}}, {{"id", "4"}, {"datum", "2025-03-01"}}}}};
    std::vector<std::string> ids;
    for (auto* e : lies_ereignisse(b)) ids.push_back(lies_text(*e, "id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "1", "4", "3"}));
    // A field that is no list gives no events and raises no error.
    EXPECT_TRUE(lies_ereignisse(json{{"ereignisse", "kaputt"}}).empty());
}

TEST(BewerbungReiter, ZugehoerigkeitUndArt) {
    std::vector<json> reiter = {{{"id", "r1"}, {"name", "Ausbildung 2026"}}};
    // One record per situation: in an existing tab, in a tab "r9" that is not in the list, and
    // without a tab.
    json drin{{"reiter", "r1"}}, geloescht{{"reiter", "r9"}}, ohne = json::object();
    // A tab that no longer exists counts as none. The record then shows up under REITER_OHNE and
    // does not vanish from every tab but REITER_ALLE.
    EXPECT_EQ(reiter_von(geloescht, reiter), "");
    EXPECT_TRUE(in_reiter(geloescht, REITER_OHNE, reiter));
    EXPECT_FALSE(in_reiter(drin, REITER_OHNE, reiter));
    EXPECT_TRUE(in_reiter(drin, "r1", reiter));
    EXPECT_TRUE(in_reiter(ohne, REITER_ALLE, reiter));
    EXPECT_FALSE(in_reiter(ohne, "r1", reiter));

    // A tab name and the kind of application derived from it.
    struct Fall {
        const char* name;
        const char* art;
    } faelle[] = {{"Ausbildung 2026", "Ausbildung"}, {"Schulpraktikum", "Praktikum"}, {"Nebenjobs", "Praktikum"},
                  {"FERIENJOBS", "Ferienjob"}, {"", "Praktikum"}, {"ausbildung", "Ausbildung"}};
    // The kind is looked for anywhere in the name without regard to case, so "FERIENJOBS" gives
    // "Ferienjob". Names that contain no known kind, such as "Nebenjobs" or an empty one, fall
    // back to "Praktikum".
    for (const auto& f : faelle) EXPECT_EQ(normalisiere_art(f.name), f.art) << f.name;
}
