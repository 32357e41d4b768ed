#include "plattform/anmeldestart.h"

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
    return "\"" + std::string(s) + std::string(schraeg, '\\') + "\"";
}

// A VBScript string literal.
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
    bool gut = darstellbar(name) && darstellbar(programm);
    for (const auto& a : befehl.argumente) {
        gut = gut && darstellbar(a);
        zeile += " " + argument(a);
    }
    std::string ordner = befehl.ordner ? pfad_text(std::filesystem::absolute(*befehl.ordner)) : std::string();
    for (const auto& u : befehl.umgebung) gut = gut && ist_variablenname(u.name) && darstellbar(u.wert.value_or(""));
    if (!gut || !darstellbar(ordner)) return std::nullopt;
    std::string skript = "' Morva Quellwerk: " + std::string(name) + "\r\nSet shell = CreateObject(\"WScript.Shell\")\r\n";
    if (!ordner.empty()) skript += "shell.CurrentDirectory = " + literal(ordner) + "\r\n";
    if (!befehl.umgebung.empty()) {
        // The program started by Run inherits this script's environment. Removing a variable
        // that is not set is an error: it is skipped.
        skript += "Set umgebung = shell.Environment(\"Process\")\r\nOn Error Resume Next\r\n";
        for (const auto& u : befehl.umgebung)
            skript += u.wert ? "umgebung(" + literal(u.name) + ") = " + literal(*u.wert) + "\r\n"
                             : "umgebung.Remove " + literal(u.name) + "\r\n";
        skript += "On Error GoTo 0\r\n";
    }
    skript += "shell.Run " + literal(zeile) + ", 0, False\r\n";
    // UTF-16 with its byte-order mark: Windows Script Host reads any folder name that way, not
    // only those of the ANSI code page.
    std::wstring breit = utf16::aus_utf8(skript);
    std::string bytes = "\xFF\xFE";
    for (wchar_t w : breit) {
        bytes += static_cast<char>(w & 0xFF);
        bytes += static_cast<char>((w >> 8) & 0xFF);
    }
    return bytes;
}

}
