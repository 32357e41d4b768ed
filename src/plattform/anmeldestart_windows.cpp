#include "plattform/anmeldestart.h"

#include <algorithm>
#include <set>

#include <windows.h>

#include "plattform/ordner.h"
#include "plattform/utf16.h"
#include "text.h"

namespace anmeldestart {

namespace {

std::string pfad_text(const std::filesystem::path& p) { return utf16::nach_utf8(p.native()); }

// Run expands "%NAME%" in its command line, and no quoting stops it; a quote cannot stand in a
// Windows path or in one argument of ours.
bool darstellbar(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '%') return false;
    return text::ersetze_ungueltiges(s) == s;
}

// One argument of a command line as the C runtime splits it: quoted, with the backslashes before
// the closing quote doubled so they do not escape it.
std::string argument(std::string_view s) {
    size_t schraeg = 0;
    while (schraeg < s.size() && s[s.size() - 1 - schraeg] == '\\') ++schraeg;
#pragma GCC diagnostic push  // "text" + std::string: a known false positive of GCC 12's -Wrestrict
#pragma GCC diagnostic ignored "-Wrestrict"
    return "\"" + std::string(s) + std::string(schraeg, '\\') + "\"";
#pragma GCC diagnostic pop
}

struct Ordnervariable {
    const char* name;
    std::wstring wert;
};

// The profile's folders as this program sees them, longest first: the login has the same.
std::vector<Ordnervariable> ordnervariablen() {
    std::vector<Ordnervariable> v;
    for (const char* name : {"LOCALAPPDATA", "APPDATA", "USERPROFILE"}) {
        wchar_t wert[MAX_PATH + 1] = {};
        DWORD n = GetEnvironmentVariableW(utf16::aus_utf8(name).c_str(), wert, MAX_PATH + 1);
        if (n > 0 && n <= MAX_PATH) v.push_back({name, std::wstring(wert, n)});
    }
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.wert.size() > b.wert.size(); });
    return v;
}

// A VBScript string expression of the text in ASCII alone: quoted runs, and wherever a profile
// folder stands, the script's copy of its variable ("pfad_" and the name, read when the script
// runs; the names land in `benutzt`). A script file in UTF-16 is not read by every script host
// (wine's is not), the ANSI code page cannot hold every user's name, and wine's ChrW is a stub.
// None when a character outside ASCII remains.
std::optional<std::string> ausdruck(std::string_view text, const std::vector<Ordnervariable>& variablen,
                                    std::set<std::string>& benutzt) {
    std::wstring w = utf16::aus_utf8(text);
    std::string aus, lauf;
    auto teil = [&](const std::string& t) { aus += (aus.empty() ? "" : " & ") + t; };
    auto schliesse = [&] {
        if (!lauf.empty()) teil("\"" + lauf + "\"");
        lauf.clear();
    };
    for (size_t i = 0; i < w.size();) {
        auto v = std::find_if(variablen.begin(), variablen.end(),
                              [&](const Ordnervariable& o) { return !o.wert.empty() && w.compare(i, o.wert.size(), o.wert) == 0; });
        if (v != variablen.end()) {
            schliesse();
            teil("pfad_" + std::string(v->name));
            benutzt.insert(v->name);
            i += v->wert.size();
            continue;
        }
        if (w[i] < 0x20 || w[i] >= 0x7F) return std::nullopt;
        if (w[i] == L'"') lauf += '"';
        lauf += static_cast<char>(w[i]);
        ++i;
    }
    schliesse();
    return aus.empty() ? "\"\"" : aus;
}

// A VBScript string literal of ASCII text.
std::string literal(std::string_view s) {
    std::string l = "\"";
    for (char c : s) {
        if (c == '"') l += '"';
        l += c;
    }
    return l + "\"";
}

}

std::filesystem::path eintrag(std::string_view name) {
    return ordner::roaming() / L"Microsoft" / L"Windows" / L"Start Menu" / L"Programs" / L"Startup" /
           (utf16::aus_utf8(name) + L".vbs");
}

std::optional<std::string> inhalt(std::string_view name, const prozess::Befehl& befehl) {
    std::string programm = pfad_text(befehl.programm);
    std::string zeile = argument(programm);
    std::set<std::string> benutzt;
    bool gut = darstellbar(programm) && ausdruck(name, {}, benutzt);
    for (const auto& a : befehl.argumente) {
        gut = gut && darstellbar(a);
#pragma GCC diagnostic push  // "text" + std::string: a known false positive of GCC 12's -Wrestrict
#pragma GCC diagnostic ignored "-Wrestrict"
        zeile += " " + argument(a);
#pragma GCC diagnostic pop
    }
    std::string ordner = befehl.ordner ? pfad_text(std::filesystem::absolute(*befehl.ordner)) : std::string();
    for (const auto& u : befehl.umgebung) gut = gut && ist_variablenname(u.name) && darstellbar(u.wert.value_or(""));
    if (!gut || !darstellbar(ordner)) return std::nullopt;
    auto variablen = ordnervariablen();
    auto befehlszeile = ausdruck(zeile, variablen, benutzt);
    auto ordnerausdruck = ausdruck(ordner, variablen, benutzt);
    if (!befehlszeile || !ordnerausdruck) return std::nullopt;

    // Every value goes through a variable of its own before it is joined or handed on: wine's
    // script host loses what is joined to a call's result (its ExpandEnvironmentStrings counts
    // the final NUL), and the environment's items are read right.
    std::string skript = "' Morva Quellwerk: " + std::string(name) +
                         "\r\nSet shell = CreateObject(\"WScript.Shell\")\r\nSet umgebung = shell.Environment(\"Process\")\r\n";
    for (const auto& n : benutzt) skript += "pfad_" + n + " = umgebung(" + literal(n) + ")\r\n";
    if (!ordner.empty()) skript += "ordner = " + *ordnerausdruck + "\r\nshell.CurrentDirectory = ordner\r\n";
    if (!befehl.umgebung.empty()) {
        // The program started by Run inherits this script's environment. Removing a variable
        // that is not set is an error: it is skipped.
        skript += "On Error Resume Next\r\n";
        for (const auto& u : befehl.umgebung) {
            std::set<std::string> keine;
            auto wert = u.wert ? ausdruck(*u.wert, {}, keine) : std::optional<std::string>();
            if (u.wert && !wert) return std::nullopt;
            skript += u.wert ? "umgebung(" + literal(u.name) + ") = " + *wert + "\r\n" : "umgebung.Remove " + literal(u.name) + "\r\n";
        }
        skript += "On Error GoTo 0\r\n";
    }
    skript += "befehl = " + *befehlszeile + "\r\nshell.Run befehl, 0, False\r\n";
    return skript;
}

}
