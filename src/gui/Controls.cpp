// The simple controls of the window layer over the Win32 common controls.
#include "gui/Controls.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

namespace zanvo::gui {

namespace {

// The two flags work in opposite directions: visibility adds a style bit, whereas being enabled
// means the absence of WS_DISABLED.
DWORD VisibleStyle(const ControlArgs& args) {
    return (args.Visible ? WS_VISIBLE : 0) | (args.Enabled ? 0 : WS_DISABLED);
}

// Called at the start of each Create, before the window exists; some controls then replace a zero
// Size or a missing Dock with their own default.
void TakeLayout(Wnd& control, const ControlArgs& args) {
    control.Dock = args.Dock;
    control.Size = args.Size;
    control.Margin = args.Margin;
    control.Background = args.Background;
}

// Width of `text` in the control's font, in device pixels.
int MeasureText(HWND window, const std::wstring& text) {
    HDC dc = GetDC(window);
    // Without a device context the width counts as 0.
    if (!dc) return 0;
    // WM_GETFONT answers null for a control that uses the system font. The selection then fails
    // and the context keeps its default, which is that same system font, so the measurement still
    // fits.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The earlier font goes back before the context is released, so the control's font is not left
    // selected in it.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

} // namespace

// ---- Button and CheckBox ----------------------------------------------------------------------

bool Button::Create(Wnd* parent, const ControlArgs& args) {
    TakeLayout(*this, args);
    return CreateControl(parent, WC_BUTTONW, args.Text, VisibleStyle(args) | WS_TABSTOP | BS_PUSHBUTTON, 0,
                         args.Id);
}

// Runs the handler directly, without a window message. A disabled button gets no clicks from the
// user, and the test applies the same rule to clicks made by code.
void Button::Click() {
    if (Enabled() && OnClick) OnClick();
}

void Button::OnCommand(WORD code) {
    if (code == BN_CLICKED && OnClick) OnClick();
}

bool CheckBox::Create(Wnd* parent, const ControlArgs& args) {
    TakeLayout(*this, args);
    // A check box cannot be created undocked or with no height: those values become a row docked
    // at the top, 20 units high.
    if (Dock == TDock::None) Dock = TDock::Top;
    if (Size == 0) Size = 20;
    // BS_AUTOCHECKBOX makes the control flip its own mark before it reports the click, so Checked
    // already gives the new state inside OnClick.
    return CreateControl(parent, WC_BUTTONW, args.Text, VisibleStyle(args) | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                         args.Id);
}

bool CheckBox::Checked() const {
    return SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_SETCHECK sends no click notification, so OnClick does not run when code sets the mark.
void CheckBox::SetChecked(bool checked) {
    SendMessageW(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CheckBox::OnCommand(WORD code) {
    if (code == BN_CLICKED && OnClick) OnClick();
}

void CheckBox::SetBounds(const RECT& bounds) {
    // As wide as its text and the box before it; the rest of the row stays free.
    RECT r = bounds;
    // Text of 90 pixels, a check mark 15 wide and the gap of 8 at 96 DPI make 113. A row from 10
    // to 400 then ends at 123, while text too long for the row is held at the row's right edge.
    const int width = MeasureText(hwnd, Text()) + GetSystemMetrics(SM_CXMENUCHECK) + Scale(8);
    r.right = std::min<LONG>(r.right, r.left + width);
    Wnd::SetBounds(r);
}

// ---- Label ------------------------------------------------------------------------------------

bool Label::Create(Wnd* parent, const ControlArgs& args) {
    TakeLayout(*this, args);
    // The label sizes itself to its text only if it is docked to a side and no Size was given; an
    // explicit Size stays fixed through later caption changes.
    fitWidth_ = (Dock == TDock::Left || Dock == TDock::Right) && Size == 0;
    if (!CreateControl(parent, WC_STATICW, args.Text,
                       VisibleStyle(args) | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, 0, args.Id))
        return false;
    // Measuring needs the window and its font, so this can only follow a successful creation.
    FitWidth();
    return true;
}

int Label::TextWidth() const {
    return MeasureText(hwnd, Text());
}

void Label::FitWidth() {
    // Converts the pixel width to 96 DPI units and adds 4 to spare. Text 150 pixels wide at 144
    // DPI gives 100 + 4 = 104, which scales back to 156 pixels.
    if (fitWidth_) Size = MulDiv(TextWidth(), 96, static_cast<int>(Dpi())) + 4;
}

// The order matters: the new text must be in the control before it is measured, and Size must be
// up to date before the parent lays out its children again.
void Label::SetCaption(const std::wstring& text) {
    SetText(text);
    FitWidth();
    RelayoutParent();
}

void Label::SetBounds(const RECT& bounds) {
    Wnd::SetBounds(bounds);
    // SS_CENTERIMAGE centres the text vertically, so a new height moves it; the whole label is
    // repainted, not just the newly uncovered part.
    InvalidateRect(hwnd, nullptr, TRUE);
}

// ---- Edit -------------------------------------------------------------------------------------

bool Edit::Create(Wnd* parent, const Args& args) {
    TakeLayout(*this, args);
    narrowMargins_ = args.NarrowMargins;
    DWORD style = VisibleStyle(args) | WS_TABSTOP;
    if (args.MultiLine)
        style |= ES_MULTILINE | (args.WordWrap ? 0 : ES_AUTOHSCROLL | WS_HSCROLL);
    else
        style |= ES_AUTOHSCROLL;
    if (args.ReadOnly) style |= ES_READONLY;
    if (args.VerticalScroll) style |= WS_VSCROLL | ES_AUTOVSCROLL;
    if (!CreateControl(parent, WC_EDITW, args.Text, style, args.Border ? WS_EX_CLIENTEDGE : 0, args.Id))
        return false;
    // Long logs: lift the default 32 KB limit.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    Subclass();
    if (narrowMargins_) SendMessageW(hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
    return true;
}

// Moves the caret to the end and replaces the empty selection there, so the existing text is not
// rewritten. Any selection the user had is lost, and the FALSE keeps the insertion out of undo.
// This works on a read-only edit too.
void Edit::AppendText(const std::wstring& text) {
    const int length = GetWindowTextLengthW(hwnd);
    SendMessageW(hwnd, EM_SETSEL, length, length);
    SendMessageW(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void Edit::ScrollToEnd() {
    SendMessageW(hwnd, EM_SCROLL, SB_BOTTOM, 0);
}

// The colour behind the characters and the brush for the rest must match, or the text would stand
// on patches of another colour. The brush belongs to the system and must not be deleted; null
// means this edit sets no colour of its own.
HBRUSH Edit::OnControlColor(HDC dc) {
    if (!Background.IsSet()) return nullptr;
    SetBkColor(dc, GetSysColor(Background.SystemIndex));
    return GetSysColorBrush(Background.SystemIndex);
}

LRESULT Edit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // OnChar decides about each typed character: when it returns false, the character is dropped
    // before the edit sees it.
    if (message == WM_CHAR && OnChar && !OnChar(static_cast<wchar_t>(wParam))) return 0;
    if (message == WM_SETFONT && narrowMargins_) {
        // A new font brings the font's own margins back.
        const LRESULT result = DefaultProc(message, wParam, lParam);
        SendMessageW(hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
        return result;
    }
    return DefaultProc(message, wParam, lParam);
}

// ---- DropDownList -----------------------------------------------------------------------------

bool DropDownList::Create(Wnd* parent, const ControlArgs& args) {
    TakeLayout(*this, args);
    if (Size == 0) Size = 21;
    // Sorted by Add, not by the control, so the fixed entries stay first.
    return CreateControl(parent, WC_COMBOBOXW, L"",
                         VisibleStyle(args) | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, args.Id);
}

// The first FixedEntries texts are appended in the order of the calls; later ones are sorted in
// behind them, ignoring case. Returns the index of the new entry, or a negative value if the
// control refused it. Indexes kept from earlier calls may be out of date afterwards, as entries
// behind the new one move up.
int DropDownList::Add(const std::wstring& text) {
    const int count = Count();
    int at = count;
    if (count >= FixedEntries) {
        // The first entry after the fixed ones that sorts after `text`; equal texts keep their order.
        int low = FixedEntries, high = count;
        // Entries below low sort before or equal to the text, those from high on sort after it.
        // With one fixed entry followed by Beta and Delta, adding Cat starts with 1 and 3: Delta
        // at 2 lowers high to 2, Beta at 1 raises low to 2, and Cat goes in at 2.
        while (low < high) {
            const int middle = (low + high) / 2;
            if (lstrcmpiW(ItemText(middle).c_str(), text.c_str()) <= 0)
                low = middle + 1;
            else
                high = middle;
        }
        at = low;
    }
    return static_cast<int>(
        SendMessageW(hwnd, CB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.c_str())));
}

// FixedEntries is untouched, so the next texts added fill the fixed places again.
void DropDownList::Clear() {
    SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
}

int DropDownList::Count() const {
    return static_cast<int>(SendMessageW(hwnd, CB_GETCOUNT, 0, 0));
}

std::wstring DropDownList::ItemText(int index) const {
    const LRESULT length = SendMessageW(hwnd, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR) return {};
    // The reported length leaves out the terminating null that the control writes, so the buffer
    // gets one unit more and is cut back afterwards. An index out of range has already returned an
    // empty text.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(hwnd, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// A combo box has no message to change an entry, so it is deleted and inserted again at the same
// index. The entry is not sorted anew: a text that belongs elsewhere breaks the order that the
// search in Add relies on.
void DropDownList::SetItemText(int index, const std::wstring& text) {
    if (index < 0 || index >= Count()) return;
    const bool wasSelected = SelectedIndex() == index;
    SendMessageW(hwnd, CB_DELETESTRING, index, 0);
    SendMessageW(hwnd, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    // Deleting the selected entry clears the selection, so it is set again. CB_SETCURSEL sends no
    // change notification, and OnSelectionChanged stays silent.
    if (wasSelected) SetSelectedIndex(index);
}

int DropDownList::SelectedIndex() const {
    return static_cast<int>(SendMessageW(hwnd, CB_GETCURSEL, 0, 0));
}

// An index of -1 clears the selection.
void DropDownList::SetSelectedIndex(int index) {
    SendMessageW(hwnd, CB_SETCURSEL, index, 0);
}

// Compares exactly, including case, unlike the ordering in Add; returns -1 if no entry matches.
int DropDownList::Find(const std::wstring& text) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (ItemText(i) == text) return i;
    return -1;
}

void DropDownList::OnCommand(WORD code) {
    if (code == CBN_SELCHANGE && OnSelectionChanged) OnSelectionChanged();
}

void DropDownList::SetBounds(const RECT& bounds) {
    // A drop-down list's window height includes its open list.
    RECT r = bounds;
    // The height passed in is ignored: the control derives its closed height from its font, and
    // these 200 scaled units give the opened list its room.
    r.bottom = r.top + Scale(200);
    Wnd::SetBounds(r);
}

// ---- TreeList ---------------------------------------------------------------------------------

bool TreeList::Create(Wnd* parent, const ControlArgs& args) {
    TakeLayout(*this, args);
    const DWORD style = VisibleStyle(args) | WS_TABSTOP | TVS_FULLROWSELECT | TVS_SHOWSELALWAYS |
                        TVS_DISABLEDRAGDROP | TVS_NOHSCROLL;
    if (!CreateControl(parent, WC_TREEVIEWW, L"", style, WS_EX_CLIENTEDGE, args.Id)) return false;
    Subclass();
    return true;
}

// Adds at the end of the root level, so the tree serves as a flat list and items_ has the same
// order as the rows. A failed insertion returns null and is not recorded, which keeps Count and
// Item in step with the control.
HTREEITEM TreeList::Add(const std::wstring& text, LPARAM data) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    std::wstring copy = text;
    insert.item.pszText = copy.data();
    insert.item.lParam = data;
    auto item = reinterpret_cast<HTREEITEM>(
        SendMessageW(hwnd, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (item) items_.push_back(item);
    return item;
}

void TreeList::Clear() {
    SendMessageW(hwnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The handles died with the items, so Item must not be able to return them any more.
    items_.clear();
}

int TreeList::Count() const {
    return static_cast<int>(items_.size());
}

HTREEITEM TreeList::Item(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

HTREEITEM TreeList::Selected() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// Gives -1 for a null item or a failed query, so Data(Item(i)) is also valid for an index out of
// range. An item stored with -1 as its data could not be told from a missing one.
LPARAM TreeList::Data(HTREEITEM item) const {
    TVITEMW query{};
    query.mask = TVIF_PARAM | TVIF_HANDLE;
    query.hItem = item;
    if (!item || !SendMessageW(hwnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query))) return -1;
    return query.lParam;
}

// Null clears the selection. Unlike the drop-down list, the tree view also reports changes made by
// code, so OnSelectionChanged can run during this call.
void TreeList::Select(HTREEITEM item) {
    SendMessageW(hwnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

// The hit flags are not looked at, so the empty part of a row beside its text counts as the item
// too. Null means the point is on no item.
HTREEITEM TreeList::ItemAt(POINT client) const {
    TVHITTESTINFO hit{};
    hit.pt = client;
    return reinterpret_cast<HTREEITEM>(SendMessageW(hwnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

LRESULT TreeList::OnNotify(NMHDR* header, bool& handled) {
    switch (header->code) {
    case TVN_SELCHANGINGW: {
        const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
        // The focus arriving with nothing selected must not select the first item.
        if (gettingFocus_ && !change->itemOld.hItem) return TRUE;
        return FALSE;
    }
    case TVN_SELCHANGEDW:
        if (OnSelectionChanged) OnSelectionChanged();
        return 0;
    case NM_CLICK:
    case NM_RCLICK:
        // The tree view takes the button's release inside its own click tracking, so the
        // release never reaches WindowProc: report it from here, at the pointer's position.
        if (OnMouseUp) {
            // The notification carries no position, so the screen position of the last message is
            // used. The signed casts matter on a monitor left of or above the main one, where
            // coordinates are negative.
            const DWORD position = GetMessagePos();
            POINT point{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
            ScreenToClient(hwnd, &point);
            OnMouseUp(point);
        }
        // The callback only listens in; the click is still reported as unhandled.
        handled = false;
        return 0;
    case NM_DBLCLK:
    case NM_RDBLCLK:
        if (OnDoubleClick) OnDoubleClick();
        return 0;
    case TVN_BEGINLABELEDITW:
        return TRUE; // no editing in place
    }
    handled = false;
    return 0;
}

LRESULT TreeList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS: {
        // Set only while the tree view handles the focus message, because that is when it tries to
        // select its first item. OnNotify refuses that attempt, and selections at other times go
        // through.
        gettingFocus_ = true;
        LRESULT result = DefaultProc(message, wParam, lParam);
        gettingFocus_ = false;
        return result;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        if (OnMouseUp) OnMouseUp({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        break;
    case WM_CONTEXTMENU:
        // Without a menu the message takes its default course.
        if (Menu) {
            POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // A mouse click delivers screen coordinates that can be used as they are. The keyboard
            // case instead builds a client position, below the selected item's text or at the top
            // left corner if there is none, and so needs the conversion.
            if (point.x == -1 && point.y == -1) { // from the keyboard: at the selected item
                RECT itemRect{};
                HTREEITEM selected = Selected();
                // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
                std::memcpy(&itemRect, &selected, sizeof selected);
                if (selected &&
                    SendMessageW(hwnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&itemRect)))
                    point = {itemRect.left, itemRect.bottom};
                else
                    point = {0, 0};
                ClientToScreen(hwnd, &point);
            }
            Menu->Show(hwnd, point);
            return 0;
        }
        break;
    }
    return DefaultProc(message, wParam, lParam);
}

// ---- RichText ---------------------------------------------------------------------------------

namespace {

// A reading position in a string that it does not own; the string must stay unchanged until the
// streaming ends.
struct StreamSource {
    const std::string* Text;
    std::size_t Position;
};

// Called repeatedly by the rich edit until it delivers 0 bytes. For 10000 bytes requested 4096 at
// a time it gives 4096, 4096, 1808 and then 0. Returning 0 means no error.
DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    auto* source = reinterpret_cast<StreamSource*>(cookie);
    const std::size_t left = source->Text->size() - source->Position;
    const std::size_t count =
        std::min<std::size_t>(left, static_cast<std::size_t>(std::max<LONG>(wanted, 0)));
    std::copy_n(source->Text->data() + source->Position, count, buffer);
    source->Position += count;
    *given = static_cast<LONG>(count);
    return 0;
}

const wchar_t* RichEditClass() {
    // Rich edit 4.1 where present, else 2.0/3.0.
    static const wchar_t* name =
        LoadLibraryW(L"Msftedit.dll") ? L"RICHEDIT50W" : (LoadLibraryW(L"Riched20.dll"), RICHEDIT_CLASSW);
    return name;
}

} // namespace

bool RichText::Create(Wnd* parent, const Args& args) {
    TakeLayout(*this, args);
    ignoreMouse_ = args.IgnoreMouse;
    DWORD style = VisibleStyle(args) | ES_MULTILINE | ES_NOHIDESEL;
    if (args.ReadOnly) style |= ES_READONLY;
    // ES_DISABLENOSCROLL keeps the bar in place, greyed out, when there is nothing to scroll, so
    // the text width does not jump.
    if (args.VerticalScroll) style |= WS_VSCROLL | ES_AUTOVSCROLL | ES_DISABLENOSCROLL;
    if (args.NoWrap) style |= WS_HSCROLL | ES_AUTOHSCROLL;
    if (!CreateControl(parent, RichEditClass(), L"", style, 0, args.Id)) return false;
    // This message takes the limit in lParam, whereas the plain edit's EM_SETLIMITTEXT takes it in
    // wParam.
    SendMessageW(hwnd, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    // A target line width of 1 with no device: lines break only where the text does.
    if (args.NoWrap) SendMessageW(hwnd, EM_SETTARGETDEVICE, 0, 1);
    Subclass();
    return true;
}

void RichText::LoadRtf(const std::string& rtf) {
    // EM_STREAMIN returns only after the last callback, so the source can live on the stack.
    // Without a selection flag the stream replaces the whole content.
    StreamSource source{&rtf, 0};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, ReadStream};
    SendMessageW(hwnd, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
}

void RichText::Clear() {
    SetWindowTextW(hwnd, L"");
}

// Windows hides the caret only if this box owns it at that moment, so a call while the focus is
// elsewhere does nothing.
void RichText::HideCaretNow() {
    HideCaret(hwnd);
}

bool RichText::HasSelection() const {
    CHARRANGE range{};
    SendMessageW(hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range.cpMin != range.cpMax;
}

void RichText::SelectAll() {
    CHARRANGE all{0, -1};
    SendMessageW(hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
}

namespace {

// The box's text (or its selection) with CR LF line ends.
std::wstring RichEditText(HWND box, bool selectionOnly) {
    std::size_t units = 0;
    if (selectionOnly) {
        CHARRANGE range{};
        SendMessageW(box, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        // Each paragraph end may become two units.
        units = range.cpMax > range.cpMin ? static_cast<std::size_t>(range.cpMax - range.cpMin) * 2 : 0;
    } else {
        GETTEXTLENGTHEX length{GTL_USECRLF | GTL_PRECISE | GTL_NUMCHARS, 1200};
        const LRESULT count = SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
        units = count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    if (units == 0) return {};
    // One unit more for the terminating null, which cb must include; the final resize removes it
    // along with the unused reserve.
    std::wstring text(units + 1, L'\0');
    GETTEXTEX request{};
    request.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    request.flags = GT_USECRLF | (selectionOnly ? GT_SELECTION : 0);
    request.codepage = 1200; // UTF-16
    const LRESULT got = SendMessageW(box, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? std::min(static_cast<std::size_t>(got), units) : 0);
    return text;
}

// Frees the block on each early return in PutOnClipboard, until release hands it over.
struct GlobalMemoryDeleter {
    void operator()(void* memory) const {
        if (memory) GlobalFree(memory);
    }
};

// Puts `text` on the clipboard as Unicode text; another program may hold the clipboard for a
// moment, so opening it is tried a few times.
void PutOnClipboard(HWND owner, const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // The clipboard accepts only movable memory. It is filled before the clipboard is opened, so
    // other programs are locked out only briefly.
    std::unique_ptr<void, GlobalMemoryDeleter> memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory) return;
    void* units = GlobalLock(memory.get());
    if (!units) return;
    std::memcpy(units, text.c_str(), bytes);
    GlobalUnlock(memory.get());
    bool opened = false;
    // Ten attempts with 20 ms after each failure: the calling thread can be held up for about 200
    // ms before the copy is given up silently.
    for (int i = 0; i < 10 && !(opened = OpenClipboard(owner)); ++i)
        Sleep(20);
    if (!opened) return;
    EmptyClipboard();
    // Once set, the clipboard owns the memory.
    if (SetClipboardData(CF_UNICODETEXT, memory.get())) memory.release();
    CloseClipboard();
}

} // namespace

// Without a selection the clipboard keeps its content, whereas CopyAll on an empty box replaces it
// with an empty text.
void RichText::CopySelection() {
    if (HasSelection()) PutOnClipboard(hwnd, RichEditText(hwnd, true));
}

void RichText::CopyAll() {
    PutOnClipboard(hwnd, RichEditText(hwnd, false));
}

// Puts the caret before the first character, which drops any selection, and then scrolls to it.
void RichText::ShowStart() {
    CHARRANGE start{0, 0};
    SendMessageW(hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
    SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
}

LRESULT RichText::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning true from OnKeyDown swallows the key, the reverse of Edit's OnChar, where false
    // does so.
    if (message == WM_KEYDOWN && OnKeyDown && OnKeyDown(static_cast<UINT>(wParam))) return 0;
    // The box's own copy goes through OLE, which this program does not start: copied here as text.
    if (message == WM_COPY) {
        CopySelection();
        return 0;
    }
    // Button presses are swallowed here, so they neither select text nor place the caret; other
    // messages, such as the wheel, still reach the box.
    if (ignoreMouse_) {
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            HideCaret(hwnd);
            return 0;
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            return TRUE;
        }
    }
    return DefaultProc(message, wParam, lParam);
}

// ---- PaintArea --------------------------------------------------------------------------------

bool PaintArea::Create(Wnd* parent, const ControlArgs& args) {
    TakeLayout(*this, args);
    return CreateControl(parent, OwnClassName(), L"", VisibleStyle(args), 0, args.Id);
}

LRESULT PaintArea::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint run even without a handler, since they mark the area as painted;
        // otherwise WM_PAINT would keep coming. The handler gets the full client rectangle, though
        // drawing is clipped to the part that needs it.
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        if (OnPaint) OnPaint(dc, client);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return Wnd::WindowProc(message, wParam, lParam);
}

// Copies the pixels one to one, without scaling. The buffer must hold width * height * 4 bytes
// with no gaps between rows, so 16 by 8 pixels take 512 bytes; each pixel is stored as blue,
// green, red and an unused byte.
void DrawPixels(HDC dc, int x, int y, int width, int height, const void* pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
}

// ---- ProgressBar ------------------------------------------------------------------------------

bool ProgressBar::Create(Wnd* parent, const ControlArgs& args) {
    TakeLayout(*this, args);
    if (!CreateControl(parent, PROGRESS_CLASSW, L"", VisibleStyle(args), 0, args.Id)) return false;
    // Positions are percentages from here on.
    SendMessageW(hwnd, PBM_SETRANGE32, 0, 100);
    return true;
}

int ProgressBar::Position() const {
    return static_cast<int>(SendMessageW(hwnd, PBM_GETPOS, 0, 0));
}

// The control limits the value to its range, so 150 shows as 100.
void ProgressBar::SetPosition(int position) {
    SendMessageW(hwnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

} // namespace zanvo::gui
