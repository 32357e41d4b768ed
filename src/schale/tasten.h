#pragma once
// Key events from GLFW to ImGui without losing fast taps. ImGui 1.86 sees a key only as "down in
// this frame": a press and its release handled between two frames (xdotool, a fast tap while
// the loop sleeps) would never reach it, and a modifier let go in the same moment would be up
// when the frame looks at the key. Releases wait until a frame has seen the presses before them.
struct GLFWwindow;

namespace tasten {

// The window's key callback: hands the event to ImGui's GLFW backend, or holds a release back.
void taste(GLFWwindow* fenster, int taste, int scancode, int aktion, int mods);
// After each frame: the releases held back for it go to ImGui.
void nach_dem_bild(GLFWwindow* fenster);

}
