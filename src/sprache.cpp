#include "sprache.h"

namespace sprache {

std::string uebersetze(std::string_view text) { return std::string(text); }

}
