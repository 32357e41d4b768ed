/*
 * Runs the inbox page: a composer that uploads attachments and sends new entries, and a filtered
 * list of the stored ones. Pure rules come first, then background jobs, then the drawing code that
 * calls both. The composer's attachment list is shared with upload threads, so its lock guards
 * paths, status and the count of running uploads; sending waits until that count is zero. A sent
 * draft keeps its paths until a later frame sees the confirmation and removes them. The list works
 * on positions derived from the entries, so filtering does not copy them.
 */
#include "seiten/eingang.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <tuple>

#include <imgui.h>
#include <imgui_internal.h>

#include "api.h"
#include "auftrag.h"
#include "bausteine.h"
#include "dateiablage.h"
#include "datenbestand.h"
#include "plattform/dateidialog.h"
#include "format.h"
#include "herunterladen.h"
#include "kontext.h"
#include "modell.h"
#include "seiten/projekte.h"
#include "seiten/zeichnen.h"
#include "seiten/zeilen.h"
#include "sprache.h"
#include "text.h"

namespace seiten::eingang {

// ---------------------------------------------------------------- rules

namespace {

// Plain range tests do not depend on the locale and, unlike std::isxdigit, accept negative char
// values without undefined behaviour.
bool ist_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}

// "x/datei-a1b2c3-plan.pdf" becomes "plan.pdf": the hex digits sit at 6 to 11, the dash at 12, and
// 13 characters go. The minimum length of 14 leaves at least one character of the name. A name
// that misses the pattern in any point is returned whole.
std::string anhang_name(std::string_view pfad) {
    auto pos = pfad.rfind('/');
    std::string_view teil = pos == std::string_view::npos ? pfad : pfad.substr(pos + 1);
    // The server stores uploads as "datei-<6 hex>-<original name>"; the user knows the original.
    if (teil.size() >= 14 && teil.starts_with("datei-") && teil[12] == '-' &&
        std::all_of(teil.begin() + 6, teil.begin() + 12, ist_hex))
        teil.remove_prefix(13);
    return std::string(teil);
}

// Encodes each segment on its own so that the slashes between them stay separators. The result
// begins with its own slash, so `pfad` is expected without one; an empty path gives "/".
std::string kodiere_pfad(std::string_view pfad) {
    std::string aus = "/";
    while (true) {
        auto ende = pfad.find('/');
        aus += kodiere_url(pfad.substr(0, ende));
        if (ende == std::string_view::npos) return aus;
        aus += '/';
        pfad.remove_prefix(ende + 1);
    }
}

// A status outside the four named here matches neither Offen nor Erledigt, so such an entry shows
// up under Alle alone.
bool passt_zum_filter(EingangFilter filter, const EingangEintrag& e) {
    switch (filter) {
    case EingangFilter::Offen: return e.status == "neu" || e.status == "gelesen";
    case EingangFilter::Erledigt: return e.status == "erledigt" || e.status == "verschoben";
    case EingangFilter::Alle: return true;
    }
    return true;
}

// Counts through passt_zum_filter, so the numbers on the chips agree with the rows the filters
// give. Entries with status "neu" count in both `neu` and `offen`; one with an unknown status
// raises just `alle`.
Zaehlung zaehle(const std::vector<EingangEintrag>& eintraege) {
    Zaehlung z;
    z.alle = eintraege.size();
    for (const auto& e : eintraege) {
        z.offen += passt_zum_filter(EingangFilter::Offen, e) ? 1 : 0;
        z.erledigt += passt_zum_filter(EingangFilter::Erledigt, e) ? 1 : 0;
        z.neu += e.status == "neu" ? 1 : 0;
    }
    return z;
}

// Does the filtering once for all three filters, so drawing only has to look rows up. For each
// filter, plaetze and schluessel run in parallel: place i in one belongs to place i in the other.
// The positions index `eintraege` and mean nothing for another vector.
std::shared_ptr<const Ableitung> leite_ab(const std::vector<EingangEintrag>& eintraege) {
    auto a = std::make_shared<Ableitung>();
    a->zahl = zaehle(eintraege);
    for (EingangFilter f : {EingangFilter::Offen, EingangFilter::Erledigt, EingangFilter::Alle}) {
        auto& plaetze = a->plaetze[static_cast<size_t>(f)];
        plaetze = gefiltert(eintraege, f);
        auto& schluessel = a->schluessel[static_cast<size_t>(f)];
        schluessel.reserve(plaetze.size());
        for (uint32_t i : plaetze) schluessel.push_back(zeilen::schluessel({eintraege[i].id}));
    }
    // Address and length note which vector the positions were made from. The pointer is kept for
    // identification and does not keep the entries alive.
    a->daten = eintraege.data();
    a->anzahl = eintraege.size();
    return a;
}

// Prefers the derivation stored with the data if it belongs to the current entries. Otherwise it
// builds its own and keeps it until the section's stand number changes, so repeated calls in a
// frame cost nothing extra. The statics have no lock, so calls must stay on one thread, and the
// reference must not be kept beyond a change of the data.
const Ableitung& abgeleitet(const Datenbestand& d) {
    if (const Ableitung* a = d.eingang_ableitung.get(); gehoert_zu(a, d.eingang)) return *a;
    static std::shared_ptr<const Ableitung> eigen;
    static uint64_t stand = 0;
    if (uint64_t s = d.stand[abschnitt_nummer("eingang")]; !eigen || s != stand) {
        eigen = leite_ab(d.eingang);
        stand = s;
    }
    return *eigen;
}

std::vector<uint32_t> gefiltert(const std::vector<EingangEintrag>& eintraege, EingangFilter filter) {
    std::vector<uint32_t> aus;
    aus.reserve(filter == EingangFilter::Alle ? eintraege.size() : eintraege.size() / 2);
    // Walks backwards, so the last stored entry comes first. With the statuses neu, erledigt,
    // gelesen, Offen gives the positions 2, 0. The test before the decrement lets the unsigned
    // index stop at 0 without wrapping, also for an empty list.
    for (size_t i = eintraege.size(); i-- > 0;)
        if (passt_zum_filter(filter, eintraege[i])) aus.push_back(static_cast<uint32_t>(i));
    return aus;
}

// Any status not named here, an unknown one included, falls through to "Neu". Two of the colours
// are given separately for the light and the dark theme; the others come from the palette.
Marke status_marke(std::string_view status, const stil::Farben& f, bool hell) {
    if (status == "gelesen") return {"Von Claude gelesen", hell ? stil::rgb(0xA65A33) : stil::rgb(0xD2926B)};
    if (status == "erledigt") return {"Erledigt", f.gut};
    if (status == "verschoben") return {"In Projekt verschoben", hell ? stil::rgb(0x1F6FA8) : stil::rgb(0x5CB0E6)};
    return {"Neu", f.signal};
}

// An unknown key is returned as it came, so the chip still says something. That view points into
// the argument and must not outlive it.
std::string_view art_name(std::string_view art) {
    if (art == "aufgabe") return "Aufgabe";
    if (art == "idee") return "Idee";
    if (art == "bug") return "Bug";
    if (art == "frage") return "Frage";
    return art;
}

// Borrows the project page's names so that both pages call the same level the same thing.
std::string_view wichtigkeit_name(std::string_view wichtigkeit) {
    return seiten::projekte::prioritaet_name(wichtigkeit);
}

// Returns owning strings because the translated labels are temporaries. The labels are in the
// language set at the time of the call, so the list should be made anew after a change.
std::vector<std::pair<std::string, std::string>> baue_wichtigkeit_optionen() {
    std::vector<std::pair<std::string, std::string>> optionen;
    for (const auto& w : seiten::projekte::PRIORITAET_AUSWAHL)
        optionen.emplace_back(std::string(w.schluessel),
                              sprache::uebersetze(seiten::fuelle("Wichtigkeit: {}", {w.name})));
    return optionen;
}

// The lower-cased names stand at the same indices as the projects, which is what the sort relies
// on. The returned pointers lead into `projekte` and end with any change that moves its elements.
std::vector<const Projekt*> projekt_optionen(const std::vector<Projekt>& projekte) {
    std::vector<std::string> namen_klein;
    namen_klein.reserve(projekte.size());
    for (const auto& p : projekte) namen_klein.push_back(text::klein(p.name));
    std::vector<const Projekt*> aus;
    for (uint32_t i : seiten::projekte::nach_namen(projekte, namen_klein)) aus.push_back(&projekte[i]);
    return aus;
}

// An entry needs text or at least one attachment; with neither there is nothing to send. Text of
// blanks alone counts as empty. A draft without a project sends null, not an empty string.
std::optional<nlohmann::json> eintrag_daten(const EingangEntwurf& e, const std::vector<std::string>& pfade) {
    auto text = sprache::ohne_leerraum(e.text);
    if (text.empty() && pfade.empty()) return std::nullopt;
    return nlohmann::json{
        {"text", text},
        {"art", e.art},
        {"wichtigkeit", e.wichtigkeit},
        {"projekt", e.projekt.empty() ? nlohmann::json(nullptr) : nlohmann::json(e.projekt)},
        {"anhaenge", pfade},
    };
}

std::string upload_name(const std::filesystem::path& datei) {
    auto name = datei.filename().u8string();
    // u8string gives char8_t, so the bytes are viewed as char. The view points into `name`, which
    // therefore has to stay a named variable until the result is made.
    std::string_view roh(reinterpret_cast<const char*>(name.data()), name.size());
    // Linux file names are bytes; a name that is not UTF-8 would break the JSON and the URL,
    // so each invalid byte becomes U+FFFD.
    return text::ersetze_ungueltiges(roh);
}


// ---------------------------------------------------------------- jobs

namespace {

// Held by value, with the attachment list shared, because the detached upload thread may still run
// when the page's context or the draft is gone.
struct UploadGriffe {
    ApiKlient api;
    GuiKontext ctx;
    Toasts toasts;
    std::shared_ptr<Anhaenge> anhaenge;
};

// Uploads the files one after another into the composer's list. The caller counted `laufend`
// up; it is counted down here after the last file, and only the last upload to end clears the
// status line, so sending stays blocked while any upload still runs.
void lade_hoch(const UploadGriffe& g, const std::vector<std::filesystem::path>& dateien) {
    for (const auto& datei : dateien) {
        std::string name = upload_name(datei);
        {
            // The lock covers the status text alone and is released before the transfer, since the
            // page takes the same lock in each frame and would otherwise freeze for the whole
            // upload.
            std::lock_guard l(g.anhaenge->sperre);
            g.anhaenge->status = sprache::uebersetze(fuelle("Lädt hoch: {} …", {name}));
        }
        g.ctx.neu_zeichnen();
        auto antwort = g.api.lade_hoch("/api/anhang/roh?name=" + kodiere_url(name), datei);
        if (auto* f = std::get_if<ApiFehler>(&antwort)) {
            app::melde_fehler(g.toasts, sprache::uebersetze(fuelle("{}: {}", {name, f->text()})));
            // A failed file does not stop the others; it is reported and the loop goes on. Leaving
            // the function here instead would skip the count-down below and block sending for
            // good.
            continue;
        }
        const auto& j = std::get<nlohmann::json>(antwort);
        if (j.is_object() && j.contains("pfad") && j["pfad"].is_string()) {
            std::lock_guard l(g.anhaenge->sperre);
            g.anhaenge->pfade.push_back(j["pfad"].get<std::string>());
        } else {
            // Without a path the file cannot go with the entry; say so instead of dropping it silently.
            app::melde_fehler(g.toasts, sprache::uebersetze(fuelle("{}: {}", {name, sprache::uebersetze("Der Server hat keinen Pfad für den Anhang geschickt.")})));
        }
    }
    {
        std::lock_guard l(g.anhaenge->sperre);
        // The test keeps the unsigned count from wrapping to a huge value. With two uploads
        // running, the first to end takes it from 2 to 1 and leaves the status to the other.
        if (g.anhaenge->laufend > 0) --g.anhaenge->laufend;
        if (g.anhaenge->laufend == 0) g.anhaenge->status.clear();
    }
    g.ctx.neu_zeichnen();
}

// `dateien` holds files already known, such as dropped ones; without a value the thread opens the
// file dialog first.
void starte_upload(SeitenKontext& k, EingangEntwurf& e, std::optional<std::vector<std::filesystem::path>> dateien) {
    UploadGriffe g{k.api, k.ctx, k.toasts, e.anhaenge};
    {
        std::lock_guard l(e.anhaenge->sperre);
        // Counted before the thread exists, so the send check later in the same frame already sees
        // the upload. Counting inside the thread would leave a gap in which the entry could go out
        // without its files.
        ++e.anhaenge->laufend;
    }
    std::thread([g, dateien = std::move(dateien)]() mutable {
        if (!dateien) {
            auto wahl = dateidialog::waehle_dateien(sprache::uebersetze("Fotos oder Dateien anhängen (bleiben im Original)"));
            if (auto* fehler = std::get_if<std::string>(&wahl)) {
                app::melde_fehler(g.toasts, *fehler);
                // An empty list instead of an early return: lade_hoch then uploads nothing but
                // still counts `laufend` down.
                dateien.emplace();
            } else {
                dateien = std::move(std::get<std::vector<std::filesystem::path>>(wahl));
            }
        }
        lade_hoch(g, *dateien);
    }).detach();
}

// The outcome travels back through `sendung.stand`, which the job's copy shares with the draft.
// The job never touches the draft itself; the composer clears text and paths in a later frame when
// it sees the confirmation.
void sende_eingang(SeitenKontext& k, nlohmann::json daten, seiten::Sendung sendung) {
    // Marks the draft as sending before the job starts, so a second press in the meantime finds it
    // busy.
    sendung.beginne();
    app::starte_auftrag(k, [daten = std::move(daten), sendung](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = app::sende_aktion_faden(g.api, g.datenbestand, "eingang.neu", daten);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            sendung.stand->store(SendeStand::Fehlgeschlagen);
            return *f;
        }
        app::melde(g.toasts, sprache::uebersetze("Im Eingang gespeichert – Claude arbeitet ihn beim nächsten Start ab"));
        sendung.stand->store(SendeStand::Bestaetigt);
        return std::nullopt;
    });
}

// Checks the path, reserves a name in the downloads folder and then fetches into it. The path
// check comes first, so a rejected path leaves nothing on disk.
void speichere_anhang(SeitenKontext& k, std::string pfad) {
    app::starte_auftrag(k, [pfad = std::move(pfad)](const app::Griffe& g) -> std::optional<ApiFehler> {
        // A stored path comes from the server: it may only name the file it points at.
        if (!herunterladen::ist_sicherer_serverpfad(pfad))
            return ApiFehler::als_text(sprache::uebersetze(fuelle("Ungültiger Anhangspfad: {}", {pfad})));
        auto ziel = herunterladen::reserviere_zielpfad(herunterladen::downloads_ordner(), anhang_name(pfad));
        if (auto* f = std::get_if<std::string>(&ziel)) return ApiFehler::als_text(*f);
        const auto& datei = std::get<std::filesystem::path>(ziel);
        auto r = g.api.lade_herunter(kodiere_pfad(pfad), datei);
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            std::error_code weg;
            // Removes the reserved file so that a failed download leaves no partial or empty one
            // behind. The error_code form does not throw, and the download's own error is the one
            // reported.
            std::filesystem::remove(datei, weg);
            return *f;
        }
        app::melde(g.toasts, sprache::uebersetze(fuelle("Gespeichert: {}", {herunterladen::anzeige(datei)})));
        return std::nullopt;
    });
}

}

