/*
 * Shows one folder of the server's file store and uploads, downloads, renames, deletes and shares
 * its entries. Network work and file dialogs run in the background on copies of shared slots, into
 * which they put their results; zeige takes a snapshot of those slots and draws from it. A click
 * on a folder only notes a target, which is applied at the end of the frame, and the next frame
 * sees that `ordner` differs from `geladen_fuer` and starts a load. The upload status has three
 * states: none, a text while work is running, and an empty text at its end, which makes zeige
 * reload the folder once.
 */
#include "seiten/dateien.h"

#include <filesystem>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "api.h"
#include "auftrag.h"
#include "bausteine.h"
#include "dateiablage.h"
#include "format.h"
#include "plattform/dateidialog.h"
#include "plattform/zwischenablage.h"
#include "seiten/gemeinsam.h"
#include "seiten/zeichnen.h"
#include "sprache.h"
#include "stil.h"
#include "text.h"
#include "tresor.h"

namespace seiten::dateien {

// ---------------------------------------------------------------- jobs

std::optional<ApiFehler> lade_ordner(const ApiKlient& api, const ListenSlot& liste, const std::string& ordner,
                                      uint64_t nummer) {
    auto r = api.hol_json("/api/dateien?pfad=" + kodiere_url(ordner));
    // The slot is left alone on failure and the caller decides: starte_laden puts the error in
    // place of the table, aendere keeps the table.
    if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
    // Several loads can be under way and finish in another order than they began, so the result is
    // handed over with the folder and number of its request.
    nimm_ergebnis(*liste, ordner, nummer, eintraege(std::get<nlohmann::json>(r)));
    return std::nullopt;
}

std::optional<ApiFehler> lade_freigaben(const ApiKlient& api, const LadeSlot& freigaben) {
    auto r = api.hol_json("/api/freigaben");
    if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
    // Locked only once the reply is there: zeige takes the same lock every frame and would
    // otherwise stand still for the length of the request.
    std::lock_guard l(freigaben->sperre);
    freigaben->stand = eintraege(std::get<nlohmann::json>(r));
    return std::nullopt;
}

// Used for links just created and for those copied from the list. `tage` only picks the message:
// with a value it names the validity, without one it just says that the link was copied.
void kopiere_link(const Toasts& toasts, std::string_view basis, const nlohmann::json& freigabe,
                  std::optional<uint32_t> tage) {
    // A reply without a token has no link: copying the bare prefix would report a link that is none.
    auto link = link_von(basis, freigabe);
    if (!link) {
        app::melde_fehler(toasts, sprache::uebersetze("Der Server hat keinen Link geschickt."));
        return;
    }
    zwischenablage::setze(*link);
    app::melde(toasts, sprache::uebersetze(tage ? link_meldung(*tage) : std::string("Link kopiert")));
}

namespace {

// Goes through UTF-8 because path::string() may use the system's code page on Windows and fail on
// names outside it. u8string yields char8_t, hence the cast.
std::string dateiname(const std::filesystem::path& p) {
    auto u8 = p.filename().u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

// Both parts are encoded because names may hold characters with a meaning in a query: a plain
// "a&b.jpg" would end the name at "a".
std::string hochlade_pfad(std::string_view ordner, std::string_view name) {
    return "/api/dateien/hochladen?pfad=" + kodiere_url(ordner) + "&name=" + kodiere_url(name);
}

void setze_status(const Slot<std::string>& status, const GuiKontext& ctx, std::optional<std::string> text) {
    // No text becomes an empty string, not an empty slot: this is the end signal zeige waits for.
    // The repaint makes sure a frame comes to see it even when the user does nothing.
    app::lege_ab(status, std::optional<std::string>(text.value_or("")));
    ctx.neu_zeichnen();
}

}

void lade_hoch(const ApiKlient& api, const GuiKontext& ctx, const Toasts& toasts, const Slot<std::string>& status,
               const std::string& ordner, const std::vector<std::filesystem::path>& dateien) {
    for (const auto& datei : dateien) {
        std::string name = dateiname(datei);
        app::lege_ab(status, std::optional<std::string>(sprache::uebersetze(fuelle("Lädt hoch: {} …", {name}))));
        ctx.neu_zeichnen();
        auto r = api.lade_hoch(hochlade_pfad(ordner, name), datei);
        // A failed file is reported and the loop goes on, as each file stands for itself here;
        // compare sende_per_link, which stops.
        if (auto* f = std::get_if<ApiFehler>(&r)) app::melde_fehler(toasts, fuelle("{}: {}", {name, f->text()}));
        else app::melde(toasts, sprache::uebersetze(fuelle("Hochgeladen: {}", {name})));
    }
    // Reached with an empty list as well, for instance after a cancelled file dialog; that costs
    // one reload of the folder.
    setze_status(status, ctx, std::nullopt);
}

void sende_per_link(const ApiKlient& api, const GuiKontext& ctx, const Toasts& toasts, const Slot<std::string>& status,
                    const LadeSlot& freigaben, uint32_t tage, const std::vector<std::filesystem::path>& dateien,
                    std::chrono::system_clock::time_point jetzt) {
    if (dateien.empty()) return;
    // Worked out once from the one time passed in, so all files land in the same folder even if
    // the upload runs past midnight.
    std::string ordner = sende_ordner(jetzt);
    for (size_t i = 0; i < dateien.size(); ++i) {
        std::string name = dateiname(dateien[i]);
        setze_status(status, ctx, sprache::uebersetze(fuelle("Lädt hoch {}/{}: {} …",
                                                              {std::to_string(i + 1), std::to_string(dateien.size()), name})));
        auto r = api.lade_hoch(hochlade_pfad(ordner, name), dateien[i]);
        // The first failure ends everything, because the link covers the whole folder and would
        // otherwise be given out with files lacking. What was uploaded before it stays on the
        // server.
        if (auto* f = std::get_if<ApiFehler>(&r)) {
            app::melde_fehler(toasts, fuelle("{}: {}", {name, f->text()}));
            // Needed on this way out too: without the end signal the last "Lädt hoch" text would
            // stay on the page.
            setze_status(status, ctx, std::nullopt);
            return;
        }
    }
    setze_status(status, ctx, sprache::uebersetze("Link wird erstellt …"));
    auto r = api.sende_json("/api/freigaben", nlohmann::json{{"pfad", ordner}, {"tage", tage}});
    if (auto* f = std::get_if<ApiFehler>(&r)) {
        app::melde_fehler(toasts, sprache::uebersetze(fuelle("Link nicht angelegt: {}", {f->text()})));
    } else {
        kopiere_link(toasts, api.basis, std::get<nlohmann::json>(r), tage);
        // The link is already created and copied, so a failed reload of the list is passed over
        // and the old list stays.
        lade_freigaben(api, freigaben);
    }
    setze_status(status, ctx, std::nullopt);
}

// ---------------------------------------------------------------- drawing

namespace {

using zeichnen::abstand;

void leise(std::string_view deutsch) {
    stil::zeige(stil::Stiltext{sprache::uebersetze(deutsch), std::nullopt, 12, stil::farben().text_leise});
}

// Listing, folder changes and their reload: the reload keeps the old table until it arrives.
void starte_laden(SeitenKontext& k, const DateienZustand& z) {
    // The number is drawn here and not in the job, so numbers follow the order of the requests and
    // not the order in which jobs happen to run.
    uint64_t nr = beginne_laden(*z.liste, z.ordner);
    app::starte_auftrag(k, [liste = z.liste, ordner = z.ordner, nr](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto f = lade_ordner(g.api, liste, ordner, nr);
        // The error goes into the slot as well as to the job's caller; otherwise a first load that
        // failed would leave the page at "Lade …".
        if (f) nimm_ergebnis(*liste, ordner, nr, Fehler{f->text()});
        return f;
    });
}

void aendere(SeitenKontext& k, const DateienZustand& z, std::string pfad, nlohmann::json body) {
    // The folder is copied at the click, so the reload afterwards is for the folder that was
    // changed, even if the user has moved on since.
    app::starte_auftrag(k, [liste = z.liste, ordner = z.ordner, pfad = std::move(pfad),
                            body = std::move(body)](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json(pfad, body);
        if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
        // The number is taken after the change went through, so this listing ranks as newer than a
        // load begun earlier, which may still lack the change.
        lade_ordner(g.api, liste, ordner, naechste_nummer(*liste));  // quiet: a failed reload keeps the table
        return std::nullopt;
    });
}

void teile(SeitenKontext& k, const DateienZustand& z, std::string pfad, uint32_t tage) {
    app::starte_auftrag(k, [freigaben = z.freigaben, pfad = std::move(pfad), tage](const app::Griffe& g) -> std::optional<ApiFehler> {
        auto r = g.api.sende_json("/api/freigaben", nlohmann::json{{"pfad", pfad}, {"tage", tage}});
        if (auto* f = std::get_if<ApiFehler>(&r)) return *f;
        kopiere_link(g.toasts, g.api.basis, std::get<nlohmann::json>(r), tage);
        lade_freigaben(g.api, freigaben);
        return std::nullopt;
    });
}

void lade_herunter(SeitenKontext& k, std::string pfad, std::string name) {
    app::starte_auftrag(k, [pfad = std::move(pfad), name = std::move(name)](const app::Griffe& g) {
        return herunterladen::lade_in_downloads(g.api, "/api/dateien/laden?pfad=" + kodiere_url(pfad), name, g.toasts);
    });
}

void starte_upload(SeitenKontext& k, const DateienZustand& z, std::optional<std::vector<std::filesystem::path>> dateien) {
    auto g = app::griffe(k);
    // The job gets copies of the handles, the slot and the folder as they are now. Files therefore
    // go to the folder shown at the click, however long the dialog stays open.
    app::im_hintergrund(k.ctx, [g, status = z.status, ordner = z.ordner, dateien = std::move(dateien)] {
        std::vector<std::filesystem::path> liste;
        if (dateien) {
            liste = *dateien;
        } else {
            // The dialog waits for the user, which is why it runs here in the background and not
            // in the frame.
            auto w = dateidialog::waehle_dateien(sprache::uebersetze("Dateien zum Hochladen wählen"));
            if (auto* f = std::get_if<std::string>(&w)) app::melde_fehler(g.toasts, *f);
            else liste = std::get<std::vector<std::filesystem::path>>(w);
        }
        lade_hoch(g.api, g.ctx, g.toasts, status, ordner, liste);
    });
}

void starte_senden(SeitenKontext& k, const DateienZustand& z, uint32_t tage) {
    auto g = app::griffe(k);
    // No folder is copied here, unlike in starte_upload: sende_per_link picks its own by date,
    // whatever folder is shown.
    app::im_hintergrund(k.ctx, [g, status = z.status, freigaben = z.freigaben, tage] {
        auto w = dateidialog::waehle_dateien(sprache::uebersetze("Dateien oder Fotos zum Senden wählen (bleiben im Original)"));
        if (auto* f = std::get_if<std::string>(&w)) {
            app::melde_fehler(g.toasts, *f);
            return;
        }
        sende_per_link(g.api, g.ctx, g.toasts, status, freigaben, tage, std::get<std::vector<std::filesystem::path>>(w),
                       std::chrono::system_clock::now());
    });
}

// Striped rows 18 and 6 apart, a header of three small labels and an empty actions column.
bool beginne_tabelle(const char* id, std::initializer_list<const char*> koepfe) {
    // On false nothing has been opened or pushed, so callers return at once; beende_tabelle
    // belongs only to a true result.
    if (!ImGui::BeginTable(id, 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) return false;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(9, 3));
    ImGui::TableNextRow();
    for (const char* kopf : koepfe) {
        ImGui::TableNextColumn();
        stil::zeige(stil::klein(sprache::uebersetze(kopf)));
    }
    ImGui::TableNextColumn();
    return true;
}

void beende_tabelle() {
    ImGui::PopStyleVar();
    ImGui::EndTable();
}

void zeige_link_aktionen(SeitenKontext& k, DateienZustand& z, const nlohmann::json& f) {
    // json::value throws on anything but an object, so that is tested first. An entry without the
    // field counts as still valid.
    bool abgelaufen = f.is_object() && f.value("abgelaufen", false) == true;
    if (!abgelaufen) {
        if (bausteine::knopf_klein("Kopieren")) kopiere_link(k.toasts, k.api.basis, f, std::nullopt);
        ImGui::SameLine();
    }
    std::string id = lies_textfeld(f, "id");
    // The id of the link is passed along with the one shared state, so that a pending confirmation
    // is tied to this link and not to a row number.
    if (bausteine::bestaetigen_knopf(z.zurueckziehen_bestaetigen, id, "Zurückziehen", "Wirklich zurückziehen")) {
        app::starte_auftrag(k, [freigaben = z.freigaben, id](const app::Griffe& g) -> std::optional<ApiFehler> {
            auto r = g.api.sende_json("/api/freigaben/loeschen", nlohmann::json{{"id", id}});
            if (auto* fe = std::get_if<ApiFehler>(&r)) return *fe;
            lade_freigaben(g.api, freigaben);
            return std::nullopt;
        });
    }
}

void zeige_linkliste(SeitenKontext& k, DateienZustand& z, const Daten& liste) {
    if (!beginne_tabelle("linkliste", {"Was", "Gültig bis", "Abrufe"})) return;
    for (size_t i = 0; i < liste.size(); ++i) {
        const auto& f = liste[i];
        // The buttons carry the same labels in each row; the link's id keeps them apart and stays
        // with the link when rows above it vanish.
        ImGui::PushID(lies_textfeld(f, "id").c_str());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        bausteine::text_roh((ist_ordner(f) ? "▸ " : "") + lies_textfeld(f, "name"));
        ImGui::TableNextColumn();
        bool abgelaufen = f.is_object() && f.value("abgelaufen", false) == true;
        stil::zeige(stil::klein(abgelaufen ? sprache::uebersetze("abgelaufen") : format::zeitpunkt(lies_textfeld(f, "bis"))));
        ImGui::TableNextColumn();
        bausteine::text_roh(std::to_string(abrufe(f)));
        ImGui::TableNextColumn();
        zeige_link_aktionen(k, z, f);
        ImGui::PopID();
    }
    beende_tabelle();
}

void zeige_links(SeitenKontext& k, DateienZustand& z) {
    Ladestand stand;
    {
        // Copied under the lock and drawn from the copy, as jobs replace this list from other
        // threads at any time.
        std::lock_guard l(z.freigaben->sperre);
        stand = z.freigaben->stand;
    }
    bausteine::trennlinie();
    if (std::holds_alternative<Laedt>(stand)) leise("Lade Links …");
    else if (auto* f = std::get_if<Fehler>(&stand)) bausteine::fehlerhinweis(*f);
    else if (auto& d = std::get<Daten>(stand); d.empty())
        leise("Keine Links. Bei einer Datei oder einem Ordner „Teilen“ wählen oder oben „Senden“.");
    else zeige_linkliste(k, z, d);
    bausteine::trennlinie();
}

void zeige_datei_aktionen(SeitenKontext& k, DateienZustand& z, const nlohmann::json& e, const std::string& name,
                          const std::string& pfad, uint32_t tage) {
    bool ordner = ist_ordner(e);
    if (!ordner) {
        if (bausteine::knopf_klein("Herunterladen")) lade_herunter(k, pfad, name);
        ImGui::SameLine();
    }
    if (bausteine::knopf_klein("Teilen")) teile(k, z, pfad, tage);
    bausteine::tooltip("Link zum Weitergeben anlegen und kopieren (Original)");
    ImGui::SameLine();
    // Only one rename is open at a time, and it is found by the entry's old name; the other rows
    // go on showing their button.
    if (z.umbenennen && z.umbenennen->first == name) {
        // exchange clears the flag as it is read, so the field takes the keyboard once and not
        // again in every frame.
        if (std::exchange(z.umbenennen_fokus, false)) zeichnen::nimm_tastatur();
        ImGui::SetNextItemWidth(160);
        // The whole name is selected at every open, so what is typed replaces it.
        ImGui::InputText("##umbenennen", &z.umbenennen->second, ImGuiInputTextFlags_AutoSelectAll);
        ImGui::SameLine();
        if (bausteine::knopf_klein("OK")) {
            // Without a body nothing is sent and the field stays open with its text, so the name
            // can be corrected.
            if (auto body = umbenennen_body(z.ordner, z.umbenennen->first, z.umbenennen->second)) {
                aendere(k, z, "/api/dateien/umbenennen", std::move(*body));
                z.umbenennen.reset();
            }
        }
        ImGui::SameLine();
        if (bausteine::knopf_klein("Abbrechen")) z.umbenennen.reset();
    } else if (bausteine::knopf_klein("Umbenennen")) {
        // The first name stays as the key and as the old name for the request; the second is what
        // the field edits.
        z.umbenennen = std::make_pair(name, name);
        z.umbenennen_fokus = true;
    }
    ImGui::SameLine();
    // Confirmed by full path, so a file of the same name in another folder does not take over the
    // pending confirmation.
    if (bausteine::bestaetigen_knopf(z.loeschen_bestaetigen, pfad, "Löschen",
                                     ordner ? "Ordner samt Inhalt löschen" : "Wirklich löschen"))
        aendere(k, z, "/api/dateien/loeschen", nlohmann::json{{"pfad", pfad}, {"ordner", ordner}});
}

void zeige_dateiliste(SeitenKontext& k, DateienZustand& z, const std::vector<const nlohmann::json*>& zeilen, uint32_t tage,
                      std::optional<std::string>& ziel) {
    if (!beginne_tabelle("dateiliste", {"Name", "Größe", "Geändert"})) return;
    // Only the rows in sight are laid out, each one line high; the open rename field makes its
    // row a little taller, which the clipper does not know: that much is added at the end.
    ImGuiListClipper clipper;
    clipper.Begin(int(zeilen.size()));
    float mehr = 0, oben_davor = 0;
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const nlohmann::json* e = zeilen[size_t(i)];
            std::string name = lies_textfeld(*e, "name");
            std::string pfad = voller_pfad(z.ordner, name);
            ImGui::PushID(pfad.c_str());
            ImGui::TableNextRow();
            float oben = ImGui::GetCurrentTable()->RowPosY1;
            // A row's height is known only from where the next one starts: with rows of 28, a gap
            // of 34 adds 6 to `mehr`. The half pixel absorbs rounding, and the first row of a
            // range is left out because `oben_davor` then belongs to another range.
            if (i > clipper.DisplayStart && oben - oben_davor > clipper.ItemsHeight + 0.5f) mehr += oben - oben_davor - clipper.ItemsHeight;
            oben_davor = oben;
            ImGui::TableNextColumn();
            if (ist_ordner(*e)) {
                // Only noted: `z.ordner` is still needed for the paths of the remaining rows.
                if (zeichnen::link(fuelle("▸ {}", {name}), stil::Familie::Proportional, stil::GROESSE_TEXT)) ziel = pfad;
            } else {
                bausteine::text_roh(name);
            }
            ImGui::TableNextColumn();
            if (!ist_ordner(*e))
                stil::zeige(stil::Stiltext{formatiere_groesse(groesse(*e)), std::nullopt, 12, std::nullopt});
            ImGui::TableNextColumn();
            stil::zeige(stil::klein(format::zeitpunkt(lies_textfeld(*e, "geaendert"))));
            ImGui::TableNextColumn();
            zeige_datei_aktionen(k, z, *e, name, pfad, tage);
            ImGui::PopID();
        }
    }
    if (mehr > 0) {
        // One blank row makes up the missing height, and its background is made transparent so
        // that no stripe shows.
        ImGui::TableNextRow(0, mehr);
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, IM_COL32(0, 0, 0, 0));
    }
    beende_tabelle();
}

