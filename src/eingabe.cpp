/*
 * Caps a text field at a number of UTF-8 characters: kuerze finds the byte to cut at, and begrenzt
 * applies it to the string before drawing and, through schneide, to ImGui's buffer on each edit.
 */
#include "eingabe.h"

#include <imgui_stdlib.h>

namespace eingabe {

std::string_view kuerze(std::string_view text, int hoechstens) {
    int zeichen = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: "äb" with a limit of 1
    // is cut at byte 2.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++zeichen > hoechstens) return text.substr(0, i);
    return text;
}

namespace {
int schneide(ImGuiInputTextCallbackData* d) {
    int hoechstens = *static_cast<int*>(d->UserData);
    size_t behalten = kuerze(std::string_view(d->Buf, d->BufTextLen), hoechstens).size();
    if (behalten < size_t(d->BufTextLen)) d->DeleteChars(int(behalten), d->BufTextLen - int(behalten));
    return 0;
}
}

bool begrenzt(const char* id, std::string_view hinweis, std::string& text, int hoechstens, ImGuiInputTextFlags flags) {
    if (kuerze(text, hoechstens).size() < text.size()) text.resize(kuerze(text, hoechstens).size());
    std::string h(hinweis);
    return ImGui::InputTextWithHint(id, h.c_str(), &text,
                                    flags | ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                    schneide, &hoechstens);
}

}
