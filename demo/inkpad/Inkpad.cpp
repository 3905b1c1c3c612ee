// Inkpad: the sample editor of the demo, whose settings the colour schemes in demo/Schemes change.
//
// It edits nothing. When it starts it reads inkpad.ini from its own folder and paints a mock
// editor in that file's colours: an accent stripe, a gutter with line numbers, a short poem with
// one selected line and the caret, and a status bar. When its window closes it writes the window
// rectangle into the document it read at start and saves that document whole. Like many real
// programs it thus rewrites its settings on exit, so a colour changed while it runs would be lost;
// that is why the presets close it before they change its colours and start it again afterwards.
#include "InkpadSettings.h"

#include "foundation/PathHelpers.h"
#include "platform/Platform.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

using inkpad::TInkpadColor;
using inkpad::TInkpadSettings;
using zanvo::String;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the W functions as is");

const wchar_t* Wide(const String& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// ---- Owning handles ---------------------------------------------------------------------------

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};
template <typename Handle> using UniqueGdi = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniqueBitmap = UniqueGdi<HBITMAP>;

struct DcDeleter {
    void operator()(HDC dc) const { ::DeleteDC(dc); }
};
using UniqueDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// An object selected into a device context for one scope.
class TSelection {
public:
    TSelection(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~TSelection() {
        if (old_) ::SelectObject(dc_, old_);
    }
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

class TPaintScope {
public:
    explicit TPaintScope(HWND window) : window_(window) { dc_ = ::BeginPaint(window, &paint_); }
    ~TPaintScope() { ::EndPaint(window_, &paint_); }
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;
    HDC Dc() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_ = nullptr;
};

// ---- What the window shows --------------------------------------------------------------------

constexpr wchar_t kWindowClass[] = L"InkpadWindow";
constexpr wchar_t kWindowTitle[] = L"ledger.txt - Inkpad";
constexpr wchar_t kSettingsFile[] = L"inkpad.ini";

constexpr std::wstring_view kSampleLines[] = {
    L"The Lamplighter's Ledger",
    L"",
    L"Each evening, the lamplighter walks his round",
    L"and writes each flame into a ledger:",
    L"the harbour lamp, the bridge, the narrow lane,",
    L"the window where a reader never sleeps.",
    L"",
    L"He leaves one lamp at every corner dark,",
    L"so travellers can find the stars as well,",
    L"and in the margin, where the sums should be,",
    L"he draws the moon, and calls the ledger square.",
};
constexpr int kLineCount = static_cast<int>(std::size(kSampleLines));
// Lines and columns count from 1, as the status bar shows them.
constexpr int kCaretLine = 3;
constexpr int kCaretColumn = 14;
constexpr int kSelectedLine = 8;

// Sizes in pixels at 96 DPI.
constexpr int kAccentStripe = 3;
constexpr int kTopMargin = 6;
constexpr int kLineSpacing = 4;
constexpr int kGutterPadding = 10;
constexpr int kTextIndent = 10;
constexpr int kCaretWidth = 2;
constexpr int kStatusBarHeight = 24;
constexpr int kStatusPadding = 10;

// ---- State ------------------------------------------------------------------------------------

struct TInkpadApp {
    // The settings as read at start; this document is what the window writes back on closing.
    std::unique_ptr<zanvo::TXIniFile> document;
    TInkpadSettings settings;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    UniqueFont editorFont;
    UniqueFont statusFont;
};

TInkpadApp* AppOf(HWND window) {
    return reinterpret_cast<TInkpadApp*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

int Scale(int pixels, UINT dpi) {
    return ::MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

UINT SystemDpi() {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The window's DPI. GetDpiForWindow exists from Windows 10 on; older systems scale every window to
// the system DPI.
UINT WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow)
        if (const UINT dpi = getDpiForWindow(window)) return dpi;
    return SystemDpi();
}

COLORREF ToColorRef(const TInkpadColor& color) {
    return RGB(color.red, color.green, color.blue);
}

// `over` laid on `under` with the opacity `weight` (0 to 1).
COLORREF Blend(const TInkpadColor& over, const TInkpadColor& under, double weight) {
    const auto mix = [weight](std::uint8_t a, std::uint8_t b) {
        return static_cast<BYTE>(a * weight + b * (1 - weight) + 0.5);
    };
    return RGB(mix(over.red, under.red), mix(over.green, under.green), mix(over.blue, under.blue));
}

void CreateFonts(TInkpadApp& app) {
    LOGFONTW editor{};
    editor.lfHeight = -::MulDiv(app.settings.fontSize, static_cast<int>(app.dpi), 72);
    editor.lfWeight = FW_NORMAL;
    editor.lfCharSet = DEFAULT_CHARSET;
    editor.lfQuality = CLEARTYPE_QUALITY;
    // A face the system lacks is replaced by a fixed-pitch one.
    editor.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    ::lstrcpynW(editor.lfFaceName, Wide(app.settings.fontName), LF_FACESIZE);
    app.editorFont.reset(::CreateFontIndirectW(&editor));

    // The system's status bar font, given at the system DPI, scaled to the window's.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW status{};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        status = metrics.lfStatusFont;
        status.lfHeight = ::MulDiv(status.lfHeight, static_cast<int>(app.dpi), static_cast<int>(SystemDpi()));
    } else {
        status.lfHeight = -::MulDiv(9, static_cast<int>(app.dpi), 72);
        status.lfCharSet = DEFAULT_CHARSET;
    }
    app.statusFont.reset(::CreateFontIndirectW(&status));
}

HGDIOBJ FontOrStock(const UniqueFont& font, int stockFont) {
    return font ? static_cast<HGDIOBJ>(font.get()) : ::GetStockObject(stockFont);
}

void FillColor(HDC dc, const RECT& rect, COLORREF color) {
    const UniqueBrush brush(::CreateSolidBrush(color));
    if (brush) ::FillRect(dc, &rect, brush.get());
}

int TextWidth(HDC dc, std::wstring_view text) {
    SIZE size{};
    if (text.empty() || !::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size))
        return 0;
    return size.cx;
}

// One painted row: a piece of a sample line (the whole line unless word wrap broke it).
struct TRow {
    int line; // 0-based
    int start;
    int length;
};

// Breaks each line after the last space that fits in `width` (anywhere when one word alone is
// wider); the space at a break is painted on neither row. Without wrapping a line is one row.
std::vector<TRow> LayOutRows(HDC dc, int width, bool wrap) {
    std::vector<TRow> rows;
    for (int line = 0; line < kLineCount; ++line) {
        const std::wstring_view text = kSampleLines[line];
        const int size = static_cast<int>(text.size());
        int start = 0;
        do {
            int length = size - start;
            if (wrap && length > 0) {
                int fit = 0;
                SIZE extent{};
                ::GetTextExtentExPointW(dc, text.data() + start, length, std::max(width, 0), &fit, nullptr,
                                        &extent);
                if (fit < length) {
                    int breakAt = fit;
                    while (breakAt > 0 && text[static_cast<std::size_t>(start + breakAt)] != L' ')
                        --breakAt;
                    length = breakAt > 0 ? breakAt : std::max(fit, 1);
                }
            }
            rows.push_back({line, start, length});
            start += length;
            if (start < size)
                while (start < size && text[static_cast<std::size_t>(start)] == L' ')
                    ++start;
        } while (start < size);
    }
    return rows;
}

// The whole client area, painted into `dc`.
void PaintInkpad(HDC dc, const RECT& client, const TInkpadApp& app) {
    const TInkpadSettings& settings = app.settings;
    const UINT dpi = app.dpi;
    FillColor(dc, client, ToColorRef(settings.background));
    ::SetBkMode(dc, TRANSPARENT);

    const int statusTop = std::max<int>(client.top, client.bottom - Scale(kStatusBarHeight, dpi));
    const int editorTop = std::min<int>(statusTop, client.top + Scale(kAccentStripe, dpi));
    {
        const TSelection font(dc, FontOrStock(app.editorFont, ANSI_FIXED_FONT));
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        const int lineHeight = metrics.tmHeight + Scale(kLineSpacing, dpi);
        const int digits = kLineCount >= 100 ? 3 : 2;
        const int gutterWidth = TextWidth(dc, std::wstring(static_cast<std::size_t>(digits), L'8')) +
                                2 * Scale(kGutterPadding, dpi);
        const int textLeft = client.left + gutterWidth + Scale(kTextIndent, dpi);

        FillColor(dc, RECT{client.left, editorTop, client.left + gutterWidth, statusTop},
                  ToColorRef(settings.gutter));

        // Rows below the editor area would paint over the status bar.
        const int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, client.left, editorTop, client.right, statusTop);
        const std::vector<TRow> rows =
            LayOutRows(dc, client.right - textLeft - Scale(kTextIndent, dpi), settings.wordWrap);
        const int numberRight = client.left + gutterWidth - Scale(kGutterPadding, dpi);
        int y = editorTop + Scale(kTopMargin, dpi);
        for (std::size_t i = 0; i < rows.size() && y < statusTop; ++i, y += lineHeight) {
            const TRow& row = rows[i];
            const std::wstring_view line = kSampleLines[row.line];
            const std::wstring_view piece =
                line.substr(static_cast<std::size_t>(row.start), static_cast<std::size_t>(row.length));
            const int textTop = y + Scale(kLineSpacing, dpi) / 2;
            if (row.start == 0) {
                const std::wstring number = std::to_wstring(row.line + 1);
                const bool current = row.line + 1 == kCaretLine;
                ::SetTextColor(dc, current ? ToColorRef(settings.text)
                                           : Blend(settings.text, settings.gutter, 0.55));
                ::TextOutW(dc, numberRight - TextWidth(dc, number), textTop, number.c_str(),
                           static_cast<int>(number.size()));
            }
            if (row.line + 1 == kSelectedLine) {
                // A whole line selected: its line break shows as one more character's width.
                const bool lastRow = row.start + row.length == static_cast<int>(line.size());
                const int right = textLeft + TextWidth(dc, piece) + (lastRow ? metrics.tmAveCharWidth : 0);
                FillColor(dc, RECT{textLeft, y, right, y + lineHeight}, ToColorRef(settings.selection));
            }
            ::SetTextColor(dc, ToColorRef(settings.text));
            ::TextOutW(dc, textLeft, textTop, piece.data(), static_cast<int>(piece.size()));

            const int caretOffset = kCaretColumn - 1 - row.start;
            if (row.line + 1 == kCaretLine && caretOffset >= 0 && caretOffset <= row.length) {
                const int x =
                    textLeft + TextWidth(dc, piece.substr(0, static_cast<std::size_t>(caretOffset)));
                FillColor(dc, RECT{x, y, x + Scale(kCaretWidth, dpi), y + lineHeight},
                          ToColorRef(settings.accent));
            }
        }
        ::RestoreDC(dc, saved);
    }