// ---------------------------------------------------------------- composer

namespace {

using stil::Familie;
using zeichnen::abstand;

// The keys are what eintrag_daten sends as "art", and they match those art_name knows; a new kind
// has to be added in both places.
constexpr stil::Option ARTEN[] = {{"aufgabe", "Aufgabe"}, {"idee", "Idee"}, {"bug", "Bug"}, {"frage", "Frage"}};

// Draws from copies taken under the lock, so upload threads can go on appending meanwhile. Only
// the removal takes the lock again and changes the shared list.
void zeige_anhaenge(EingangEntwurf& e, const std::vector<std::string>& pfade, const std::string& status, bool sendet) {
    zeichnen::Fluss fluss;
    for (size_t i = 0; i < pfade.size(); ++i) {
        fluss.element("anhang" + std::to_string(i), [&] {
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
            stil::zeige(stil::klein(sprache::uebersetze(fuelle("Anhang: {}", {anhang_name(pfade[i])}))));
            ImGui::SameLine(0, 4);
            // While an entry is being sent its paths are already in the request, so removing one
            // here would no longer change what arrives.
            ImGui::BeginDisabled(sendet);
            bool weg = bausteine::knopf_klein("×").geklickt;
            ImGui::EndDisabled();
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) bausteine::tooltip("Anhang entfernen");
            if (weg) {
                std::lock_guard l(e.anhaenge->sperre);
                auto& liste = e.anhaenge->pfade;
                // By position and value: an upload that finished meanwhile only appended.
                if (i < liste.size() && liste[i] == pfade[i]) liste.erase(liste.begin() + static_cast<long>(i));
            }
        });
    }
    if (!status.empty()) bausteine::warnhinweis(status);
}

