// Windows implementation of the progress window of ProgressWindow.h.
#include "progress/ProgressWindow.h"

#include "foundation/MessageFormat.h"
#include "localization/Language.h"
#include "progress/ProgressIds.h"

namespace zanvo {

// Shows the progress of a run in one window that is built once and then hidden and shown again.
// The constructor registers the form as log sink, but lines arrive only after StartProgress sets
// LoggingActive; from then on LogLine calls WriteLogLine, which extends the log, handles waiting
// messages and moves the bar. Hiding the window does not unregister it, so the log keeps filling.
std::unique_ptr<TProgressForm> ProgressForm;

void CreateProgressForm(HWND owner) {
    // A later call keeps the existing window and ignores its `owner`.
    if (!ProgressForm) ProgressForm = std::make_unique<TProgressForm>(owner);
}

TProgressForm::TProgressForm(HWND owner) : owner_(owner) {
    gui::FormArgs args;
    args.Caption = L"ProgressForm";
    args.ClientWidth = 384;
    args.ClientHeight = 162;
    args.MinWidth = 290;
    args.MinHeight = 140;
    args.Font = {L"Microsoft Sans Serif", 11, RUSSIAN_CHARSET};
    args.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    args.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    args.Owner = owner;
    args.CenterOnScreen = false;
    form_.Create(args);
    // The whole window is 384 by 162; the sizes above are of the client area, so set the outer size.
    SetWindowPos(form_.hwnd, nullptr, 0, 0, form_.Scale(384), form_.Scale(162),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    form_.SetPadding(5);

    gui::ControlArgs barArgs;
    barArgs.Dock = gui::TDock::Top;
    barArgs.Size = 16;
    barArgs.Margin = 2;
    barArgs.Id = ids::kProgressBar;
    bar_.Create(&form_, barArgs);

    gui::Edit::Args logArgs;
    logArgs.Dock = gui::TDock::Fill;
    logArgs.Margin = 2;
    logArgs.Id = ids::kProgressLog;
    logArgs.MultiLine = true;
    logArgs.ReadOnly = true;
    logArgs.WordWrap = true;
    logArgs.VerticalScroll = true;
    logArgs.Background = gui::TColor::System(COLOR_WINDOW);
    log_.Font = std::make_unique<gui::TFontSpec>(gui::TFontSpec{L"Courier New", 11, RUSSIAN_CHARSET});
    log_.Create(&form_, logArgs);
    form_.ApplyFonts();
    form_.Layout();

    // Returning false refuses the close, so the controls survive for later log lines.
    form_.OnCloseQuery = [this] {
        Hide();
        return false;
    };
    form_.OnKeyDown = [this](UINT key) {
        if (key == VK_ESCAPE)
            Hide();
        else if (key == VK_F5)
            ClearLog();
    };
    // Registered last, once the bar and log box that WriteLogLine uses exist.
    SetLogSink(this);
}

TProgressForm::~TProgressForm() {
    // Another sink may have replaced this one; only its own registration is withdrawn, so no
    // dangling pointer stays behind.
    if (CurrentLogSink() == this) SetLogSink(nullptr);
}

void TProgressForm::ClearLog() {
    log_.SetText(L"");
}

// Resets only the bar: earlier log text stays, and the caption keeps its old percentage until the
// next line arrives.
void TProgressForm::StartProgress() {
    bar_.SetPosition(0);
    form_.CenterOn(owner_);
    ShowWindow(form_.hwnd, SW_SHOW);
    SetForegroundWindow(form_.hwnd);
    LoggingActive = true;
}

void TProgressForm::Hide() {
    ShowWindow(form_.hwnd, SW_HIDE);
    if (owner_ && IsWindowEnabled(owner_)) SetForegroundWindow(owner_);
}

void TProgressForm::WriteLogLine(std::int32_t step, const String& text) {
    log_.AppendText(reinterpret_cast<const wchar_t*>((text + u"\r\n").c_str()));
    log_.ScrollToEnd();
    // The windows repaint and take input while a long run goes on.
    gui::ProcessPendingMessages();
    // The bar keeps its position within 0 to 100; the caption shows what the bar holds.
    bar_.SetPosition(bar_.Position() + step);
    // The position is read back after the step: at 95 a step of 10 gives 100%, not 105%.
    const String caption = FormatMessageText(u"%s %d%%", {LogText(ltCompleted), bar_.Position()});
    form_.SetText(reinterpret_cast<const wchar_t*>(caption.c_str()));
}

} // namespace zanvo
