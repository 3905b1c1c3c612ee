// The follower process (zanvo /follow): one per user, a hidden window behind an icon in the
// notification area with its menu and tooltip, the registry's change notification on the key
// that holds Windows' mode, and a timer to the next switch time of a category that has them.
// Nothing polls: the thread sleeps in MsgWaitForMultipleObjectsEx until the registry, the timer
// or a message wakes it.
#include "ui/ControlIds.h"
#include "ui/Follower.h"

#include "config/MainConfiguration.h"
#include "follow/Follower.h"
#include "foundation/TextEncoding.h"
#include "localization/Language.h"

#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <type_traits>

namespace zanvo {

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;
// Posted by a second follower before it ends, so that the first one tells the user.
constexpr UINT kAnotherFollowerMessage = WM_APP + 2;
constexpr UINT kTrayIconId = 1;
// The timer to a switch time is set at most this far ahead, so that a change of the clock or of
// daylight saving time that Windows does not announce is caught within the hour.
constexpr std::int64_t kLongestTimerSeconds = 60 * 60;

const wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const wchar_t kThemeValue[] = L"AppsUseLightTheme";

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle) CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;
struct KeyCloser {
    void operator()(HKEY key) const {
        if (key) RegCloseKey(key);
    }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;
struct IconDestroyer {
    void operator()(HICON icon) const {
        if (icon) DestroyIcon(icon);
    }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;
struct MenuDestroyer {
    void operator()(HMENU menu) const {
        if (menu) DestroyMenu(menu);
    }
};
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

std::wstring Wide(const String& text) {
    return {text.begin(), text.end()};
}

String TypeNameOf(DWORD type, DWORD size) {
    switch (type) {
    case REG_SZ:
        return u"REG_SZ";
    case REG_EXPAND_SZ:
        return u"REG_EXPAND_SZ";
    case REG_BINARY:
        return u"REG_BINARY";
    case REG_DWORD: {
        const std::string text = "REG_DWORD of " + std::to_string(size) + " bytes";
        return Utf8ToWide(text.c_str(), text.size());
    }
    case REG_DWORD_BIG_ENDIAN:
        return u"REG_DWORD_BIG_ENDIAN";
    case REG_MULTI_SZ:
        return u"REG_MULTI_SZ";
    case REG_QWORD:
        return u"REG_QWORD";
    default: {
        const std::string number = "type " + std::to_string(type);
        return Utf8ToWide(number.c_str(), number.size());
    }
    }
}

// The registry's change notification on the key that holds Windows' mode. Where the key does not
// exist yet, the nearest key above it is watched with everything below it, so that its creation
// wakes the follower too. A notification fires once: Arm watches again.
class TThemeWatch {
public:
    TThemeWatch() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) { Arm(); }

    HANDLE Event() const { return event_.get(); }

    void Arm() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!key_ || !watchingValueKey_) OpenNearestKey();
            if (!key_) return;
            const DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
            if (RegNotifyChangeKeyValue(key_.get(), watchingValueKey_ ? FALSE : TRUE, filter, event_.get(),
                                        TRUE) == ERROR_SUCCESS)
                return;
            key_.reset(); // deleted meanwhile: open again
        }
    }

    static TThemeReading Read() {
        TThemeReading reading;
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
            return reading;
        const UniqueKey key(opened);
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key.get(), kThemeValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return reading;
        DWORD value = 0;
        if (type != REG_DWORD || size != sizeof value ||
            RegQueryValueExW(key.get(), kThemeValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                             &size) != ERROR_SUCCESS ||
            type != REG_DWORD) {
            reading.Status = TThemeReading::WrongType;
            reading.TypeName = TypeNameOf(type, size);
            return reading;
        }
        reading.Status = value == 0 ? TThemeReading::Dark : TThemeReading::Light;
        return reading;
    }

private:
    void OpenNearestKey() {
        key_.reset();
        std::wstring path = kPersonalizeKey;
        watchingValueKey_ = true;
        for (;;) {
            HKEY opened = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_NOTIFY, &opened) == ERROR_SUCCESS) {
                key_.reset(opened);
                return;
            }
            watchingValueKey_ = false;
            const std::size_t slash = path.rfind(L'\\');
            if (slash == std::wstring::npos) break;
            path.erase(slash);
        }
        HKEY user = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_NOTIFY, &user) == ERROR_SUCCESS)
            key_.reset(user);
    }

    UniqueHandle event_;
    UniqueKey key_;
    bool watchingValueKey_ = false;
};