// `zeilen` goes into the widget names, which keeps composers of different heights apart. Returns
// true in the frame in which the send button was pressed; the caller decides whether sending is
// possible.
bool zeige_optionen(SeitenKontext& k, EingangEntwurf& e, int zeilen) {
    bool senden = false;
    std::string z = std::to_string(zeilen);
    zeichnen::Fluss fluss;
    fluss.element("art", [&] {
        ImGui::SetNextItemWidth(120);
        bausteine::auswahl_uebersetzt("art" + z, e.art, ARTEN);
    });
    fluss.element("wichtig", [&] {
        auto optionen = baue_wichtigkeit_optionen();
        std::vector<stil::Option> o;
        for (const auto& [s, n] : optionen) o.push_back({s, n});
        ImGui::SetNextItemWidth(170);
        bausteine::auswahl("wichtig" + z, e.wichtigkeit, o);
    });
    fluss.element("projekt", [&] {
        std::string kein = sprache::uebersetze("Kein Projekt");
        std::vector<stil::Option> o{{"", kein}};
        const auto& projekte = k.daten.projekte;
        // The order needs every name lower-cased: derived with the records, off this thread.
        const std::vector<uint32_t>& positionen = seiten::projekte::abgeleitet(k.daten).basis->projekte->nach_name;
        // Closed, the box only needs the chosen entry's label; the whole list is built while it is open.
        std::string kennung = "##projekt" + z;
        // ImGui names a combo's popup by hashing "##ComboPopup" with the combo's own ID as seed.
        // The same hash here tells whether the list is open before the box is drawn. `kennung`
        // must give the same ID as the box below, or the full list would never be built.
        bool offen = ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, ImGui::GetID(kennung.c_str())), 0);
        if (offen) {
            o.reserve(positionen.size() + 1);
            for (uint32_t i : positionen)
                if (i < projekte.size()) o.push_back({projekte[i].id, projekte[i].name});
        } else if (const Projekt* p = seiten::projekte::finde_projekt(k.daten, e.projekt); p && !p->archiviert) {
            // A missing or archived project adds nothing, so just "Kein Projekt" is on offer while
            // the box is closed.
            o.push_back({p->id, p->name});
        }
        ImGui::SetNextItemWidth(200);
        bausteine::auswahl("projekt" + z, e.projekt, o);
    });
    fluss.element("anhaengen", [&] {
        if (bausteine::knopf_klein("Datei anhängen")) starte_upload(k, e, std::nullopt);
        if (ImGui::IsItemHovered()) bausteine::tooltip("Fotos oder Dateien im Original anhängen (nichts wird verkleinert)");
    });
    zeichnen::rechtsbuendig("senden" + z, [&] { senden = sendeknopf("In den Eingang", e.sendung); });
    return senden;
}

}

