// Top-level forms and pop-up menus: fonts per DPI, key preview, shortcuts, close and show events.
#include "gui/Controls.h"

#include <algorithm>

namespace zanvo::gui {

namespace {

// Turns key messages into shortcuts and preview events, runs pop-up menus, and keeps each form's
// fonts and icons at its window's DPI. A created form enters one shared list and leaves it when
// destroyed. Each key is offered to the form's shortcut menus first and reaches its key handlers
// only when no menu took it. Fonts are cached per form and handed down the control tree, and a DPI
// change renews them before the window is resized and laid out.
std::vector<Form*>& Forms() {
    static std::vector<Form*> forms;
    return forms;
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP || message == WM_SYSKEYUP;
}

// Must stay above 0, which TrackPopupMenu returns when nothing is chosen. Entry 3 gets command
// 1003, and subtracting this base gives its index back.
constexpr UINT kFirstMenuCommand = 1000;

} // namespace

// ---- PopupMenu --------------------------------------------------------------------------------

void PopupMenu::SetItemText(std::size_t index, const std::wstring& text) {
    if (index < Items.size()) Items[index].Text = text;
}

void PopupMenu::Show(HWND owner, POINT screenPoint) {
    if (OnOpening) OnOpening();
    MenuHandle menu(CreatePopupMenu());
    if (!menu) return;
    bool lastWasSeparator = true; // no separator at the top or twice in a row
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const TMenuItem& item = Items[i];
        // Leaves lastWasSeparator alone, so when every entry between two separators is hidden only
        // one separator is drawn.
        if (!item.Visible) continue;
        if (item.Separator) {
            if (!lastWasSeparator) AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
            lastWasSeparator = true;
            continue;
        }
        // The command comes from the index in Items, not the position on screen, so hidden entries
        // do not shift it.
        AppendMenuW(menu.get(), MF_STRING | (item.IsEnabled() ? 0 : MF_GRAYED), kFirstMenuCommand + i,
                    item.Text.c_str());
        lastWasSeparator = false;
    }
    // TPM_RETURNCMD makes the call wait until the menu closes and return the command instead of
    // posting WM_COMMAND to the owner.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                         screenPoint.x, screenPoint.y, 0, owner, nullptr));
    if (chosen >= kFirstMenuCommand && chosen - kFirstMenuCommand < Items.size()) {
        TMenuItem& item = Items[chosen - kFirstMenuCommand];
        // Asked again because the state may have changed while the menu was open.
        if (item.IsEnabled() && item.OnClick) item.OnClick();
    }
}

bool PopupMenu::TranslateShortcut(const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0,
               alt = GetKeyState(VK_MENU) < 0;
    for (TMenuItem& item : Items) {
        const TShortcut& s = item.Shortcut;
        if (item.Separator || s.Key == 0 || s.Key != message.wParam) continue;
        // Modifiers must match exactly: an entry for Ctrl+C does not run on Ctrl+Shift+C.
        if (s.Shift != shift || s.Control != control || s.Alt != alt) continue;
        // Bit 30: the key was already down, so this is the keyboard's auto-repeat of one press.
        const bool repeat = (message.lParam & (1L << 30)) != 0;
        // The repeat counts as taken although nothing runs, so it does not go on to the focused
        // control. A disabled entry takes its key in the same way below.
        if (repeat && !item.RunsOnRepeat) return true;
        if (item.IsEnabled() && item.OnClick) item.OnClick();
        return true;
    }
    return false;
}

// ---- Form -------------------------------------------------------------------------------------

const std::vector<Form*>& Form::All() {
    return Forms();
}

Form::~Form() {
    std::erase(Forms(), this);
    // Child objects may outlive the window; the window goes first so they find theirs gone.
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
}

bool Form::Create(const FormArgs& args) {
    font_ = args.Font;
    // Ends the parent walk in ApplyFontsTo: a control with no font of its own, nor one on a nearer
    // ancestor, gets this one.
    Font = std::make_unique<TFontSpec>(args.Font);
    // Stored before the window exists because WM_GETMINMAXINFO can arrive during its creation.
    minWidth_ = args.MinWidth;
    minHeight_ = args.MinHeight;
    if (!CreateControl(nullptr, OwnClassName(), args.Caption, args.Style, args.ExStyle, 0, args.Owner))
        return false;
    Forms().push_back(this);
    SetProgramIcons();
    ApplyFonts();
    SetClientSize(args.ClientWidth, args.ClientHeight);
    // Centering measures the outer window, so it has to follow SetClientSize.
    if (args.CenterOnScreen) CenterOn(nullptr);
    return true;
}

// The cache keeps ownership of the returned handle; callers must not delete it.
HFONT Form::FontFor(const TFontSpec& spec) {
    const UINT dpi = Dpi();
    if (dpi != fontDpi_) {
        fonts_.clear();
        fontDpi_ = dpi;
    }
    // The bars keep keys apart: without them height 1 with charset 10 and height 11 with charset 0
    // would both end in "110".
    const std::wstring key =
        spec.Face + L"|" + std::to_wstring(spec.Height) + L"|" + std::to_wstring(spec.CharSet);
    auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second.get();
    LOGFONTW font{};
    // A negative height asks for that character height, without the internal leading.
    font.lfHeight = -ScaleBy(spec.Height, dpi);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = spec.CharSet;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, spec.Face.c_str(), LF_FACESIZE);
    HFONT handle = CreateFontIndirectW(&font);
    fonts_[key] = FontHandle(handle);
    return handle;
}

