/*
 * Ties each record's JSON keys to its C++ members at compile time. A record's Felder
 * specialisation holds a tuple of FeldVon entries, each a key with a pointer to the member it
 * fills, and a short text naming the record. Code that walks the tuple takes the value type from
 * the entry's own type and reaches the member through the pointer.
 */
#pragma once
// The fields of every record: key and member, in the order an array of fields gives them. Both
// record readers (modell.cpp over a parsed value, direktleser.cpp over the reply text) build
// their tables from these lists, so a field is named once.
#include <string_view>
#include <tuple>
#include <utility>

#include "modell.h"

namespace modell {

// The value type is part of the entry's type, so a reader can pick the conversion for each field
// while compiling. The lists are tuples because entries for a bool and for a vector have different
// types.
template <class R, class T, bool NULL_ALS_LEER = false>
struct FeldVon {
    using Rekord = R;
    using Typ = T;
    static constexpr bool null_als_leer = NULL_ALS_LEER;  // null reads as the empty value
    std::string_view schluessel;
    T R::*mitglied;
};

// Deduces record and value type from the member pointer. The null flag cannot be set through it
// and stays false.
template <class R, class T>
constexpr FeldVon<R, T> feld(std::string_view schluessel, T R::*m) {
    return {schluessel, m};
}

// Declared without a body, so using the list of a record that has no specialisation fails to
// compile.
template <class R>
struct Felder;

// Makes the member's name the JSON key: QW_FELD(Aufgabe, id) becomes feld("id", &Aufgabe::id).
// Renaming a member therefore changes its key, unless the entry is spelled out.
#define QW_FELD(R, m) feld(#m, &R::m)

template <>
struct Felder<Aufgabe> {
    static constexpr std::string_view erwartung = "struct Aufgabe";
    // Position matters when a record comes as an array: the third value is fertig, so swapping
    // entries changes what such input means.
    static constexpr auto liste = std::make_tuple(QW_FELD(Aufgabe, id), QW_FELD(Aufgabe, text), QW_FELD(Aufgabe, fertig),
                                                  QW_FELD(Aufgabe, erledigt), QW_FELD(Aufgabe, faellig),
                                                  QW_FELD(Aufgabe, wer), QW_FELD(Aufgabe, erstellt));
};

template <>
struct Felder<EingangEintrag> {
    static constexpr std::string_view erwartung = "struct EingangEintrag";
    // ergebnis_projekt is spelled out because its key differs from the member's name.
    static constexpr auto liste = std::make_tuple(
        QW_FELD(EingangEintrag, id), QW_FELD(EingangEintrag, text), QW_FELD(EingangEintrag, erstellt),
        QW_FELD(EingangEintrag, wer), QW_FELD(EingangEintrag, art), QW_FELD(EingangEintrag, wichtigkeit),
        QW_FELD(EingangEintrag, projekt), QW_FELD(EingangEintrag, status), QW_FELD(EingangEintrag, anhaenge),
        QW_FELD(EingangEintrag, ergebnis), feld("ergebnisProjekt", &EingangEintrag::ergebnis_projekt),
        QW_FELD(EingangEintrag, bearbeitet));
};

template <>
struct Felder<AblageEintrag> {
    static constexpr std::string_view erwartung = "struct AblageEintrag";
    static constexpr auto liste = std::make_tuple(
        QW_FELD(AblageEintrag, id), QW_FELD(AblageEintrag, titel), QW_FELD(AblageEintrag, art),
        QW_FELD(AblageEintrag, inhalt), QW_FELD(AblageEintrag, sprache), QW_FELD(AblageEintrag, ordner),
        QW_FELD(AblageEintrag, tags), QW_FELD(AblageEintrag, erstellt), QW_FELD(AblageEintrag, aktualisiert));
};

template <>
struct Felder<Ablage> {
    static constexpr std::string_view erwartung = "struct Ablage";
    static constexpr auto liste = std::make_tuple(QW_FELD(Ablage, ordner), QW_FELD(Ablage, eintraege));
};

template <>
struct Felder<ZwischenEintrag> {
    static constexpr std::string_view erwartung = "struct ZwischenEintrag";
    // inhalt is built by hand, as feld cannot turn on the null flag.
    static constexpr auto liste = std::make_tuple(
        QW_FELD(ZwischenEintrag, id), QW_FELD(ZwischenEintrag, art),
        FeldVon<ZwischenEintrag, std::string, true>{"inhalt", &ZwischenEintrag::inhalt},
        QW_FELD(ZwischenEintrag, bild), QW_FELD(ZwischenEintrag, app), QW_FELD(ZwischenEintrag, erstellt),
        QW_FELD(ZwischenEintrag, zuletzt), QW_FELD(ZwischenEintrag, anzahl), QW_FELD(ZwischenEintrag, gepinnt));
};

template <>
struct Felder<VerlaufEintrag> {
    static constexpr std::string_view erwartung = "struct VerlaufEintrag";
    static constexpr auto liste = std::make_tuple(QW_FELD(VerlaufEintrag, id), QW_FELD(VerlaufEintrag, zeit),
                                                  QW_FELD(VerlaufEintrag, wer), QW_FELD(VerlaufEintrag, text),
                                                  QW_FELD(VerlaufEintrag, projekt), QW_FELD(VerlaufEintrag, art),
                                                  QW_FELD(VerlaufEintrag, daten));
};

template <>
struct Felder<Meldung> {
    static constexpr std::string_view erwartung = "struct Meldung";
    static constexpr auto liste = std::make_tuple(QW_FELD(Meldung, id), QW_FELD(Meldung, titel),
                                                  QW_FELD(Meldung, text), QW_FELD(Meldung, zeit));
};

template <>
struct Felder<Projekt> {
    static constexpr std::string_view erwartung = "struct Projekt";
    static constexpr auto liste = std::make_tuple(
        QW_FELD(Projekt, id), QW_FELD(Projekt, name), QW_FELD(Projekt, beschreibung), QW_FELD(Projekt, status),
        QW_FELD(Projekt, prioritaet), QW_FELD(Projekt, fortschritt), QW_FELD(Projekt, naechster),
        QW_FELD(Projekt, tags), QW_FELD(Projekt, ordner), QW_FELD(Projekt, obsidian), QW_FELD(Projekt, dateien),
        QW_FELD(Projekt, archiviert), QW_FELD(Projekt, erstellt), QW_FELD(Projekt, aktualisiert),
        QW_FELD(Projekt, notizen), QW_FELD(Projekt, aufgaben));
};

#undef QW_FELD

// Taken from the tuple's type, so it follows the list: 7 for Aufgabe, 16 for Projekt.
template <class R>
inline constexpr size_t anzahl_felder = std::tuple_size_v<decltype(Felder<R>::liste)>;

}
