// Fuzzes the event-stream reader: any bytes, cut into pieces of any size, must give the same
// events and the same verdict as the whole stream read at once.
// Quellen: sse
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    if (groesse == 0) return 0;
    // The first byte picks the piece size, the rest is the stream.
    size_t stueck = daten[0] % 17 + 1;
    std::string_view strom(reinterpret_cast<const char*>(daten + 1), groesse - 1);

    sse::Zerleger ganz;
    std::vector<sse::Ereignis> a;
    bool ok_a = ganz.fuettere(strom, a);

    sse::Zerleger teile;
    std::vector<sse::Ereignis> b;
    bool ok_b = true;
    for (size_t i = 0; i < strom.size(); i += stueck) ok_b = teile.fuettere(strom.substr(i, stueck), b) && ok_b;

    if (ok_a != ok_b || a.size() != b.size()) std::abort();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].daten != b[i].daten) std::abort();
    return 0;
}
