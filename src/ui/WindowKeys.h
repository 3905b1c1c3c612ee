// The main window's keys, seen before any control sees them: a key's release acts only when the
// window also saw its press, so a key pressed in another window and released here does nothing,
// and a press taken by a menu shortcut (which the window never sees) does nothing on release.
#pragma once

namespace zanvo {

enum class TWindowKeyAction {
    None,
    Apply,  // Enter: apply the selected preset
    Exit,   // Escape: end at once, saving nothing
    Reload, // F5: save, reload the configuration and list the presets again
};

constexpr unsigned kKeyEnter = 13;
constexpr unsigned kKeyEscape = 27;
constexpr unsigned kKeyF5 = 116;

class TWindowKeys {
public:
    // The virtual-key code of the last key pressed; 0 once a release was handled.
    unsigned LastKeyDown = 0;

    void KeyDown(unsigned key) { LastKeyDown = key; }
    // What the release of `key` does.
    TWindowKeyAction KeyUp(unsigned key);
};

} // namespace zanvo