// Order within a frame matters: dropped files first, then the text field, which also reports a
// confirmed send, then the attachments, and sending last. Enter in the field and the button lead
// to the same send path at the end.
void zeige_neu_feld(SeitenKontext& k, EingangEntwurf& e, int zeilen, std::string_view hinweis) {
    std::string feld = "##eingang_feld" + std::to_string(zeilen);
    if (auto abgelegt = dateiablage::nimm(); !abgelegt.empty()) starte_upload(k, e, std::move(abgelegt));
    Verfassen v = verfasserfeld(feld.c_str(), e.text, hinweis, zeilen, e.sendung);
    if (v.bestaetigt) {
        // With the text go exactly the paths that were sent with it.
        std::lock_guard l(e.anhaenge->sperre);
        auto& liste = e.anhaenge->pfade;
        // Removes one occurrence for each sent path. With a and b sent and c uploaded meanwhile, c
        // stays for the next entry.
        for (const auto& p : e.gesendet)
            if (auto it = std::find(liste.begin(), liste.end(), p); it != liste.end()) liste.erase(it);
        e.gesendet.clear();
    }
    const bool sendet = e.sendung.laeuft();
    bool senden = v.senden;
    abstand(4);
    std::vector<std::string> pfade;
    std::string status;
    unsigned laufend = 0;
    {
        // Takes a copy and lets go of the lock, so that drawing does not hold up the upload
        // threads.
        std::lock_guard l(e.anhaenge->sperre);
        pfade = e.anhaenge->pfade;
        status = e.anhaenge->status;
        laufend = e.anhaenge->laufend;
    }
    if (!pfade.empty() || !status.empty()) {
        zeige_anhaenge(e, pfade, status, sendet);
        abstand(4);
    }
    senden |= zeige_optionen(k, e, zeilen);
    if (!senden || sendet || laufend > 0) return;
    {
        std::lock_guard l(e.anhaenge->sperre);
        // Read again because drawing the options may have started an upload or the user may have
        // removed an attachment since the first copy. Paths and count come from the same locked
        // moment, so the list sent is complete.
        pfade = e.anhaenge->pfade;
        if (e.anhaenge->laufend > 0) return;
    }
    auto daten = eintrag_daten(e, pfade);
    if (!daten) return;
    // Remembers this exact list for the confirmation, because the shared one may have grown by
    // then.
    e.gesendet = pfade;
    sende_eingang(k, std::move(*daten), e.sendung);
}

