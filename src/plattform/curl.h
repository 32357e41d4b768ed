#pragma once
// libcurl, loaded at run time on Linux (statically linked on Windows).
namespace curl_laden {
// Loads it on a thread of its own, so the first curl call does not wait for it.
void im_hintergrund();
}
