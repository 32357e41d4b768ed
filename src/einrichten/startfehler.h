#pragma once
// What a start thread at program start could not do (the local server, the PC bridge): kept in
// a log of the local data folder, so the set-up dialog and the bridge card can say it, in this
// run and in the next.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace einrichten {

enum class Dienst : uint8_t { Server, Bruecke };

// "tw-server-start.log" or "tw-bruecke-start.log" in the local data folder.
std::filesystem::path startfehler_pfad(const std::filesystem::path& ordner, Dienst dienst);

// Records the failure's text, or with none removes the record of an earlier one. Any thread.
void merke_startfehler(const std::filesystem::path& ordner, Dienst dienst, std::optional<std::string_view> text);

// The recorded failure: read from the file once per run, then as this run recorded it. Cheap
// enough for every frame. Any thread.
std::optional<std::string> lies_startfehler(const std::filesystem::path& ordner, Dienst dienst);

}