// ---------------------------------------------------------------- page

namespace {

// Small texts and links beside the 20-point chips sit on their middle line.
void auf_markenhoehe() { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 3); }

void zeige_eintrag_inhalt(SeitenKontext& k, const EingangEintrag& e) {
    stil::Farben f = stil::farben();
    // Gives null both for an entry without a project and for an ID that is not found; the callers
    // then leave the link out.
    auto projekt_von = [&](const std::optional<std::string>& id) -> const Projekt* {
        return id ? seiten::projekte::finde_projekt(k.daten, *id) : nullptr;
    };
    zeichnen::Fluss fluss;
    auto marke = status_marke(e.status, f, stil::HELL.load());
    fluss.element("status", [&] { bausteine::marke(marke.text, marke.farbe); });
    fluss.element("art", [&] { bausteine::marke(art_name(e.art), f.text_leise); });
    // "mittel" is treated as the ordinary level and gets no chip, so the ones shown stand out.
    if (!e.wichtigkeit.empty() && e.wichtigkeit != "mittel")
        fluss.element("wichtig", [&] { bausteine::marke(wichtigkeit_name(e.wichtigkeit), stil::prioritaet_farbe(e.wichtigkeit)); });
    if (const Projekt* p = projekt_von(e.projekt))
        fluss.element("projekt", [&] {
            auf_markenhoehe();
            if (zeichnen::link(p->name, Familie::Proportional, 12)) k.navigation = Navigation::zu_projekt(p->id);
        });
    fluss.element("alter", [&] {
        auf_markenhoehe();
        stil::zeige(stil::klein(format::vor_wann(e.erstellt)));
        if (ImGui::IsItemHovered()) bausteine::tooltip_roh(format::zeitpunkt(e.erstellt));
    });
    // Entries by "ich" or without an author carry no name; only others are credited.
    if (!e.wer.empty() && e.wer != "ich")
        fluss.element("wer", [&] {
            auf_markenhoehe();
            stil::zeige(stil::klein(sprache::uebersetze(fuelle("von {}", {bausteine::agent_name(e.wer)}))));
        });
    zeichnen::umbrochen(e.text, f.text);
    if (!e.anhaenge.empty()) {
        zeichnen::Fluss anhaenge;
#pragma GCC diagnostic push  // "text" + std::string: a known false positive of GCC 12's -Wrestrict
#pragma GCC diagnostic ignored "-Wrestrict"
        for (size_t i = 0; i < e.anhaenge.size(); ++i)
            anhaenge.element("a" + std::to_string(i), [&] {
                if (bausteine::knopf_klein(fuelle("Anhang: {}", {anhang_name(e.anhaenge[i])})))
                    speichere_anhang(k, e.anhaenge[i]);
                if (ImGui::IsItemHovered()) bausteine::tooltip("Nach Downloads speichern");
            });
#pragma GCC diagnostic pop
    }
    if (e.ergebnis && !e.ergebnis->empty()) {
        flaeche::Rahmen r{stil::mal(f.gut, 0.12f), f.gut, 4, ImVec2(10, 6), 0};
        flaeche::zeige(r, ImGui::GetContentRegionAvail().x - 20, [&] {
            zeichnen::umbrochen(fuelle("{} {}", {sprache::uebersetze("Ergebnis:"), *e.ergebnis}), f.text, Familie::Proportional, 13);
            // The result has a project of its own, which may differ from the one the entry was
            // filed under above.
            if (const Projekt* p = projekt_von(e.ergebnis_projekt))
                if (zeichnen::link(fuelle("→ {}", {p->name}), Familie::Proportional, 13)) k.navigation = Navigation::zu_projekt(p->id);
        });
    }
}

