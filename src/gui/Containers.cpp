// Containers of the window layer: panels, tab sets, group boxes, the scrolling box and splitters.
#include "gui/Controls.h"

#include <algorithm>

namespace zanvo::gui {

// ---- Panel ------------------------------------------------------------------------------------

bool Panel::Create(Wnd* parent, const PanelArgs& args) {
    // The layout fields are filled before the window is created, so code that runs during creation
    // already sees them.
    Dock = args.Dock;
    Size = args.Size;
    Margin = args.Margin;
    Background = args.Background;
    DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (args.Visible ? WS_VISIBLE : 0);
    // WS_EX_CONTROLPARENT makes dialog keyboard navigation descend into this window, so the Tab
    // key reaches the controls placed inside it.
    return CreateControl(parent, OwnClassName(), L"", style, WS_EX_CONTROLPARENT, args.Id);
}

// ---- TabSet -----------------------------------------------------------------------------------

bool TabSet::Create(Wnd* parent, const Args& args) {
    Dock = args.Dock;
    Size = args.Size;
    Margin = args.Margin;
    if (!CreateControl(parent, WC_TABCONTROLW, L"",
                       WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP, 0, args.Id))
        return false;
    Subclass();
    for (std::size_t i = 0; i < args.Tabs.size(); ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // TCITEMW takes a pointer to writable text, hence the copy of the caption; it only has to
        // live until SendMessageW returns.
        std::wstring text = args.Tabs[i];
        item.pszText = text.data();
        SendMessageW(hwnd, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        auto page = std::make_unique<Panel>();
        // Pages are placed by Layout, not docked.
        page->Create(this, PanelArgs{TDock::None, 0, 0, TColor::System(COLOR_BTNFACE), i == 0, 0});
        // Pages are stored in the order of the tabs, so a tab's index is also its page's index.
        // ShowCurrentPage depends on that, and a tab inserted or removed elsewhere would need the
        // same change here.
        pages_.push_back(std::move(page));
    }
    return true;
}

void TabSet::SetTabText(std::size_t index, const std::wstring& text) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    std::wstring copy = text;
    item.pszText = copy.data();
    SendMessageW(hwnd, TCM_SETITEMW, index, reinterpret_cast<LPARAM>(&item));
    Layout(); // the tab row's height may change with the text
}

// Gives -1 when no tab is selected, for instance in a set without tabs.
int TabSet::CurrentIndex() const {
    return static_cast<int>(SendMessageW(hwnd, TCM_GETCURSEL, 0, 0));
}

// TCM_SETCURSEL does not send TCN_SELCHANGE, so the page is switched here directly. For the same
// reason OnTabChanged runs only when the user changes the tab, not after this call.
void TabSet::SelectTab(int index) {
    SendMessageW(hwnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowCurrentPage();
}

// Hides the other pages first, then places the current one and only then shows it, so it appears
// at its final size and never together with its predecessor. With a current index of -1 every page
// ends up hidden.
void TabSet::ShowCurrentPage() {
    const int current = CurrentIndex();
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (static_cast<int>(i) != current) ShowWindow(pages_[i]->hwnd, SW_HIDE);
    if (current >= 0 && static_cast<std::size_t>(current) < pages_.size()) {
        Layout();
        // SW_SHOWNA shows the page without activating it.
        ShowWindow(pages_[current]->hwnd, SW_SHOWNA);
    }
}

void TabSet::Layout() {
    RECT area{};
    GetClientRect(hwnd, &area);
    // With FALSE the control turns its own client rectangle into the area left below or beside the
    // tabs.
    SendMessageW(hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // In a very small window the tab row and borders can exceed the client area and turn the
    // rectangle inside out. Collapsing it gives the pages a width or height of 0 instead of a
    // negative one.
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    for (auto& page : pages_)
        SetWindowPos(page->hwnd, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reacts to the user picking another tab. The control has already moved its selection when
// TCN_SELCHANGE arrives, so CurrentIndex gives the new tab both for the page switch and for the
// callback, which therefore finds the new page showing.
LRESULT TabSet::OnNotify(NMHDR* header, bool& handled) {
    if (header->code == TCN_SELCHANGE) {
        ShowCurrentPage();
        if (OnTabChanged) OnTabChanged(CurrentIndex());
        return 0;
    }
    handled = false;
    return 0;
}

// ---- GroupBox ---------------------------------------------------------------------------------

bool GroupBox::Frame::Make(Wnd* parent, const std::wstring& text, int id) {
    // Left undocked because GroupBox::Layout stretches the frame over the whole client area
    // itself.
    Dock = TDock::None;
    return CreateControl(parent, WC_BUTTONW, text, WS_VISIBLE | BS_GROUPBOX, 0, id);
}

bool GroupBox::Create(Wnd* parent, const Args& args) {
    Dock = args.Dock;
    Size = args.Size;
    PaddingLeft = args.PaddingLeft;
    PaddingTop = args.PaddingTop;
    PaddingRight = args.PaddingRight;
    PaddingBottom = args.PaddingBottom;
    Background = args.Background;
    if (!CreateControl(parent, OwnClassName(), L"", WS_VISIBLE | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, 0))
        return false;
    // The frame is the first child, so the controls created later lie above it.
    return frame_.Make(this, args.Caption, args.Id);
}

// Sizes the frame to the full box and pushes it to the bottom of the Z order each time, so that it
// stays behind the controls it surrounds; the general layout follows.
void GroupBox::Layout() {
    RECT client{};
    GetClientRect(hwnd, &client);
    // The frame is made after the box's own window, so a layout in between finds no frame to
    // place.
    if (frame_.hwnd)
        SetWindowPos(frame_.hwnd, HWND_BOTTOM, 0, 0, client.right, client.bottom, SWP_NOACTIVATE);
    Wnd::Layout();
}

// ---- ScrollBox --------------------------------------------------------------------------------

bool ScrollBox::Create(Wnd* parent, const Args& args) {
    Dock = args.Dock;
    Margin = args.Margin;
    SetPadding(args.Padding);
    return CreateControl(parent, OwnClassName(), L"", WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN,
                         WS_EX_CONTROLPARENT, args.Id);
}

// The offset in device pixels by which the content is shifted up; 0 shows its top.
int ScrollBox::ScrollPosition() const {
    return position_;
}

// Accepts any value: the scroll bar limits it to its range, and the limited value is read back and
// compared. Children are moved only if the position really changed, so scrolling further at either
// end costs no layout.
void ScrollBox::SetScrollPosition(int position) {
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    info.fMask = SIF_POS;
    GetScrollInfo(hwnd, SB_VERT, &info);
    if (info.nPos != position_) {
        position_ = info.nPos;
        Layout();
    }
}

// Works out the content height, updates the scroll bar from it, and then docks the children in an
// area as tall as the content, shifted up by the scroll position. The position is settled before
// the children are placed, since a smaller content or a taller window can lower it.
void ScrollBox::Layout() {
    RECT client{};
    GetClientRect(hwnd, &client);
    const UINT dpi = Dpi();
    // The height the children need: every top or bottom docked child with its margins.
    int content = ScaleBy(PaddingTop + PaddingBottom, dpi);
    for (Wnd* child : Children())
        if (child->Visible() && (child->Dock == TDock::Top || child->Dock == TDock::Bottom))
            content += ScaleBy(child->Size + 2 * child->Margin, dpi);
    // Never less than the window's height, so short content still gets the whole client area to
    // dock in.
    const int height = std::max<int>(content, client.bottom);
    SCROLLINFO info{sizeof info,
                    SIF_RANGE | SIF_PAGE | SIF_POS,
                    0,
                    height - 1,
                    static_cast<UINT>(client.bottom),
                    position_,
                    0};
    // The bar's highest position is maximum - page + 1. With 500 pixels of content in a window 300
    // high, the range is 0 to 499 and the page 300, so the position ends at 200. If the content
    // fits, only 0 remains and the bar is hidden.
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    info.fMask = SIF_POS;
    GetScrollInfo(hwnd, SB_VERT, &info);
    position_ = info.nPos;

    std::vector<TDockItem> items;
    // Hidden and undocked children are listed too, so that items, rects and Children() share the
    // same indexes; the loop at the end skips them.
    for (Wnd* child : Children())
        items.push_back(
            {child->Dock, ScaleBy(child->Size, dpi), ScaleBy(child->Margin, dpi), child->Visible(), {}});
    // Top and bottom move together, so the area keeps its height while scrolling. With a scaled
    // top padding of 8 and a position of 50, it starts at -42.
    const TRect area{ScaleBy(PaddingLeft, dpi), ScaleBy(PaddingTop, dpi) - position_,
                     client.right - ScaleBy(PaddingRight, dpi),
                     height - ScaleBy(PaddingBottom, dpi) - position_};
    const auto rects = DockLayout(area, items);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].Visible && items[i].Dock != TDock::None)
            Children()[i]->SetBounds({rects[i].Left, rects[i].Top, rects[i].Right, rects[i].Bottom});
}

LRESULT ScrollBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEWHEEL:
        // A handler that is set takes the wheel over completely; the box then does not scroll by
        // itself.
        if (OnMouseWheel)
            OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        else
            SetScrollPosition(position_ - GET_WHEEL_DELTA_WPARAM(wParam) * Scale(20) / WHEEL_DELTA);
        return 0;
    case WM_VSCROLL: {
        SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, SB_VERT, &info);
        int position = info.nPos;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            position -= Scale(20);
            break;
        case SB_LINEDOWN:
            position += Scale(20);
            break;
        case SB_PAGEUP:
            position -= static_cast<int>(info.nPage);
            break;
        case SB_PAGEDOWN:
            position += static_cast<int>(info.nPage);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // nTrackPos carries the full 32-bit thumb position, while the one packed in wParam has
            // only 16 bits.
            position = info.nTrackPos;
            break;
        case SB_TOP:
            position = info.nMin;
            break;
        case SB_BOTTOM:
            // nMax lies beyond the last reachable position; SetScrollPosition brings it back into
            // range.
            position = info.nMax;
            break;
        }
        SetScrollPosition(position);
        return 0;
    }
    }
    return Wnd::WindowProc(message, wParam, lParam);
}