void zeige_pfadleiste(const std::vector<std::string>& teile, std::optional<std::string>& ziel) {
    // An empty target is the top folder, while a target without a value means that nothing was
    // clicked.
    if (bausteine::knopf_klein("Google Drive")) ziel = std::string();
    for (size_t i = 0; i < teile.size(); ++i) {
        ImGui::SameLine();
        stil::zeige(stil::klein("/"));
        ImGui::SameLine();
        // Names can repeat along a path, as in "Fotos/2023/Fotos", so the place serves as the id.
        ImGui::PushID(int(i));
        ImGui::PushFont(stil::schrift(stil::Familie::Proportional, 12));
        if (ImGui::Button(teile[i].c_str(), ImVec2(0, 22))) ziel = bis_segment(teile, i);
        ImGui::PopFont();
        ImGui::PopID();
    }
}

void zeige_gueltigkeit(DateienZustand& z, uint32_t tage) {
    leise("Teilen: Link gültig für");
    for (auto [n, text] : {std::pair<uint32_t, const char*>{1, "1 Tag"}, {7, "7 Tage"}, {30, "30 Tage"}}) {
        ImGui::SameLine();
        std::string t = sprache::uebersetze(text);
        // Sized to its text, because a Selectable otherwise takes the rest of the line and leaves
        // no room for the next choice.
        if (ImGui::Selectable(t.c_str(), tage == n, 0, ImGui::CalcTextSize(t.c_str()))) z.tage = n;
    }
    ImGui::SameLine();
    leise("· Originale, nichts wird komprimiert");
}

}

