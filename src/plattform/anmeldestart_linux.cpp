#include "plattform/anmeldestart.h"

#include "plattform/ordner.h"
#include "plattform/systemprogramm.h"
#include "text.h"

namespace anmeldestart {

namespace {

bool darstellbar(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return text::ersetze_ungueltiges(s) == s;
}

// A value of string type: its backslashes escaped (control characters are refused before).
std::string wert(std::string_view s) {
    std::string w;
    for (char c : s) {
        if (c == '\\') w += '\\';
        w += c;
    }
    return w;
}

// One quoted argument of "Exec": the four characters the launcher's quoting knows are escaped,
// and "%" doubled, so no field code is expanded.
std::string argument(std::string_view s) {
    std::string a = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') a += '\\';
        if (c == '%') a += '%';
        a += c;
    }
    return a + "\"";
}

}

std::filesystem::path eintrag(std::string_view name) {
    std::filesystem::path basis = ordner::roaming();
    if (basis.empty() || basis.is_relative()) return {};
    return basis / "autostart" / (std::string(name) + ".desktop");
}

std::optional<std::string> inhalt(std::string_view name, const prozess::Befehl& befehl) {
    std::string programm = text::pfad_text(befehl.programm);
    // The launchers look for the program before they turn "%%" into "%": it would not be found.
    bool gut = darstellbar(name) && darstellbar(programm) && programm.find('%') == std::string::npos;
    std::string exec;
    if (!befehl.umgebung.empty()) {
        // The login's environment changed on the way, by env(1): "-u NAME" removes, "NAME=wert" sets.
        auto env = systemprogramm::finde("env");
        if (!env) return std::nullopt;
        exec = argument(text::pfad_text(*env));
        std::string setzen;  // env reads its options before the first assignment
        for (const auto& u : befehl.umgebung) {
            gut = gut && ist_variablenname(u.name) && darstellbar(u.wert.value_or(""));
#pragma GCC diagnostic push  // "text" + std::string: a known false positive of GCC 12's -Wrestrict
#pragma GCC diagnostic ignored "-Wrestrict"
            if (u.wert) setzen += " " + argument(u.name + "=" + *u.wert);
            else exec += " \"-u\" " + argument(u.name);
#pragma GCC diagnostic pop
        }
        exec += setzen + " ";
    }
    exec += argument(programm);
    for (const auto& a : befehl.argumente) {
        gut = gut && darstellbar(a);
#pragma GCC diagnostic push  // "text" + std::string: a known false positive of GCC 12's -Wrestrict
#pragma GCC diagnostic ignored "-Wrestrict"
        exec += " " + argument(a);
#pragma GCC diagnostic pop
    }
    std::string ordner = befehl.ordner ? text::pfad_text(std::filesystem::absolute(*befehl.ordner)) : std::string();
    if (!gut || !darstellbar(ordner)) return std::nullopt;
    std::string t = "[Desktop Entry]\nType=Application\nName=" + wert(name) + "\nExec=" + wert(exec) + "\n";
    if (!ordner.empty()) t += "Path=" + wert(ordner) + "\n";
    return t + "Terminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
}

}
