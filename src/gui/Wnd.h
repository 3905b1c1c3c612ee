// The base of our window layer over Win32: a Wnd owns one HWND, knows its layout container and its
// children in creation order, and receives the notifications its parent reflects back to it
// (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*). Sizes given to the layer are in pixels at 96 DPI; the
// layer scales them with the DPI of the monitor the window is on.
//
// Windows only. Nothing here knows of presets; src/ui wires these objects to the program.
#pragma once

#include "gui/DockLayout.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zanvo::gui {

// ---- RAII for handles -------------------------------------------------------------------------

struct GdiObjectDeleter {
    void operator()(void* object) const {
        if (object) DeleteObject(static_cast<HGDIOBJ>(object));
    }
};
using FontHandle = std::unique_ptr<HFONT__, GdiObjectDeleter>;
using BrushHandle = std::unique_ptr<HBRUSH__, GdiObjectDeleter>;
using BitmapHandle = std::unique_ptr<HBITMAP__, GdiObjectDeleter>;

struct IconDeleter {
    void operator()(HICON icon) const {
        if (icon) DestroyIcon(icon);
    }
};
using IconHandle = std::unique_ptr<HICON__, IconDeleter>;

// The program's icon: the executable's first icon resource, which Explorer shows for the file too.
constexpr int kProgramIconId = 1;
// The program's icon at the size of `metric` (SM_CXICON or SM_CXSMICON) for `dpi`; null when the
// executable has none. The caller owns it.
IconHandle LoadProgramIcon(int metric, UINT dpi);

struct MenuDeleter {
    void operator()(HMENU menu) const {
        if (menu) DestroyMenu(menu);
    }
};
using MenuHandle = std::unique_ptr<HMENU__, MenuDeleter>;

// A font by face, character height at 96 DPI (positive: cell height is taken as character
// height, as a negative lfHeight does) and character set.
struct TFontSpec {
    std::wstring Face;
    int Height = 11;
    BYTE CharSet = DEFAULT_CHARSET;
    bool operator==(const TFontSpec&) const = default;
};

// A colour: a system colour index (COLOR_WINDOW, COLOR_BTNFACE...) or none (the parent's).
struct TColor {
    int SystemIndex = -1;
    static TColor System(int index) { return TColor{index}; }
    bool IsSet() const { return SystemIndex >= 0; }
};

// The DPI of `window` (of the monitor it is on for a per-monitor aware process); 96 when unknown.
UINT DpiOf(HWND window);
inline int ScaleBy(int pixels96, UINT dpi) {
    return MulDiv(pixels96, static_cast<int>(dpi), 96);
}

class Form;

class Wnd {
public:
    Wnd() = default;
    Wnd(const Wnd&) = delete;
    Wnd& operator=(const Wnd&) = delete;
    virtual ~Wnd();

    HWND hwnd = nullptr;

    // ---- layout, set before creation or changed later followed by Relayout() of the container
    TDock Dock = TDock::None;
    int Size = 0;   // width (left/right) or height (top/bottom) at 96 DPI
    int Margin = 0; // free space around the control at 96 DPI
    // Inner margins of a container, at 96 DPI.
    int PaddingLeft = 0, PaddingTop = 0, PaddingRight = 0, PaddingBottom = 0;
    void SetPadding(int all) { PaddingLeft = PaddingTop = PaddingRight = PaddingBottom = all; }
    TColor Background;               // painted behind a container, or the control's back colour
    std::unique_ptr<TFontSpec> Font; // own font; null inherits the form's

    Wnd* Parent() const { return parent_; }
    const std::vector<Wnd*>& Children() const { return children_; }
    Form* OwningForm() const;

    // ---- the window
    void SetText(const std::wstring& text);
    std::wstring Text() const;
    void SetVisible(bool visible);
    bool Visible() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void Focus();
    void Invalidate(bool erase = true);
    void Update();
    UINT Dpi() const { return DpiOf(hwnd); }
    int Scale(int pixels96) const { return ScaleBy(pixels96, Dpi()); }

    // Places the children of this container by their docking; called on every resize.
    virtual void Layout();
    // Lays out the container this control is docked in (after a size or visibility change).
    void RelayoutParent();
    // The area the children are docked in, in client coordinates.
    virtual RECT LayoutArea() const;
    // Called by the parent's layout with the rectangle this control gets.
    virtual void SetBounds(const RECT& bounds);

    // ---- reflected notifications; `handled` false lets the default run
    virtual void OnCommand(WORD) {}
    virtual LRESULT OnNotify(NMHDR*, bool& handled) {
        handled = false;
        return 0;
    }
    // The brush a static or edit control is painted on; null for the default.
    virtual HBRUSH OnControlColor(HDC dc);
    // The brush of this control's background colour, or of the nearest container with one.
    HBRUSH BackgroundBrush() const;

    static Wnd* FromHandle(HWND window);

protected:
    // Creates the window as a child of `parent` (or top-level when null) and registers it.
    bool CreateControl(Wnd* parent, const wchar_t* className, const std::wstring& text, DWORD style,
                       DWORD exStyle, int id, HWND owner = nullptr);
    // Routes the window's messages through WindowProc (for system classes; ours do it anyway). The
    // window's procedure is replaced and the object kept in its GWLP_USERDATA, which is the
    // application's: a message then costs no property lookup, which Wine makes a round trip to its
    // server (comctl32's SetWindowSubclass makes three for every message).
    void Subclass();
    // Messages of a subclassed or own-class window; call DefaultProc for the default.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    bool ownClass_ = false;

private:
    friend LRESULT CALLBACK OwnWindowProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM);
    Wnd* parent_ = nullptr;
    std::vector<Wnd*> children_;
    WNDPROC originalProc_ = nullptr; // the procedure a subclassed window had
    void Unsubclass();
    mutable BrushHandle backgroundBrush_;
    mutable int brushColorIndex_ = -1;
};

// The window procedure of subclassed system controls.
LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window procedure of our own classes: reflection, layout, background. The object is kept in
// GWLP_USERDATA, as for subclassed controls.
LRESULT CALLBACK OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window class name of our own windows; registered on first use.
const wchar_t* OwnClassName(bool withArrowCursor = true);

// Processes every pending message (with shortcuts and key preview) and returns. A WM_QUIT met is
// put back, so the main loop still ends.
void ProcessPendingMessages();
// Runs the message loop until WM_QUIT; answers its exit code.
int RunMessageLoop();

} // namespace zanvo::gui
