/*
 * Puts text on the Windows clipboard and reads it back, each between OpenClipboard and
 * CloseClipboard. schreibe_system empties the clipboard and then passes each format to lege_ab,
 * which lets kopie build the memory block that the clipboard takes over.
 */
#include "plattform/zwischenablage.h"

#include <cstring>

#include <windows.h>

#include <imgui.h>

#include "plattform/utf16.h"

namespace zwischenablage {

namespace {

// SetClipboardData needs movable global memory. The caller owns the returned handle; on nullptr
// there is nothing left to free.
HGLOBAL kopie(const void* daten, size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    std::memcpy(p, daten, n);
    GlobalUnlock(h);
    return h;
}

// SetClipboardData owns the memory only on success.
void lege_ab(UINT format, const void* daten, size_t n) {
    // RegisterClipboardFormatW returns 0 when it fails; that format is then left out.
    if (!format) return;
    HGLOBAL h = kopie(daten, n);
    if (h && !SetClipboardData(format, h)) GlobalFree(h);
}

}

// Windows' own formats for secrets: "ExcludeClipboardContentFromMonitorProcessing" keeps
// monitors away, the two DWORD 0 formats keep the text out of Win+V history and cloud sync.
void schreibe_system(const std::string& text, bool geheim) {
    if (!OpenClipboard(nullptr)) {
        ImGui::SetClipboardText(text.c_str());
        return;
    }
    EmptyClipboard();
    std::wstring w = utf16::aus_utf8(text);
    // The extra unit carries the terminating zero, which CF_UNICODETEXT requires: "abc" takes 4
    // units, 8 bytes.
    lege_ab(CF_UNICODETEXT, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
    if (geheim) {
        const DWORD null = 0;
        lege_ab(RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing"), &null, sizeof null);
        lege_ab(RegisterClipboardFormatW(L"CanIncludeInClipboardHistory"), &null, sizeof null);
        lege_ab(RegisterClipboardFormatW(L"CanUploadToCloudClipboard"), &null, sizeof null);
    }
    CloseClipboard();
}

std::string lies_system() {
    if (!OpenClipboard(nullptr)) return {};
    std::string aus;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            aus = utf16::nach_utf8(p);
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return aus;
}

}
