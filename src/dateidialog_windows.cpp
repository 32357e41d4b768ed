#include "dateidialog.h"

#include <windows.h>
#include <commdlg.h>

#include "sprache.h"
#include "utf16.h"

namespace fs = std::filesystem;

namespace dateidialog {

// The system's open dialog. With several files it returns the folder first and then each name,
// every part ended by a NUL and the whole by a second one; with one file the full path alone.
std::variant<std::vector<fs::path>, std::string> waehle_dateien(std::string_view titel) {
    std::wstring t = utf16::aus_utf8(titel);
    std::wstring puffer(1 << 16, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = puffer.data();
    ofn.nMaxFile = static_cast<DWORD>(puffer.size());
    ofn.lpstrTitle = t.c_str();
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    BOOL gewaehlt = GetOpenFileNameW(&ofn);
    DWORD fehler = gewaehlt ? 0 : CommDlgExtendedError();
    if (com) CoUninitialize();
    if (!gewaehlt) {
        if (fehler == 0) return std::vector<fs::path>{};  // cancelled
        return sprache::uebersetze("Der Dateidialog lässt sich nicht öffnen.");
    }
    std::vector<fs::path> teile;
    for (const wchar_t* p = puffer.c_str(); *p; p += wcslen(p) + 1) teile.emplace_back(p);
    if (teile.size() <= 1) return teile;
    std::vector<fs::path> dateien;
    for (size_t i = 1; i < teile.size(); ++i) dateien.push_back(teile[0] / teile[i]);
    return dateien;
}

}
