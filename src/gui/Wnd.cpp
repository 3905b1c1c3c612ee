// The window base of Wnd.h: creation, reflection of notifications to the control objects, the
// docking layout, DPI and the message loop.
#include "gui/Wnd.h"

#include "gui/Controls.h"

#include <commctrl.h>

namespace zanvo::gui {

namespace {

// Ties Wnd objects to window handles and turns window messages into virtual calls. CreateControl
// links an object into the parent and child tree, then creates its window. From there
// OwnWindowProc or SubclassProc finds the object in GWLP_USERDATA and passes messages to
// WindowProc, which for own classes reflects control notifications, docks children and paints the
// background. FromHandle reads the window property instead, because a control that is not
// subclassed has no object in its user data. Both procedures drop these links and null hwnd at
// WM_NCDESTROY, so an object may outlive its window. The message loops offer messages to the forms
// before dispatching them.
constexpr const wchar_t* kObjectProperty = L"ZanvoWnd";

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);

// The lookup runs once and its result is kept; it is null on older systems, so callers must test
// it before the call.
GetDpiForWindowFunction DpiFunction() {
    // Loaded at run time: the call exists from Windows 10 1607 on.
    static const auto function = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return function;
}

GetSystemMetricsForDpiFunction MetricsFunction() {
    // Loaded at run time as well: Windows 10 1607 on.
    static const auto function = reinterpret_cast<GetSystemMetricsForDpiFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    return function;
}

} // namespace

// In the fallback, a metric of 32 on a 96 DPI system becomes MulDiv(32, 144, 96) = 48 for a dpi of
// 144.
IconHandle LoadProgramIcon(int metric, UINT dpi) {
    int size = 0;
    if (auto function = MetricsFunction()) size = function(metric, dpi);
    // Older systems give the metric at the system's DPI only: scale it from there.
    if (size <= 0)
        size = MulDiv(GetSystemMetrics(metric), static_cast<int>(dpi), static_cast<int>(DpiOf(nullptr)));
    // Loaded without LR_SHARED, so the icon belongs to the handle and IconDeleter may destroy it.
    return IconHandle(static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, size, size, 0)));
}

UINT DpiOf(HWND window) {
    if (window)
        if (auto function = DpiFunction())
            if (UINT dpi = function(window)) return dpi;
    // Reached for a null window, on systems without the per-window call, or when that call answers
    // 0: the screen's DPI stands in.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// Unlinks the object from the tree in both directions first, so neither the parent nor the
// surviving children keep a pointer to it.
Wnd::~Wnd() {
    if (parent_) std::erase(parent_->children_, this);
    for (Wnd* child : children_)
        child->parent_ = nullptr;
    if (hwnd) {
        RemovePropW(hwnd, kObjectProperty);
        // The original procedure must be back before DestroyWindow, or the destruction messages
        // would reach SubclassProc and this half-destroyed object. IsWindow is asked because a
        // control that is not subclassed keeps its hwnd when its window goes down with the parent.
        if (originalProc_ && IsWindow(hwnd)) Unsubclass();
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
}

Wnd* Wnd::FromHandle(HWND window) {
    return window ? static_cast<Wnd*>(GetPropW(window, kObjectProperty)) : nullptr;
}

// Climbs to the root of the tree; the answer is null when that root is not a Form.
Form* Wnd::OwningForm() const {
    const Wnd* w = this;
    while (w->parent_)
        w = w->parent_;
    return dynamic_cast<Form*>(const_cast<Wnd*>(w));
}

bool Wnd::CreateControl(Wnd* parent, const wchar_t* className, const std::wstring& text, DWORD style,
                        DWORD exStyle, int id, HWND owner) {
    // Linked before the window exists, because messages sent during CreateWindowExW may already
    // walk up to the parent. The order of these calls is also the docking order in Layout.
    parent_ = parent;
    if (parent) parent->children_.push_back(this);
    HWND parentWindow = parent ? parent->hwnd : owner;
    if (parent) style |= WS_CHILD;
    // Own-class windows find their object from the creation parameter at WM_NCCREATE.
    hwnd = CreateWindowExW(exStyle, className, text.c_str(), style, 0, 0, 0, 0, parentWindow,
                           parent ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)) : nullptr,
                           GetModuleHandleW(nullptr), this);
    if (!hwnd) return false;
    // Own-class windows got this property at WM_NCCREATE; for system classes this is where
    // FromHandle starts to work.
    SetPropW(hwnd, kObjectProperty, this);
    if (parent) {
        if (Form* form = OwningForm()) {
            const TFontSpec* spec = nullptr;
            // The nearest font wins: the control's own, then that of each container up to the
            // form. With none set, the window keeps its class default.
            for (const Wnd* w = this; w && !spec; w = w->parent_)
                spec = w->Font.get();
            if (spec) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form->FontFor(*spec)), FALSE);
        }
    }
    return true;
}

LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* object = reinterpret_cast<Wnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!object) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window's last message: its own procedure takes over again and sees it.
        const WNDPROC original = object->originalProc_;
        object->Unsubclass();
        RemovePropW(window, kObjectProperty);
        object->hwnd = nullptr;
        return CallWindowProcW(original, window, message, wParam, lParam);
    }
    return object->WindowProc(message, wParam, lParam);
}

void Wnd::Subclass() {
    // Does nothing for own classes, which reach WindowProc already, or on a second call, which
    // would store SubclassProc as its own original and recurse forever.
    if (!hwnd || ownClass_ || originalProc_) return;
    // The object goes in before the procedure is swapped, so the first message SubclassProc gets
    // can find it. Unsubclass undoes the two in reverse order for the same reason.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    originalProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    if (!originalProc_) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
}

void Wnd::Unsubclass() {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(originalProc_));
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    originalProc_ = nullptr;
}

LRESULT Wnd::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (originalProc_) return CallWindowProcW(originalProc_, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Wnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Subclassed system controls do their own painting and sizing; the reflection below is for own
    // classes.
    if (!ownClass_) return DefaultProc(message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        // lParam holds the control's handle; it is zero for menu items and accelerators, which go
        // on to the default.
        if (lParam) {
            if (Wnd* control = FromHandle(reinterpret_cast<HWND>(lParam))) control->OnCommand(HIWORD(wParam));
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (Wnd* control = FromHandle(header->hwndFrom)) {
            // Starts as true, so an override that answers the notification need not touch it; the
            // base OnNotify sets it to false.
            bool handled = true;
            LRESULT result = control->OnNotify(header, handled);
            if (handled) return result;
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        if (Wnd* control = FromHandle(reinterpret_cast<HWND>(lParam)))
            if (HBRUSH brush = control->OnControlColor(reinterpret_cast<HDC>(wParam)))
                return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, BackgroundBrush());
        // Nonzero tells Windows that the background is erased.
        return 1;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Takes the first colour set from this window upwards. These brushes belong to the system and must
// not be deleted.
HBRUSH Wnd::BackgroundBrush() const {
    for (const Wnd* w = this; w; w = w->parent_) {
        if (!w->Background.IsSet()) continue;
        return GetSysColorBrush(w->Background.SystemIndex);
    }
    return GetSysColorBrush(COLOR_BTNFACE);
}

HBRUSH Wnd::OnControlColor(HDC dc) {
    // Labels and check boxes are painted on their container's colour.
    HBRUSH brush = BackgroundBrush();
    const Wnd* w = this;
    while (w && !w->Background.IsSet())
        w = w->parent_;
    // The text background has to match the brush, or the letters would stand on boxes of another
    // colour.
    SetBkColor(dc, GetSysColor(w ? w->Background.SystemIndex : COLOR_BTNFACE));
    return brush;
}

void Wnd::SetText(const std::wstring& text) {
    if (hwnd) SetWindowTextW(hwnd, text.c_str());
}

std::wstring Wnd::Text() const {
    if (!hwnd) return {};
    // One more than the length for the terminating null: "Open" needs 5 characters. The resize
    // then cuts to the 4 really copied, as the length reported may be larger than the text.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Wnd::SetVisible(bool visible) {
    if (!hwnd || visible == Visible()) return;
    // SW_SHOWNA shows the window without activating it.
    ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
    if (parent_) RelayoutParent();
}

bool Wnd::Visible() const {
    // Reads the window's own style bit, not IsWindowVisible, so children of a form still hidden
    // count as visible and get their place in Layout.
    return hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE);
}

void Wnd::SetEnabled(bool enabled) {
    if (hwnd) EnableWindow(hwnd, enabled);
}

bool Wnd::Enabled() const {
    return hwnd && IsWindowEnabled(hwnd);
}

void Wnd::Focus() {
    if (hwnd) SetFocus(hwnd);
}

void Wnd::Invalidate(bool erase) {
    if (hwnd) InvalidateRect(hwnd, nullptr, erase);
}

void Wnd::Update() {
    if (hwnd) UpdateWindow(hwnd);
}

// Paddings are scaled first: 8 at 144 DPI takes 12 pixels off that side.
RECT Wnd::LayoutArea() const {
    RECT client{};
    GetClientRect(hwnd, &client);
    const UINT dpi = Dpi();
    client.left += ScaleBy(PaddingLeft, dpi);
    client.top += ScaleBy(PaddingTop, dpi);
    client.right -= ScaleBy(PaddingRight, dpi);
    client.bottom -= ScaleBy(PaddingBottom, dpi);
    return client;
}

void Wnd::Layout() {
    if (!hwnd || children_.empty()) return;
    const RECT area = LayoutArea();
    const UINT dpi = Dpi();
    std::vector<TDockItem> items;
    items.reserve(children_.size());
    // Hidden and undocked children are passed on too, so that items, rects and children_ share one
    // index.
    for (Wnd* child : children_) {
        TDockItem item;
        item.Dock = child->Dock;
        item.Size = ScaleBy(child->Size, dpi);
        item.Margin = ScaleBy(child->Margin, dpi);
        item.Visible = child->Visible();
        items.push_back(item);
    }
    const auto rects = DockLayout({area.left, area.top, area.right, area.bottom}, items);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // These children keep the bounds they have.
        if (items[i].Dock == TDock::None || !items[i].Visible) continue;
        children_[i]->SetBounds({rects[i].Left, rects[i].Top, rects[i].Right, rects[i].Bottom});
    }
}

void Wnd::SetBounds(const RECT& bounds) {
    SetWindowPos(hwnd, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Our own windows lay out on WM_SIZE; system controls that hold children do it here.
    if (!ownClass_) Layout();
}

void Wnd::RelayoutParent() {
    if (parent_) parent_->Layout();
}

LRESULT CALLBACK OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* object = reinterpret_cast<Wnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object and get the
    // default.
    if (!object && message == WM_NCCREATE) {
        object = static_cast<Wnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (object) {
            // Set here because WM_CREATE and WM_SIZE arrive before CreateWindowExW returns, and
            // their handlers need the handle.
            object->hwnd = window;
            object->ownClass_ = true;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
            SetPropW(window, kObjectProperty, object);
        }
    }
    if (!object) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The links go first, so a lookup during the final default processing no longer finds the
        // object.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        RemovePropW(window, kObjectProperty);
        LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        object->hwnd = nullptr;
        return result;
    }
    return object->WindowProc(message, wParam, lParam);
}

