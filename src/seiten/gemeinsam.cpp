#include "seiten/gemeinsam.h"

namespace seiten {

std::string fuelle(std::string_view vorlage, std::initializer_list<std::string_view> werte) {
    std::string aus;
    aus.reserve(vorlage.size() + 16 * werte.size());
    auto wert = werte.begin();
    size_t i = 0;
    while (i < vorlage.size()) {
        if (wert != werte.end() && vorlage.compare(i, 2, "{}") == 0) {
            aus += *wert++;
            i += 2;
        } else {
            aus += vorlage[i++];
        }
    }
    return aus;
}

}
