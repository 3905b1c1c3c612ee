// The controls of our window layer: each is created from a small args struct with defaults and
// reports its events through std::function members, which the parent's reflected WM_COMMAND and
// WM_NOTIFY call. Sizes are at 96 DPI (see Wnd.h).
#pragma once

#include "gui/Wnd.h"

#include <commctrl.h>

#include <map>

namespace zanvo::gui {

// ---- Pop-up menu ------------------------------------------------------------------------------

// A key with its modifiers, as a shortcut.
struct TShortcut {
    UINT Key = 0; // virtual-key code; 0: none
    bool Shift = false, Control = false, Alt = false;
};

struct TMenuItem {
    std::wstring Text; // "\t" separates the shortcut's name
    TShortcut Shortcut;
    bool Separator = false;
    bool Visible = true;
    bool Enabled = true;
    // A held key repeats the shortcut unless this is false: then one press runs it once.
    bool RunsOnRepeat = true;
    std::function<void()> OnClick;
    // When set, it decides instead of Enabled, asked each time the menu opens or the shortcut is
    // pressed (for a state that changes behind the window's back).
    std::function<bool()> EnabledWhen;
    bool IsEnabled() const { return EnabledWhen ? EnabledWhen() : Enabled; }
};

// A pop-up menu whose shortcuts work while its form is active, whichever control has the focus.
// Hidden entries are left out of the menu shown; their shortcuts are still taken.
class PopupMenu {
public:
    std::vector<TMenuItem> Items;
    // Runs before the menu opens (to show, hide, enable entries).
    std::function<void()> OnOpening;

    void SetItemText(std::size_t index, const std::wstring& text);
    // Shows the menu at a screen point and runs the chosen entry.
    void Show(HWND owner, POINT screenPoint);
    // Runs the entry whose shortcut matches a key message; true when the key was taken.
    bool TranslateShortcut(const MSG& message);
};

// ---- Form -------------------------------------------------------------------------------------

struct FormArgs {
    std::wstring Caption;
    int ClientWidth = 400, ClientHeight = 300; // at 96 DPI
    int MinWidth = 0, MinHeight = 0;           // outer size at 96 DPI
    TFontSpec Font{L"Microsoft Sans Serif", 11, DEFAULT_CHARSET};
    DWORD Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    DWORD ExStyle = 0;
    HWND Owner = nullptr;
    bool CenterOnScreen = true;
};

// A top-level window: the root of a layout, with its fonts, its shortcuts (from pop-up menus) and
// key preview (key events of every control inside it before the control sees them).
class Form : public Wnd {
public:
    bool Create(const FormArgs& args);

    std::function<void(UINT key)> OnKeyDown; // key preview
    std::function<void(UINT key)> OnKeyUp;
    // Asked when the window is to close; false keeps it open.
    std::function<bool()> OnCloseQuery;
    std::function<void()> OnShown;      // each time the window becomes visible
    std::function<void()> OnFirstPaint; // once
    std::function<void()> OnMaximize;   // the system command to maximize, before it runs
    std::function<void()> OnDestroy;

    // Shortcuts of these menus are tried first for every key message inside the form.
    std::vector<PopupMenu*> ShortcutMenus;

    void SetClientSize(int width96, int height96);
    // Lays every container inside the form out again at the sizes they have, without resizing
    // the form: a control resized to the size it has hears nothing and would keep its old layout.
    void Relayout();
    void CenterOn(HWND other); // null: the screen's work area
    void SetTopMost(bool topMost);
    // Sets every control's font for the current DPI.
    void ApplyFonts();
    HFONT FontFor(const TFontSpec& spec);
    // Key preview and shortcuts; true when the message was taken.
    bool PreTranslate(MSG& message);
    // Forms in creation order, for the message loop.
    static const std::vector<Form*>& All();
    ~Form() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyFontsTo(Wnd& control);
    // The program's icon in the title bar, the taskbar and Alt+Tab, at the window's DPI.
    void SetProgramIcons();
    TFontSpec font_;
    int minWidth_ = 0, minHeight_ = 0;
    bool firstPaintDone_ = false;
    UINT fontDpi_ = 0;
    std::map<std::wstring, FontHandle> fonts_;
    IconHandle bigIcon_, smallIcon_;
};

// ---- Containers -------------------------------------------------------------------------------

struct PanelArgs {
    TDock Dock = TDock::Fill;
    int Size = 0;
    int Margin = 0;
    TColor Background;
    bool Visible = true;
    int Id = 0;
};

class Panel : public Wnd {
public:
    bool Create(Wnd* parent, const PanelArgs& args);
};

class TabSet : public Wnd {
public:
    struct Args {
        TDock Dock = TDock::Fill;
        int Size = 0;
        int Margin = 0;
        std::vector<std::wstring> Tabs;
        int Id = 0;
    };
    bool Create(Wnd* parent, const Args& args);
    // The page panel of tab `index`: the container of what the tab shows.
    Panel& Page(std::size_t index) { return *pages_[index]; }
    void SetTabText(std::size_t index, const std::wstring& text);
    int CurrentIndex() const;
    void SelectTab(int index);
    std::function<void(int index)> OnTabChanged;