class TSystemHost : public IFollowerHost {
public:
    TThemeReading ReadWindowsMode() override { return TThemeWatch::Read(); }
    platform::TimeStamp LocalTime() override { return platform::CurrentTime(true); }
};

// The follower's window, icon and timer; one per process.
class TFollowerApp {
public:
    TFollowerApp() : follower_(host_, ProgramFolder()) {}

    bool Create() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &TFollowerApp::WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = ids::kFollowerClass;
        if (!RegisterClassW(&windowClass)) return false;
        // A hidden top-level window: it gets the notification area's and the power messages.
        window_ = CreateWindowExW(WS_EX_TOOLWINDOW, ids::kFollowerClass, L"Zanvo", WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
        if (!window_) return false;
        taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
        timer_.reset(CreateWaitableTimerW(nullptr, FALSE, nullptr));
        icon_.reset(static_cast<HICON>(LoadImageW(windowClass.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));
        AddIcon();
        return true;
    }

    int Run() {
        follower_.Start();
        Refresh();
        for (;;) {
            const HANDLE handles[2] = {watch_.Event(), timer_.get()};
            const DWORD count = timer_ ? 2 : 1;
            const DWORD woke =
                MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke == WAIT_OBJECT_0) {
                // Watched again first, so that a change made while this one is handled is not missed.
                watch_.Arm();
                follower_.WindowsModeChanged();
                Refresh();
            } else if (woke == WAIT_OBJECT_0 + 1 && count == 2) {
                follower_.ClockChanged();
                Refresh();
            } else if (woke == WAIT_OBJECT_0 + count) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            } else if (woke == WAIT_FAILED) {
                return 1;
            }
        }
    }

    ~TFollowerApp() {
        RemoveIcon();
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
    }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    NOTIFYICONDATAW IconData(UINT flags) const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_;
        data.uID = kTrayIconId;
        data.uFlags = flags;
        return data;
    }

    void AddIcon() {
        NOTIFYICONDATAW data = IconData(NIF_ICON | NIF_MESSAGE | NIF_TIP);
        data.uCallbackMessage = kTrayMessage;
        data.hIcon = icon_ ? icon_.get() : LoadIconW(nullptr, IDI_APPLICATION);
        lstrcpynW(data.szTip, tooltip_.c_str(), ARRAYSIZE(data.szTip));
        iconShown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    }

    void RemoveIcon() {
        if (!iconShown_) return;
        NOTIFYICONDATAW data = IconData(0);
        Shell_NotifyIconW(NIM_DELETE, &data);
        iconShown_ = false;
    }

    // The tooltip and the window's title follow the follower's state; the timer its next switch.
    void Refresh() {
        tooltip_ = Wide(follower_.Status());
        SetWindowTextW(window_, tooltip_.c_str());
        if (iconShown_) {
            NOTIFYICONDATAW data = IconData(NIF_TIP);
            lstrcpynW(data.szTip, tooltip_.c_str(), ARRAYSIZE(data.szTip));
            Shell_NotifyIconW(NIM_MODIFY, &data);
        }
        if (!timer_) return;
        const std::int64_t seconds = follower_.SecondsToNextSwitch();
        if (seconds < 0) {
            CancelWaitableTimer(timer_.get());
            return;
        }
        // An absolute time: a sleep across it makes the timer fire on wake.
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER at{};
        at.LowPart = now.dwLowDateTime;
        at.HighPart = now.dwHighDateTime;
        at.QuadPart += static_cast<ULONGLONG>(std::min(seconds, kLongestTimerSeconds)) * 10000000ULL;
        LARGE_INTEGER due{};
        due.QuadPart = static_cast<LONGLONG>(at.QuadPart);
        SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE);
    }

    void ShowMenu() {
        UniqueMenu menu(CreatePopupMenu());
        if (!menu) return;
        auto add = [&](int id, int text, UINT flags) {
            AppendMenuW(menu.get(), MF_STRING | flags, static_cast<UINT_PTR>(id),
                        Wide(FollowText(text)).c_str());
        };
        add(ids::kFollowApplyLight, ftApplyLightNow, 0);
        add(ids::kFollowApplyDark, ftApplyDarkNow, 0);
        AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        add(ids::kFollowOpenZanvo, ftOpenZanvo, 0);
        add(ids::kFollowPause, ftPauseFollowing, follower_.Paused() ? MF_CHECKED : 0);
        AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        add(ids::kFollowExit, ftExit, 0);
        SetMenuDefaultItem(menu.get(), ids::kFollowOpenZanvo, FALSE);
        POINT point{};
        GetCursorPos(&point);
        // The menu closes when the user clicks elsewhere only while our window is in front.
        SetForegroundWindow(window_);
        TrackPopupMenuEx(menu.get(), TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, point.x, point.y, window_, nullptr);
        PostMessageW(window_, WM_NULL, 0, 0);
    }

    // Opens the window in the presets folder, whose Schemes folder it lists.
    void OpenZanvo() const {
        const String exe = platform::ExecutablePath();
        std::wstring file = Wide(exe), command = L"\"" + file + L"\"";
        std::wstring folder;
        if (MainInfo) folder = Wide(MainInfo->Configuration.PresetsDirectoryResolved);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
        }
    }

    void ShowBalloon(const String& text) {
        if (!iconShown_) return;
        NOTIFYICONDATAW data = IconData(NIF_INFO);
        lstrcpynW(data.szInfo, Wide(text).c_str(), ARRAYSIZE(data.szInfo));
        lstrcpynW(data.szInfoTitle, L"Zanvo", ARRAYSIZE(data.szInfoTitle));
        data.dwInfoFlags = NIIF_INFO;
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }

    TSystemHost host_;
    TFollower follower_;
    TThemeWatch watch_;
    UniqueHandle timer_;
    UniqueIcon icon_;
    HWND window_ = nullptr;
    UINT taskbarCreated_ = 0;
    bool iconShown_ = false;
    std::wstring tooltip_ = L"Zanvo";
};

