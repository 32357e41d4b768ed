#include "plattform/systemprogramm.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace systemprogramm {

std::optional<std::filesystem::path> finde(std::string_view name) {
    std::string n(name);
    if (n.ends_with(".exe")) n.resize(n.size() - 4);
    if (n.empty() || n.find('/') != std::string::npos) return std::nullopt;
    // The folders of the system's packages only: a user's ~/bin or a PATH entry is not asked.
    for (const char* ordner : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        std::filesystem::path p = std::filesystem::path(ordner) / n;
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0) return p;
    }
    return std::nullopt;
}

}
