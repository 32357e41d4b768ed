/*
 * Asks the kernel by reading the /proc/self/exe link; an error yields nullopt.
 */
#include "plattform/eigenes_programm.h"

namespace eigenes_programm {

std::optional<std::filesystem::path> pfad() {
    std::error_code f;
    auto p = std::filesystem::read_symlink("/proc/self/exe", f);
    if (f || p.empty()) return std::nullopt;
    return p;
}

}