    void Layout() override;
    LRESULT OnNotify(NMHDR* header, bool& handled) override;

private:
    void ShowCurrentPage();
    std::vector<std::unique_ptr<Panel>> pages_;
};

// A group box: its caption and frame, and children inside its padding.
class GroupBox : public Wnd {
public:
    struct Args {
        TDock Dock = TDock::Top;
        int Size = 0;
        std::wstring Caption;
        int PaddingLeft = 8, PaddingTop = 18, PaddingRight = 8, PaddingBottom = 0;
        TColor Background;
        int Id = 0;
    };
    bool Create(Wnd* parent, const Args& args);
    void SetCaption(const std::wstring& text) { frame_.SetText(text); }
    void Layout() override;

private:
    class Frame : public Wnd {
    public:
        bool Make(Wnd* parent, const std::wstring& text, int id);
    } frame_;
};

// A container that scrolls its docked children vertically when they need more than its height.
class ScrollBox : public Wnd {
public:
    struct Args {
        TDock Dock = TDock::Fill;
        int Margin = 0;
        int Padding = 0;
        int Id = 0;
    };
    bool Create(Wnd* parent, const Args& args);
    std::function<void(int wheelDelta)> OnMouseWheel; // null: the default scrolling
    int ScrollPosition() const;
    void SetScrollPosition(int position);
    void Layout() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int position_ = 0;
};

// ---- Simple controls --------------------------------------------------------------------------

struct ControlArgs {
    TDock Dock = TDock::None;
    int Size = 0;
    int Margin = 0;
    std::wstring Text;
    int Id = 0;
    bool Visible = true;
    bool Enabled = true;
    TColor Background;
};

class Button : public Wnd {
public:
    bool Create(Wnd* parent, const ControlArgs& args);
    std::function<void()> OnClick;
    // Runs the click as a user click would (only when the button is enabled).
    void Click();
    void OnCommand(WORD code) override;
};

class CheckBox : public Wnd {
public:
    // Docked top or bottom; as wide as its text when Size is 0.
    bool Create(Wnd* parent, const ControlArgs& args);
    std::function<void()> OnClick;
    bool Checked() const;
    void SetChecked(bool checked);
    void OnCommand(WORD code) override;
    void SetBounds(const RECT& bounds) override;
};

// A one-line label; as wide as its text when docked left or right with Size 0.
class Label : public Wnd {
public:
    bool Create(Wnd* parent, const ControlArgs& args);
    void SetCaption(const std::wstring& text);
    void SetBounds(const RECT& bounds) override;
    int TextWidth() const;

private:
    // Docked left or right with no size given: as wide as the text.
    void FitWidth();
    bool fitWidth_ = false;
};

class Edit : public Wnd {
public:
    struct Args : ControlArgs {
        bool MultiLine = false;
        bool ReadOnly = false;
        bool WordWrap = true;
        bool VerticalScroll = false;
        bool Border = true;
        // Inner margins of one pixel instead of the font's, for short texts in narrow boxes.
        bool NarrowMargins = false;
    };
    bool Create(Wnd* parent, const Args& args);
    void AppendText(const std::wstring& text);
    void ScrollToEnd();
    std::function<bool(wchar_t)> OnChar; // false drops the character
    HBRUSH OnControlColor(HDC dc) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool narrowMargins_ = false;
};

// A drop-down list without typing. Its entries are kept sorted (letter case ignored, in the
// user's locale order), except the first `FixedEntries`, which keep their places before the rest.
class DropDownList : public Wnd {
public:
    int FixedEntries = 0;
    bool Create(Wnd* parent, const ControlArgs& args);
    // Adds an entry at its sorted place (a fixed one at the end of the fixed ones, while there
    // are fewer than FixedEntries); answers its index.
    int Add(const std::wstring& text);
    void Clear();
    int Count() const;
    std::wstring ItemText(int index) const;
    // Replaces the text of an entry in place; the selection stays on it.
    void SetItemText(int index, const std::wstring& text);
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    int Find(const std::wstring& text) const; // exact text, -1 when none
    std::function<void()> OnSelectionChanged;
    void OnCommand(WORD code) override;
    void SetBounds(const RECT& bounds) override;
};

// A list of top-level items with full-row selection.
class TreeList : public Wnd {
public:
    bool Create(Wnd* parent, const ControlArgs& args);
    HTREEITEM Add(const std::wstring& text, LPARAM data);
    void Clear();
    int Count() const;
    HTREEITEM Item(int index) const;
    HTREEITEM Selected() const;
    LPARAM Data(HTREEITEM item) const;
    void Select(HTREEITEM item); // null clears the selection
    HTREEITEM ItemAt(POINT client) const;