void zeige(SeitenKontext& k, DateienZustand& z) {
    // 1. Reload when the folder changed or an upload ended (the empty status).
    bool ende_upload = false;
    {
        std::lock_guard l(z.status->sperre);
        // True only for a status that is present and empty; none at all means no upload, a text
        // means one is still running.
        ende_upload = z.status->wert && z.status->wert->empty();
    }
    if (z.geladen_fuer != z.ordner || ende_upload) {
        // Takes the end signal away before loading; left in place, it would start another load in
        // every frame.
        app::lege_ab(z.status, std::optional<std::string>());
        z.geladen_fuer = z.ordner;
        starte_laden(k, z);
    }
    // 2. The share links, once per run.
    if (!z.links_geladen) {
        // Set before the job starts, so the following frames do not start more of them. A failed
        // load is not repeated from here; the list is fetched again after a link is created or
        // withdrawn.
        z.links_geladen = true;
        app::starte_auftrag(k, [freigaben = z.freigaben](const app::Griffe& g) -> std::optional<ApiFehler> {
            auto f = lade_freigaben(g.api, freigaben);
            if (f) {
                std::lock_guard l(freigaben->sperre);
                // The first load has no older list to fall back on, so its error is shown in place
                // of the list. The later reloads leave the slot as it is on failure.
                freigaben->stand = Fehler{f->text()};
            }
            return f;
        });
    }
    // 3. Files dropped onto the window while this page is shown.
    std::vector<std::filesystem::path> gezogen;
    for (auto& p : dateiablage::nimm()) {
        std::error_code fehler;
        // Dropped folders are left out. With the error_code a path that cannot be read gives false
        // instead of throwing in the middle of a frame.
        if (std::filesystem::is_regular_file(p, fehler)) gezogen.push_back(std::move(p));
    }
    if (!gezogen.empty()) starte_upload(k, z, std::move(gezogen));

    auto teile = segmente(z.ordner);
    uint32_t tage = gezeigte_tage(z.tage);
    size_t aktiv = 0;
    {
        std::lock_guard l(z.freigaben->sperre);
        // Stays 0 while the links are loading or after an error, and the button then reads just
        // "Links".
        if (auto* d = std::get_if<Daten>(&z.freigaben->stand)) aktiv = aktive_links(*d);
    }
    std::optional<std::string> status = app::kopie(z.status);
    std::shared_ptr<const Ladestand> geteilt;
    {
        std::lock_guard l(z.liste->sperre);
        // Only the pointer is copied under the lock. Holding it keeps this listing alive for the
        // whole frame, even when a job puts a new one in the slot meanwhile; `liste` and the row
        // pointers depend on that.
        geteilt = z.liste->stand;
    }
    const Ladestand& liste = *geteilt;

    std::optional<std::string> ziel;
    bausteine::Zeichnung werkzeuge = [&] {
            ImGui::SetNextItemWidth(200);
            ImGui::InputTextWithHint("##suche", sprache::uebersetze("In diesem Ordner suchen").c_str(), &z.suche);
            ImGui::SameLine();
            ImGui::SetNextItemWidth(150);
            ImGui::InputTextWithHint("##neuer_ordner", sprache::uebersetze("Neuer Ordner").c_str(), &z.neuer_ordner);
            ImGui::SameLine();
            if (bausteine::knopf_klein("Anlegen")) {
                // The typed name is cleared only when it gave a request; a name that gives none
                // stays in the field.
                if (auto body = neuer_ordner_body(z.ordner, z.neuer_ordner)) {
                    aendere(k, z, "/api/dateien/ordner", std::move(*body));
                    zeichnen::leere_feld(z.neuer_ordner, "##neuer_ordner");
                }
            }
            ImGui::SameLine();
            if (bausteine::knopf_klein(aktiv ? fuelle("Links ({})", {std::to_string(aktiv)}) : std::string("Links")))
                z.links_zeigen = !z.links_zeigen;
            bausteine::tooltip("Freigabe-Links ansehen oder zurückziehen");
            ImGui::SameLine();
            if (bausteine::knopf_klein("Senden")) starte_senden(k, z, tage);
            bausteine::tooltip("Dateien oder Fotos im Original per Link verschicken");
            ImGui::SameLine();
            if (bausteine::hauptknopf("Hochladen")) starte_upload(k, z, std::nullopt);
    };
    bausteine::karte("Google Drive", werkzeuge, [&] {
        abstand(6);
        zeige_pfadleiste(teile, ziel);
        if (status && !status->empty()) bausteine::warnhinweis(*status);
        leise("Dateien lassen sich auch ins Fenster ziehen. Herunterladen speichert nach Downloads. Löschen landet im "
              "Papierkorb von Google Drive.");
        zeige_gueltigkeit(z, tage);
        if (z.links_zeigen) zeige_links(k, z);
        abstand(6);
        if (std::holds_alternative<Laedt>(liste)) {
            leise("Lade …");
        } else if (auto* f = std::get_if<Fehler>(&liste)) {
            bausteine::fehlerhinweis(*f);
        } else {
            // The filtered rows are kept until the listing or the search text changes. They point
            // into the listing but hold it only weakly, so they are used only once lock() has
            // given the very listing shown; an expired one gives null and is made anew.
            if (!z.zeilen || z.zeilen->stand.lock() != geteilt || z.zeilen->suche != z.suche)
                z.zeilen = Zeilen{geteilt, z.suche, gefunden(std::get<Daten>(liste), z.suche)};
            const auto& zeilen = z.zeilen->zeilen;
            if (zeilen.empty())
                bausteine::leerhinweis(z.suche.empty() ? "Dieser Ordner ist leer. Dateien hierher ziehen oder „Hochladen“."
                                                     : "Nichts gefunden.");
            if (!teile.empty() && bausteine::knopf_klein("← eine Ebene hoch")) ziel = eine_ebene_hoch(z.ordner);
            zeige_dateiliste(k, z, zeilen, tage, ziel);
        }
    });
    if (ziel) {
        // Applied last, when nothing drawn from the old folder is left to do. The search belonged
        // to that folder and is dropped; the load itself starts in the next frame through
        // `geladen_fuer`.
        z.ordner = *ziel;
        z.suche.clear();
    }
}

}