    FillColor(dc, RECT{client.left, client.top, client.right, editorTop}, ToColorRef(settings.accent));

    RECT status{client.left, statusTop, client.right, client.bottom};
    FillColor(dc, status, ToColorRef(settings.statusBackground));
    const TSelection font(dc, FontOrStock(app.statusFont, DEFAULT_GUI_FONT));
    ::SetTextColor(dc, ToColorRef(settings.statusText));
    const std::wstring text =
        L"Ln " + std::to_wstring(kCaretLine) + L", Col " + std::to_wstring(kCaretColumn) + L"  UTF-8  Inkpad";
    status.left += Scale(kStatusPadding, dpi);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &status,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Painted into a bitmap first, so a resize does not flicker.
void OnPaint(HWND window, const TInkpadApp& app) {
    const TPaintScope paint(window);
    RECT client{};
    ::GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;

    const UniqueDc memory(::CreateCompatibleDC(paint.Dc()));
    const UniqueBitmap bitmap(::CreateCompatibleBitmap(paint.Dc(), width, height));
    if (!memory || !bitmap) {
        PaintInkpad(paint.Dc(), client, app);
        return;
    }
    {
        const TSelection selected(memory.get(), bitmap.get());
        PaintInkpad(memory.get(), client, app);
        ::BitBlt(paint.Dc(), 0, 0, width, height, memory.get(), 0, 0, SRCCOPY);
    }
}

// Writes the window's normal rectangle into the document read at start and saves it whole.
void SaveWindowRectangle(HWND window, TInkpadApp& app) {
    // A file that exists but could not be read is never overwritten.
    if (!app.document) return;
    RECT rect{};
    if (::IsIconic(window) || ::IsZoomed(window)) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        if (!::GetWindowPlacement(window, &placement)) return;
        rect = placement.rcNormalPosition;
    } else if (!::GetWindowRect(window, &rect)) {
        return;
    }
    inkpad::TInkpadWindow stored;
    stored.hasPosition = true;
    stored.left = rect.left;
    stored.top = rect.top;
    stored.width = rect.right - rect.left;
    stored.height = rect.bottom - rect.top;
    inkpad::WriteInkpadWindow(*app.document, stored);
    app.document->ForceSave();
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TInkpadApp* app = AppOf(window);
    switch (message) {
    case WM_NCCREATE:
        app = static_cast<TInkpadApp*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
        app->dpi = WindowDpi(window);
        CreateFonts(*app);
        break;
    case WM_GETMINMAXINFO:
        // Not smaller than a size the settings reader accepts, so the next start restores it.
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize =
            POINT{inkpad::kMinWindowSize, inkpad::kMinWindowSize};
        return 0;
    case WM_DPICHANGED:
        if (app) {
            app->dpi = HIWORD(wParam);
            CreateFonts(*app);
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            ::InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_SIZE:
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT covers every pixel
    case WM_PAINT:
        if (app) {
            OnPaint(window, *app);
            return 0;
        }
        break;
    case WM_CLOSE:
        if (app) SaveWindowRectangle(window, *app);
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    TInkpadApp app;
    const String settingsPath =
        zanvo::FolderOf(zanvo::platform::ExecutablePath()) + reinterpret_cast<const char16_t*>(kSettingsFile);
    app.document = zanvo::OpenXIniFile(settingsPath, false, false);
    if (app.document) app.settings = inkpad::ReadInkpadSettings(*app.document);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_IBEAM));
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&windowClass)) return 1;

    // A stored position that no monitor shows any more is left to the system.
    const inkpad::TInkpadWindow& stored = app.settings.window;
    int left = CW_USEDEFAULT, top = CW_USEDEFAULT;
    const RECT wanted{stored.left, stored.top, stored.left + stored.width, stored.top + stored.height};
    if (stored.hasPosition && ::MonitorFromRect(&wanted, MONITOR_DEFAULTTONULL)) {
        left = stored.left;
        top = stored.top;
    }
    const HWND window = ::CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, left, top,
                                          stored.width, stored.height, nullptr, nullptr, instance, &app);
    if (!window) return 1;
    ::ShowWindow(window, showCommand);
    ::UpdateWindow(window);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
