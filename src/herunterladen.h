#pragma once
// The one place that decides where a download lands in the user's Downloads folder. Every page
// that saves a server file goes through here, so no download overwrites a file, lands outside
// the folder or on a name Windows reserves for a device.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api.h"
#include "kontext.h"

namespace herunterladen {

// The Downloads folder below the user's home folder (USERPROFILE when set); not created here.
std::filesystem::path downloads_ordner();

// A file name that is safe as one path part on every platform: control characters and
// < > : " / \ | ? * become "_"; a name that is empty once dots and blanks are trimmed becomes
// "anhang"; trailing dots and blanks become "_"; a Windows device name (CON, NUL, COM1, LPT9 …,
// also with an extension) gets a leading "_". Otherwise the name is kept as it is.
std::string sicherer_name(std::string_view name);

// The first free path in `ordner` for `name` (cleaned with sicherer_name): the name itself, else
// "stem (2).ext", "stem (3).ext" … A name whose only dot is its first character has no extension.
std::filesystem::path freier_zielpfad(const std::filesystem::path& ordner, std::string_view name);

// Like freier_zielpfad, but creates the file empty and exclusively, so two downloads started at
// once never pick the same name. The text is the German error when no file could be created.
std::variant<std::filesystem::path, std::string> reserviere_zielpfad(const std::filesystem::path& ordner,
                                                                     std::string_view name);

// Whether a "/"-separated path sent by the server stays where it points: no empty text, no part
// that is "." or "..", no backslash (Windows would read it as a separator) and no NUL byte.
bool ist_sicherer_serverpfad(std::string_view pfad);

// A byte count as the user reads it: "–" without one or below 0, "{} B" below 1024, KB as a
// whole number below 1 MiB, MB below 1 GiB and GB above with one decimal.
std::string formatiere_groesse(std::optional<double> bytes);

// The path in the form the user knows from the platform (backslashes on Windows), as UTF-8.
std::string anzeige(const std::filesystem::path& pfad);

// The one download into Downloads: a free name reserved for `name`, the body of GET `pfad`
// streamed into it (the empty placeholder removed again on failure), and the toast
// "Gespeichert: {} ({})". Job threads only; the error goes to the caller's error handling.
std::optional<ApiFehler> lade_in_downloads(const ApiKlient& api, std::string_view pfad, std::string_view name,
                                           const Toasts& toasts);

}
