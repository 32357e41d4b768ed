#include "plattform/curl.h"

namespace curl_laden {

// Linked statically here: nothing to load.
void im_hintergrund() {}

}
