// The progress window: a small always-on-top tool window with a progress bar, a caption showing
// the percentage reached and a read-only log box. It is the log sink while it exists: every
// LogLine goes into its box. Closing it only hides it; Esc hides it and F5 empties the log.
//
// Windows only.
#pragma once

#include "gui/Controls.h"
#include "progress/Log.h"

namespace zanvo {

class TProgressForm : public ILogSink {
public:
    // Builds the window hidden, owned by `owner`, and registers it as the log sink.
    explicit TProgressForm(HWND owner);
    ~TProgressForm() override;

    // Empties the log box.
    void ClearLog();
    // Bar to 0, centred on its owner, shown in front; logging starts.
    void StartProgress();
    // Hides the window and gives the owner the focus back.
    void Hide();
    bool Visible() const { return form_.Visible(); }

    void WriteLogLine(std::int32_t step, const String& text) override;

    gui::Form& Window() { return form_; }

private:
    HWND owner_;
    gui::Form form_;
    gui::ProgressBar bar_;
    gui::Edit log_;
};

// The progress window; null until the first Apply from the main window creates it.
extern std::unique_ptr<TProgressForm> ProgressForm;
void CreateProgressForm(HWND owner);

} // namespace zanvo
