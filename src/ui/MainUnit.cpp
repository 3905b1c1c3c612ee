// The start-up order of MainUnit.h and the message loop.
#include "ui/MainUnit.h"

#include "gui/Controls.h"
#include "ui/CommandLine.h"
#include "ui/Follower.h"
#include "ui/MainWindow.h"

#include <commctrl.h>

namespace zanvo {

namespace {

StringList Arguments;

// The application's own hidden window, titled "Zanvo": message boxes of the program belong to it.
class TApplicationWindow : public gui::Form {};

} // namespace

const StringList& StartArguments() {
    return Arguments;
}

int RunApplication(const StringList& arguments) {
    Arguments = arguments;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                       ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                                       ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    TApplicationWindow application;
    gui::FormArgs applicationArgs;
    applicationArgs.Caption = L"Zanvo";
    applicationArgs.Style = WS_POPUP;
    applicationArgs.ClientWidth = applicationArgs.ClientHeight = 0;
    applicationArgs.CenterOnScreen = false;
    application.Create(applicationArgs);
    ApplicationWindow = application.hwnd;

    // Without a display (Wine started headless) no window can be made; the command-line modes need
    // none, so they still run, and only opening the window fails.
    TMainWindow window;
    const bool created = window.CreateWindowOnly();
    const TCommandLineOutcome outcome = ProcessCommandLine(arguments);
    if (outcome.RunFollower) {
        // The follower shows no window of its own but the icon's hidden one.
        DestroyWindow(window.Form().hwnd);
        DestroyWindow(application.hwnd);
        return RunFollower();
    }
    if (!outcome.OpenWindow) return outcome.ExitCode;
    if (!created) return 1;
    window.CreateControls();
    window.ApplyConfigurationToWindow(true);
    ShowWindow(window.Form().hwnd, window.ShowMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(window.Form().hwnd);
    return gui::RunMessageLoop();
}

} // namespace zanvo
