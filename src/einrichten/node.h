#pragma once
// The node runtime the server and the bridge scripts run on: found on this PC, or downloaded
// once into the local data folder and checked against the digest pinned in the build.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "einrichten/regeln.h"

namespace bruecke {

// Where a missing runtime comes from.
struct NodeQuelle {
    std::string basis;    // the release folder, https (plain http only on this PC), no trailing "/"
    std::string datei;    // the runtime's path in it
    std::string sha256;   // its expected digest, 64 lower-case hex digits
    long stillstand_s = 30;  // a download that delivers nothing this long fails
};

// The build's settings: the pinned version's release folder, file and digest. An empty base
// means this system's build downloads nothing (the runtime comes from the search path).
NodeQuelle node_quelle();

// The runtime stored below the local data folder ("node/node.exe" on Windows).
std::filesystem::path lokaler_node(const std::filesystem::path& ordner, const NodeQuelle& q);

// The path the runtime reports when it answers the version probe and is 22.5 or newer.
std::optional<std::string> pruefe_node_version(const std::filesystem::path& programm);

// "node" on the search path, else the stored runtime, else a download: the runtime's full
// path, or one error text. Seconds to minutes; background threads only.
std::variant<std::string, Fehlertext> hol_node(const std::filesystem::path& ordner, const NodeQuelle& q);

// The bytes of one file of the release folder, or the error text.
std::variant<std::string, Fehlertext> lade_node_datei(const NodeQuelle& q, const std::string& name);

// PATH for a child that runs node: the runtime's folder first, then the program's own PATH.
std::string baue_pfad_variable(const std::filesystem::path& node);

}