void Form::ApplyFontsTo(Wnd& control) {
    const TFontSpec* spec = nullptr;
    for (const Wnd* w = &control; w && !spec; w = w->Parent())
        spec = w->Font.get();
    if (spec) SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(*spec)), FALSE);
    for (Wnd* child : control.Children())
        ApplyFontsTo(*child);
}

void Form::ApplyFonts() {
    // Fonts of the old DPI stay alive until every control holds one of the new DPI.
    std::map<std::wstring, FontHandle> old;
    // Emptying the cache and setting fontDpi_ here keeps FontFor from clearing it itself, which
    // would delete fonts that controls still hold.
    old.swap(fonts_);
    fontDpi_ = Dpi();
    ApplyFontsTo(*this);
}

namespace {

void LayoutTree(Wnd& container) {
    // The container goes first, since its layout sets the sizes its children then lay out in.
    container.Layout();
    for (Wnd* child : container.Children())
        LayoutTree(*child);
}

} // namespace

void Form::Relayout() {
    LayoutTree(*this);
}

void Form::SetProgramIcons() {
    const UINT dpi = Dpi();
    IconHandle big = LoadProgramIcon(SM_CXICON, dpi), small = LoadProgramIcon(SM_CXSMICON, dpi);
    // Unless both icons load, the window keeps the pair it has.
    if (!big || !small) return;
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    // The window holds the new icons now; the old ones may go.
    bigIcon_ = std::move(big);
    smallIcon_ = std::move(small);
}

void Form::SetClientSize(int width96, int height96) {
    const UINT dpi = Dpi();
    RECT r{0, 0, ScaleBy(width96, dpi), ScaleBy(height96, dpi)};
    // Adds the frame and caption around the client area; left and top turn negative, so the outer
    // size is taken as a difference.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::CenterOn(HWND other) {
    RECT area{}, own{};
    if (other && IsWindowVisible(other))
        GetWindowRect(other, &area);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(hwnd, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    SetWindowPos(hwnd, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetTopMost(bool topMost) {
    SetWindowPos(hwnd, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool Form::PreTranslate(MSG& message) {
    if (!hwnd || !IsKeyMessage(message.message)) return false;
    if (message.hwnd != hwnd && !IsChild(hwnd, message.hwnd)) return false;
    for (PopupMenu* menu : ShortcutMenus)
        if (menu->TranslateShortcut(message)) return true;
    const UINT key = static_cast<UINT>(message.wParam);
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
        // Preview only watches: the function still returns false, so the control gets the key too.
        // Since menus take only presses, the release of a shortcut key still reaches OnKeyUp.
        if (OnKeyDown) OnKeyDown(key);
    } else if (OnKeyUp) {
        OnKeyUp(key);
    }
    return false;
}

LRESULT Form::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // Returning here skips the default handling, which would destroy the window.
        if (OnCloseQuery && !OnCloseQuery()) return 0;
        break;
    case WM_DESTROY:
        if (OnDestroy) OnDestroy();
        break;
    case WM_SHOWWINDOW:
        if (wParam && OnShown) {
            // Runs once the window is visible, as its layout depends on that.
            LRESULT result = Wnd::WindowProc(message, wParam, lParam);
            // WM_SHOWWINDOW is sent before the window appears; the posted message waits for the
            // message loop and then calls OnShown. WM_APP is therefore taken in every form and
            // cannot carry anything else.
            PostMessageW(hwnd, WM_APP, 0, 0);
            return result;
        }
        break;
    case WM_APP:
        if (OnShown) OnShown();
        return 0;
    case WM_PAINT:
        if (!firstPaintDone_) {
            // Set before painting, so another paint arriving while OnFirstPaint runs does not call
            // it again.
            firstPaintDone_ = true;
            LRESULT result = Wnd::WindowProc(message, wParam, lParam);
            if (OnFirstPaint) OnFirstPaint();
            return result;
        }
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits itself: a double click on the caption sends 0xF032, which
        // the mask turns into SC_MAXIMIZE, 0xF030.
        if ((wParam & 0xFFF0) == SC_MAXIMIZE && OnMaximize) OnMaximize();
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // Only raises the system's own minimum, so a form with minimum 0 keeps that one.
        info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, Scale(minWidth_));
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, Scale(minHeight_));
        return 0;
    }
    case 0x02E0: { // WM_DPICHANGED: the window moved to a monitor of another DPI
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ApplyFonts();
        SetProgramIcons();
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        // Needed even when the suggested size equals the current one, as no WM_SIZE would then
        // arrive to start a layout with the new fonts.
        Layout();
        return 0;
    }
    }
    return Wnd::WindowProc(message, wParam, lParam);
}

} // namespace zanvo::gui