void zeige_eintrag_aktionen(SeitenKontext& k, EingangZustand& z, const EingangEintrag& e) {
    stil::Farben f = stil::farben();
    if (e.status == "neu" || e.status == "gelesen") {
        if (bausteine::knopf_klein("Erledigt")) app::sende_aktion(k, "eingang.update", {{"id", e.id}, {"status", "erledigt"}});
        if (ImGui::IsItemHovered()) bausteine::tooltip("Selbst als erledigt markieren");
    } else if (bausteine::knopf_klein("Wieder öffnen")) {
        app::sende_aktion(k, "eingang.update", {{"id", e.id}, {"status", "neu"}});
    }
    // One ID for the whole page, so at most one row asks for confirmation; pressing "Löschen" on
    // another row moves the question there. An empty optional equals no ID.
    if (z.loeschen_id == e.id) {
        ImGui::PushFont(stil::schrift(Familie::Proportional, 12));
        ImGui::PushStyleColor(ImGuiCol_Text, f.fehler.vec4());
        ImGui::PushStyleColor(ImGuiCol_Border, f.fehler.vec4());
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        bool ja = ImGui::Button(sprache::uebersetze("Wirklich löschen").c_str());
        ImGui::PopStyleVar();
        // Two colours were pushed above, so two are popped. The counts must match, or the red
        // would carry over to what is drawn next.
        ImGui::PopStyleColor(2);
        ImGui::PopFont();
        ImGui::SameLine();
        bool nein = bausteine::knopf_klein("Nein").geklickt;
        if (ja) app::sende_aktion(k, "eingang.loeschen", {{"id", e.id}});
        // Either answer ends the question, and deleting does not wait for the server before doing
        // so.
        if (ja || nein) z.loeschen_id.reset();
    } else if (bausteine::knopf_klein("Löschen")) {
        z.loeschen_id = e.id;
    }
}