TFollowerApp* app = nullptr;

LRESULT CALLBACK TFollowerApp::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (app && app->window_ == window) return app->Handle(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TFollowerApp::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kTrayMessage:
        switch (LOWORD(lParam)) {
        case WM_LBUTTONDBLCLK:
            OpenZanvo();
            return 0;
        case WM_RBUTTONUP:
        case WM_LBUTTONUP:
        case WM_CONTEXTMENU:
        case NIN_SELECT:
        case NIN_KEYSELECT:
            ShowMenu();
            return 0;
        default:
            return 0;
        }
    case kAnotherFollowerMessage:
        ShowBalloon(FollowText(ftAnotherFollower));
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ids::kFollowApplyLight:
            follower_.ApplyNow(TThemeMode::Light);
            break;
        case ids::kFollowApplyDark:
            follower_.ApplyNow(TThemeMode::Dark);
            break;
        case ids::kFollowOpenZanvo:
            OpenZanvo();
            break;
        case ids::kFollowPause:
            follower_.SetPaused(!follower_.Paused());
            break;
        case ids::kFollowExit:
            DestroyWindow(window_);
            return 0;
        default:
            return 0;
        }
        Refresh();
        return 0;
    case WM_POWERBROADCAST:
        // Back from sleep or hibernation: a switch time may have passed meanwhile.
        if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) {
            follower_.ClockChanged();
            Refresh();
        }
        return TRUE;
    case WM_TIMECHANGE:
        follower_.ClockChanged();
        Refresh();
        return 0;
    case WM_ENDSESSION:
        if (wParam) DestroyWindow(window_);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        RemoveIcon();
        PostQuitMessage(0);
        return 0;
    default:
        if (message == taskbarCreated_ && taskbarCreated_ != 0) {
            // Explorer started again: the icon must be added again.
            iconShown_ = false;
            AddIcon();
            return 0;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

// The name of the object that keeps one follower per user: the user's security identifier in the
// global namespace, so that two sessions of one user share it.
std::wstring SingleFollowerName() {
    std::wstring name = L"Zanvo.Follower";
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return name;
    const UniqueHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<BYTE[]> buffer(new BYTE[size ? size : 1]);
    wchar_t* sid = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid)) {
        name += L".";
        name += sid;
        LocalFree(sid);
    }
    return name;
}

} // namespace

int RunFollower() {
    const std::wstring name = SingleFollowerName();
    UniqueHandle single(CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str()));
    if (!single) single.reset(CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str()));
    if (!single || GetLastError() == ERROR_ALREADY_EXISTS) {
        LoadLanguageTexts(MainInfo->Configuration.Language, MainInfo->Configuration);
        platform::WriteStandardError(WideToUtf8(FollowText(ftAnotherFollower)) + "\n");
        if (HWND first = FindWindowW(ids::kFollowerClass, nullptr))
            PostMessageW(first, kAnotherFollowerMessage, 0, 0);
        return 1;
    }
    TFollowerApp follower;
    app = &follower;
    const int code = follower.Create() ? follower.Run() : 1;
    app = nullptr;
    return code;
}

} // namespace zanvo
