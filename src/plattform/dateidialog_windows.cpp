/*
 * Shows the shell's open dialog through COM and copies the file-system path of each chosen item
 * into a vector. Each interface is released in the branch that obtained it, and COM is left last.
 * Only a failure to create the dialog yields the error text; a cancelled dialog gives an empty
 * list.
 */
#include "plattform/dateidialog.h"

#include <windows.h>
#include <shobjidl.h>

#include "sprache.h"

namespace fs = std::filesystem;

namespace dateidialog {

std::variant<std::vector<fs::path>, std::string> waehle_dateien(std::string_view titel) {
    // The upload thread has COM to itself; the dialog needs a single-threaded apartment.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::vector<fs::path> pfade;
    std::string fehler;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        FILEOPENDIALOGOPTIONS o = 0;
        dialog->GetOptions(&o);
        // Added to the options already set; FOS_FORCEFILESYSTEM keeps out items that have no file
        // path for GetDisplayName to return.
        dialog->SetOptions(o | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST);
        std::wstring t = fs::path(std::u8string(titel.begin(), titel.end())).wstring();
        dialog->SetTitle(t.c_str());
        if (SUCCEEDED(dialog->Show(nullptr))) {
            IShellItemArray* auswahl = nullptr;
            if (SUCCEEDED(dialog->GetResults(&auswahl))) {
                DWORD n = 0;
                auswahl->GetCount(&n);
                for (DWORD i = 0; i < n; ++i) {
                    IShellItem* eintrag = nullptr;
                    if (FAILED(auswahl->GetItemAt(i, &eintrag))) continue;
                    PWSTR pfad = nullptr;
                    if (SUCCEEDED(eintrag->GetDisplayName(SIGDN_FILESYSPATH, &pfad))) {
                        pfade.emplace_back(pfad);
                        // The shell allocated this string and leaves freeing it to us; the vector
                        // holds its own copy.
                        CoTaskMemFree(pfad);
                    }
                    eintrag->Release();
                }
                auswahl->Release();
            }
        }
        dialog->Release();
    } else {
        fehler = sprache::uebersetze("Der Dateidialog lässt sich nicht öffnen.");
    }
    // Only a successful CoInitializeEx, S_FALSE included, may be paired with CoUninitialize.
    if (SUCCEEDED(init)) CoUninitialize();
    if (!fehler.empty()) return fehler;
    return pfade;
}

}