void zeige_liste(SeitenKontext& k, EingangZustand& z) {
    const auto& eintraege = k.daten.eingang;
    const Ableitung& a = abgeleitet(k.daten);
    const auto f = static_cast<size_t>(z.filter) % 3;
    const std::vector<uint32_t>& plaetze = a.plaetze[f];
    if (plaetze.empty()) {
        bausteine::leerhinweis(z.filter == EingangFilter::Offen ? "Nichts offen. Schreib oben rein, was Claude machen soll."
                                                                : "Hier ist noch nichts.");
        return;
    }
    auto zeile = [&](size_t i) {
        // Guards against a position beyond the current entries; such a row is left blank instead
        // of reading past the end.
        if (plaetze[i] >= eintraege.size()) return;
        const EingangEintrag& e = eintraege[plaetze[i]];
        // The buttons carry the same labels in each row, so the entry's ID is needed to tell them
        // apart for ImGui.
        ImGui::PushID(e.id.c_str());
        bausteine::trennlinie();
        abstand(6);
        // Leaves 170 for the buttons but never gives the text less than 200: 900 wide makes 730,
        // 300 wide makes 200 instead of 130.
        float breite = std::max(ImGui::GetContentRegionAvail().x - 170, 200.0f);
        zeichnen::zweispaltig(breite, 12, [&] { zeige_eintrag_inhalt(k, e); }, [&] { zeige_eintrag_aktionen(k, z, e); });
        abstand(6);
        ImGui::PopID();
    };
    // Rows differ in height; one not drawn yet counts with the height of a short entry.
    const uint64_t version = k.daten.stand[abschnitt_nummer("eingang")] * 3 + f;
    zeilen::zeige(z.hoehen, version, {plaetze.size(), [&](size_t i) { return a.schluessel[f][i]; }, [](size_t) { return 90.0f; }, zeile});
}

}