// ---- Splitter ---------------------------------------------------------------------------------

bool Splitter::Create(Wnd* parent, const Args& args) {
    Dock = args.Dock;
    Size = args.Size;
    minBefore_ = args.MinBefore;
    minAfter_ = args.MinAfter;
    return CreateControl(parent, OwnClassName(false), L"", WS_VISIBLE, 0, args.Id);
}

Wnd* Splitter::Before() const {
    // The control this splitter resizes: the nearest visible sibling before it on the same side.
    Wnd* before = nullptr;
    // Children are visited in order and the last match before this splitter wins, which makes it
    // the nearest. Needs a parent; the mouse handler tests that before calling.
    for (Wnd* sibling : Parent()->Children()) {
        if (sibling == this) break;
        if (sibling->Dock == Dock && sibling->Visible()) before = sibling;
    }
    return before;
}

LRESULT Splitter::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Docked left or right, the splitter is an upright bar dragged sideways; otherwise it moves up
    // and down.
    const bool horizontal = Dock == TDock::Left || Dock == TDock::Right;
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, horizontal ? IDC_SIZEWE : IDC_SIZENS));
        return TRUE;
    case WM_LBUTTONDOWN:
        dragging_ = true;
        SetCapture(hwnd);
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (dragging_) {
            // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED: that nested
            // message then finds no drag to end. When the capture was taken away by another
            // window, there is nothing left to release.
            dragging_ = false;
            if (message == WM_LBUTTONUP) ReleaseCapture();
        }
        return 0;
    case WM_MOUSEMOVE: {
        if (!dragging_ || !Parent()) return 0;
        Wnd* before = Before();
        if (!before) return 0;
        // The coordinates are signed 16-bit values. During a capture the pointer can be left of or
        // above the splitter, and without the cast -5 would read as 65531.
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        MapWindowPoints(hwnd, Parent()->hwnd, &point, 1);
        RECT beforeRect{}, area = Parent()->LayoutArea();
        GetWindowRect(before->hwnd, &beforeRect);
        MapWindowPoints(nullptr, Parent()->hwnd, reinterpret_cast<POINT*>(&beforeRect), 2);
        const UINT dpi = Dpi();
        // Room that the resized control cannot use: its own two margins, and the splitter with
        // both of its margins.
        const int margins = ScaleBy(2 * before->Margin, dpi), own = ScaleBy(Size + 2 * Margin, dpi);
        int wanted = 0, available = 0;
        // The wanted size runs from the control's fixed outer edge to the pointer; the available
        // size runs from that edge to the far side of the layout area, less the reserved room.
        // Docked left with its edge at 10 and the pointer at 210, the control wants 200 pixels.
        switch (Dock) {
        case TDock::Left:
            wanted = point.x - beforeRect.left;
            available = area.right - beforeRect.left - own - margins;
            break;
        case TDock::Right:
            wanted = beforeRect.right - point.x;
            available = beforeRect.right - area.left - own - margins;
            break;
        case TDock::Top:
            wanted = point.y - beforeRect.top;
            available = area.bottom - beforeRect.top - own - margins;
            break;
        case TDock::Bottom:
            wanted = beforeRect.bottom - point.y;
            available = beforeRect.bottom - area.top - own - margins;
            break;
        default:
            return 0;
        }
        const int size =
            ClampSplitterSize(wanted, available, ScaleBy(minBefore_, dpi), ScaleBy(minAfter_, dpi));
        // Size is kept in 96 DPI units and scaled up again by the layout, so pixels are converted
        // back: 200 pixels at 144 DPI are stored as 133.
        before->Size = std::max(0, MulDiv(size, 96, static_cast<int>(dpi)));
        Parent()->Layout();
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        // Reports the background as erased, so no further erasing takes place.
        return 1;
    }
    }
    return Wnd::WindowProc(message, wParam, lParam);
}

} // namespace zanvo::gui