    std::function<void()> OnSelectionChanged;
    std::function<void()> OnDoubleClick;
    std::function<void(POINT client)> OnMouseUp;
    PopupMenu* Menu = nullptr;

    LRESULT OnNotify(NMHDR* header, bool& handled) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // A standard tree view selects its first item when it gets the focus with none selected;
    // the list must keep "nothing selected" until the user picks something.
    bool gettingFocus_ = false;
    std::vector<HTREEITEM> items_;
};

// A rich-text box fed RTF.
class RichText : public Wnd {
public:
    struct Args : ControlArgs {
        bool ReadOnly = true;
        bool VerticalScroll = false;
        // Long lines run on to the right with a horizontal scroll bar instead of wrapping.
        bool NoWrap = false;
        // Swallows mouse presses (and hides the caret), so the text can be neither clicked into
        // nor selected; shows the arrow pointer.
        bool IgnoreMouse = false;
    };
    bool Create(Wnd* parent, const Args& args);
    // Replaces the whole content with an RTF document given as bytes.
    void LoadRtf(const std::string& rtf);
    void Clear();
    void HideCaretNow();
    bool HasSelection() const;
    void SelectAll();
    // Puts the selection (when there is one) on the clipboard as text, lines ending in CR LF.
    void CopySelection();
    // Puts the whole text on the clipboard, whatever is selected.
    void CopyAll();
    // Selects nothing and shows the start of the text.
    void ShowStart();
    // A key pressed in the box; true when it was taken, so the box does not see it.
    std::function<bool(UINT key)> OnKeyDown;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool ignoreMouse_ = false;
};

// An area painted by its owner, with the arrow pointer; every repaint erases it first.
class PaintArea : public Wnd {
public:
    bool Create(Wnd* parent, const ControlArgs& args);
    std::function<void(HDC dc, const RECT& client)> OnPaint;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A bar the user drags to resize the control docked before it on the same side.
class Splitter : public Wnd {
public:
    struct Args {
        TDock Dock = TDock::Left;
        int Size = 4;
        int MinBefore = 0; // at 96 DPI
        int MinAfter = 0;
        int Id = 0;
    };
    bool Create(Wnd* parent, const Args& args);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Wnd* Before() const;
    int minBefore_ = 0, minAfter_ = 0;
    bool dragging_ = false;
};

class ProgressBar : public Wnd {
public:
    bool Create(Wnd* parent, const ControlArgs& args);
    int Position() const;
    void SetPosition(int position);
};

// Draws a 32-bit top-down picture (blue, green, red, alpha bytes) at its natural size with its
// top-left corner at (x, y), copying pixels without blending; the device context clips it.
void DrawPixels(HDC dc, int x, int y, int width, int height, const void* pixels);

} // namespace zanvo::gui
