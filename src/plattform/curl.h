#pragma once
// libcurl, loaded when first used on Linux (statically linked on Windows).
namespace curl_laden {
// Loads it on a thread of its own, so the first server call does not wait for it.
void im_hintergrund();
}
