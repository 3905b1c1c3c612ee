// The window that shows what applying a preset would change: a read-only, monospaced rich-text
// box with the coloured report, which Ctrl+C copies (everything when nothing is selected), Ctrl+A
// selects and Escape closes. One such window is kept and shown again for each preset asked about.
//
// Windows only; the report and its colours come from ChangesAndUndo.h.
#pragma once

#include "gui/Controls.h"

namespace zanvo {

class TChangesWindow {
public:
    // Builds the window hidden, owned by `owner`.
    explicit TChangesWindow(HWND owner);

    // Shows `rtf` under `caption`, centred on the owner the first time; with `activate`, in front
    // with the focus in the text.
    void Show(const std::wstring& caption, const std::string& rtf, bool activate);

    gui::Form& Window() { return form_; }

private:
    HWND owner_;
    bool placed_ = false;
    gui::Form form_;
    gui::RichText text_;
};

} // namespace zanvo
