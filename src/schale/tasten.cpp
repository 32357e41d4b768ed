#include "schale/tasten.h"

#include <set>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>

namespace tasten {

namespace {

// UI thread only: GLFW calls back from glfwPollEvents.
std::set<int> FRISCH_GEDRUECKT;
struct Loslassen {
    int taste, scancode, mods;
};
std::vector<Loslassen> VERZOEGERT;

}

void taste(GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (action == GLFW_PRESS) FRISCH_GEDRUECKT.insert(key);
    // Every release waits while a press is unseen, in order: Strg let go right after the comma
    // must still be held when the frame sees the comma.
    if (action == GLFW_RELEASE && (!FRISCH_GEDRUECKT.empty() || !VERZOEGERT.empty())) {
        VERZOEGERT.push_back({key, scancode, mods});
        return;
    }
    ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
}

void nach_dem_bild(GLFWwindow* w) {
    FRISCH_GEDRUECKT.clear();
    auto los = std::move(VERZOEGERT);
    VERZOEGERT.clear();
    for (const Loslassen& l : los) ImGui_ImplGlfw_KeyCallback(w, l.taste, l.scancode, GLFW_RELEASE, l.mods);
}

}
