#include "hilfen.h"

#include <cstdlib>
#include <unistd.h>

TempOrdner::TempOrdner() {
    std::string muster = (std::filesystem::temp_directory_path() / "qw-test-XXXXXX").string();
    if (!mkdtemp(muster.data())) std::abort();
    pfad = muster;
}

TempOrdner::~TempOrdner() {
    std::error_code ec;
    std::filesystem::remove_all(pfad, ec);
}

Umgebung::Umgebung(std::string n, std::optional<std::string> wert) : name(std::move(n)) {
    if (const char* alt = std::getenv(name.c_str())) vorher = alt;
    if (wert) setenv(name.c_str(), wert->c_str(), 1);
    else unsetenv(name.c_str());
}

Umgebung::~Umgebung() {
    if (vorher) setenv(name.c_str(), vorher->c_str(), 1);
    else unsetenv(name.c_str());
}
