#pragma once
// Files dropped onto the window. The window's drop callback lays them down here; the composer
// drawn in the next frame takes them up and attaches them.
#include <filesystem>
#include <vector>

namespace dateiablage {

// From the window's drop callback (GLFW hands UTF-8 paths).
void lege_ab(int anzahl, const char** pfade);
void lege_ab(std::vector<std::filesystem::path> pfade);

// The files dropped within the last two seconds, taken out of the queue; older drops were made
// over a page without a composer and are discarded.
std::vector<std::filesystem::path> nimm();

}
