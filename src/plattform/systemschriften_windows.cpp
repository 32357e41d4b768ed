/*
 * Looks the name up unchanged in the fixed Windows font folder and accepts only a regular file.
 */
#include "plattform/systemschriften.h"

namespace systemschriften {

std::optional<std::filesystem::path> finde_im_system(std::string_view datei) {
    std::filesystem::path p = std::filesystem::path("C:\\Windows\\Fonts\\") / datei;
    std::error_code fehler;
    if (std::filesystem::is_regular_file(p, fehler)) return p;
    return std::nullopt;
}

}