EingangFilter zeige(SeitenKontext& k, EingangZustand& z) {
    // A load error is shown above the page, which is still drawn with the entries at hand.
    if (auto it = k.daten.fehler.find("eingang"); it != k.daten.fehler.end()) bausteine::fehlerhinweis(it->second);
    bausteine::karte("Neuer Punkt", [&] {
        zeige_neu_feld(k, z.entwurf, 4, "Was soll Claude machen? Enter speichert, Umschalt+Enter ist eine neue Zeile.");
    });
    abstand(12);
    const Zaehlung& n = abgeleitet(k.daten).zahl;
    // A click is collected here and written to z.filter after both cards, so the chips and the
    // list show the same filter within one frame; the new one appears in the next.
    EingangFilter neu = z.filter;
    auto chips = [&] {
        const std::tuple<EingangFilter, const char*, size_t> wahl[] = {
            {EingangFilter::Offen, "Offen", n.offen}, {EingangFilter::Erledigt, "Erledigt", n.erledigt}, {EingangFilter::Alle, "Alle", n.alle}};
        bool erstes = true;
        for (auto [f, name, zahl] : wahl) {
            if (!erstes) ImGui::SameLine();
            erstes = false;
            if (bausteine::umschalter(z.filter == f, sprache::uebersetze(fuelle("{} ({})", {name, std::to_string(zahl)})))) neu = f;
        }
    };
    bausteine::karte("Eingang", chips, [&] { zeige_liste(k, z); });
    z.filter = neu;
    return z.filter;
}

}
