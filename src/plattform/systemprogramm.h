#pragma once
// The system's own programs ("reg.exe", "cmd.exe", "powershell.exe", "ssh-keygen.exe",
// "explorer.exe" on Windows; "ssh-keygen", "xdg-open" … on Linux) by their full path in the
// folders the system names, never by a bare name that the search path or the working folder
// could answer with another file.
#include <filesystem>
#include <optional>
#include <string_view>

namespace systemprogramm {

// The program's full path; none when the system has no such program. A Windows name ending in
// ".exe" is looked up without that ending on Linux.
std::optional<std::filesystem::path> finde(std::string_view name);

}