const wchar_t* OwnClassName(bool withArrowCursor) {
    static bool registered = false;
    if (!registered) {
        for (int i = 0; i < 2; ++i) {
            // Zeroed, so the class has no background brush; WindowProc fills the client area at
            // WM_ERASEBKGND.
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = OwnWindowProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            // With a class cursor, the default WM_SETCURSOR handling restores the arrow on mouse
            // moves; the second class has none, so a window can keep a cursor it sets itself.
            wc.hCursor = i == 0 ? LoadCursorW(nullptr, IDC_ARROW) : nullptr;
            // The class icons live as long as the process; forms set their own for their DPI.
            wc.hIcon = LoadProgramIcon(SM_CXICON, DpiOf(nullptr)).release();
            wc.hIconSm = LoadProgramIcon(SM_CXSMICON, DpiOf(nullptr)).release();
            wc.lpszClassName = i == 0 ? L"ZanvoWindow" : L"ZanvoWindowNoCursor";
            RegisterClassExW(&wc);
        }
        registered = true;
    }
    return withArrowCursor ? L"ZanvoWindow" : L"ZanvoWindowNoCursor";
}

namespace {

// The first form that answers true consumes the message, which is then neither translated nor
// dispatched.
bool PreTranslate(MSG& message) {
    for (Form* form : Form::All())
        if (form->PreTranslate(message)) return true;
    return false;
}

} // namespace

void ProcessPendingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // PM_REMOVE has taken the message off the queue, so it is posted again with its exit
            // code.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int RunMessageLoop() {
    MSG message;
    // GetMessageW answers 0 for WM_QUIT and -1 for an error; a plain truth test would keep looping
    // on the error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace zanvo::gui
