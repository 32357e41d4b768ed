// Fuzzes the Guacamole parser: any text gives instructions or an error, never a crash; fed in
// two frames it gives what it gives for the whole; every instruction of UTF-8 input encodes to a
// text that reads back the same.
// Quellen: fernsteuerung/guacamole text
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fernsteuerung/guacamole.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    if (groesse == 0) return 0;
    const size_t schnitt = daten[0] % (groesse);
    std::string text(reinterpret_cast<const char*>(daten + 1), groesse - 1);
    std::string puffer = text;
    auto ganz = guacamole::lies_anweisungen(puffer);
    if (std::holds_alternative<std::string>(ganz) && puffer != text) std::abort();
    guacamole::Leser l;
    std::vector<guacamole::Anweisung> geteilt;
    bool fehler = false;
    for (std::string_view stueck : {std::string_view(text).substr(0, schnitt), std::string_view(text).substr(std::min(schnitt, text.size()))}) {
        auto r = l.fuettere(stueck);
        if (std::holds_alternative<std::string>(r)) {
            fehler = true;
            break;
        }
        for (auto& a : std::get<std::vector<guacamole::Anweisung>>(r)) geteilt.push_back(a);
    }
    if (auto* liste = std::get_if<std::vector<guacamole::Anweisung>>(&ganz)) {
        if (fehler || geteilt != *liste) std::abort();
        // Encoding gives the canonical form (no leading zeros), which reads back the same. Only for
        // UTF-8: a WebSocket text frame is never anything else, and counting characters of broken
        // sequences has no single right answer.
        if (text::ersetze_ungueltiges(text) != text) return 0;
        std::string wieder;
        for (const auto& a : *liste) wieder += guacamole::baue_anweisung(a);
        auto zurueck = guacamole::lies_anweisungen(wieder);
        if (!wieder.empty() || std::get_if<std::vector<guacamole::Anweisung>>(&zurueck) == nullptr ||
            std::get<std::vector<guacamole::Anweisung>>(zurueck) != *liste)
            std::abort();
    }
    return 0;
}
