// The follower of Windows' light and dark mode (zanvo /follow), without its window: on each event
// it reads the program's and the categories' configuration again, decides which categories switch
// (ThemeFollow.h) and applies their presets as /a does (category and program actions, closing and
// starting programs, the journal). Its log lines go to Follow.log in the history folder, and what
// it applied last to Follow.ini beside it, so that a new start knows it.
//
// The system it runs on comes in through IFollowerHost: the Windows build reads the registry and
// the clock and calls the events from its notification-area window; tests give both.
#pragma once

#include "follow/ThemeFollow.h"
#include "progress/Log.h"

#include <cstdint>
#include <map>
#include <memory>

namespace zanvo {

class IFollowerHost {
public:
    virtual ~IFollowerHost() = default;
    // Windows' setting AppsUseLightTheme as it is now.
    virtual TThemeReading ReadWindowsMode() = 0;
    // The local time now.
    virtual platform::TimeStamp LocalTime() = 0;
};

// Follow.log is kept below this many bytes; the oldest lines are dropped.
constexpr std::size_t kFollowLogLimit = 256 * 1024;

// The log's bytes after `added` is appended to `old` (both UTF-8 lines without a mark): when the
// whole is larger than `limit`, the oldest lines are dropped until it is at most three quarters of
// it, so that a log at its limit is not rewritten for every line.
Bytes BoundedLogText(const Bytes& old, const Bytes& added, std::size_t limit);

class TFollower : private ILogSink {
public:
    // `programFolder`: the folder of the program's Config.ini (ending with a backslash).
    TFollower(IFollowerHost& host, String programFolder);
    ~TFollower() override;
    TFollower(const TFollower&) = delete;
    TFollower& operator=(const TFollower&) = delete;

    // At start: each paired category is applied in the mode Windows or its switch times ask for,
    // unless the follower applied that mode to it last.
    void Start();
    // Windows' setting may have changed: categories that follow it switch when its mode did.
    void WindowsModeChanged();
    // A switch time may have come (the timer, a wake from sleep, the clock was set).
    void ClockChanged();
    // The menu's "Apply light now" and "Apply dark now": every paired category, at once.
    void ApplyNow(TThemeMode mode);
    // While paused nothing is applied by itself; resuming decides as a start does.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }

    // Seconds until the next switch time of a category with switch times (to one second past its
    // minute); -1 when no category has them.
    std::int64_t SecondsToNextSwitch();
    // The tooltip: paused, the problem that stands, or what was applied last and when.
    String Status() const;
    // The log file in use; empty when no history folder can be written.
    const String& LogPath() const { return logPath_; }

private:
    enum class TTrigger { Start, WindowsMode, Clock, Asked };
    struct TCategoryState {
        TThemeMode LastApplied = TThemeMode::None;
        String Preset, Time;
        bool Succeeded = true;
    };
    struct TPaired {
        String Name;
        TThemePairing Pairing;
    };

    void Evaluate(TTrigger trigger, TThemeMode asked = TThemeMode::None);
    // The paired categories of the presets folder, in name order; problems go to `problems`.
    std::vector<TPaired> ScanCategories(StringList& problems);
    void ApplyCategory(const TPaired& category, TThemeMode mode);
    void NoteProblems(const StringList& problems);
    void ReadState();
    void WriteState();
    void FlushLog();
    void WriteLogLine(std::int32_t step, const String& text) override;

    IFollowerHost& host_;
    String programFolder_;
    std::shared_ptr<TMainInfo> main_;
    bool paused_ = false, started_ = false;
    TThemeReading reading_;
    bool readingKnown_ = false;
    std::map<String, TThemeMode> seen_;
    std::map<String, TCategoryState> state_;
    std::vector<std::pair<int, int>> switchTimes_; // of the timed categories, from the last scan
    StringList problems_;
    String lastPresets_, lastTime_; // the last event that applied
    TThemeMode lastMode_ = TThemeMode::None;
    bool lastSucceeded_ = true;
    String logPath_;
    Bytes pendingLog_;
};

} // namespace zanvo
