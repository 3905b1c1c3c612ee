// The decisions of the follower of Windows' light and dark mode, free of any system call: what a
// category's pairing says, which mode the clock or Windows' setting asks for, and whether a
// category is applied. The follower (Follower.h) feeds them the readings and the time.
//
// A category pairs itself in the [Configuration] of its Config.ini:
//   LightPreset=Day.znv     the presets applied in light and in dark mode, file names of the
//   DarkPreset=Night.znv    category's folder
//   LightAt=07:00           optional, both or neither: local times that switch the category
//   DarkAt=19:30            instead of Windows' setting ("H:MM" or "HH:MM", 00:00 to 23:59)
#pragma once

#include "config/Records.h"

#include <cstdint>

namespace zanvo {

enum class TThemeMode : std::uint8_t { None, Light, Dark };

// What reading Windows' setting (AppsUseLightTheme, a DWORD: 0 dark, any other value light) gave.
struct TThemeReading {
    enum TStatus : std::uint8_t { Light, Dark, Missing, WrongType };
    TStatus Status = Missing;
    String TypeName; // for WrongType: the type the value has ("REG_SZ", ...)
};
TThemeMode ModeOf(const TThemeReading& reading);

// Minutes after midnight of "H:MM" or "HH:MM" (00:00 to 23:59); -1 for anything else.
int ParseClockTime(const String& text);

// A category's pairing after checking.
struct TThemePairing {
    String LightPreset, DarkPreset; // preset file names; empty: not named (or not usable)
    int LightAt = -1, DarkAt = -1;  // minutes after midnight; -1 for both: follows Windows
    // What is wrong with it, each a formatted log line (the follower's texts).
    StringList Problems;

    bool Paired() const { return !LightPreset.empty() && !DarkPreset.empty(); }
    bool Timed() const { return LightAt >= 0 && DarkAt >= 0; }
    const String& PresetOf(TThemeMode mode) const {
        return mode == TThemeMode::Light ? LightPreset : DarkPreset;
    }
};

// Checks the pairing keys of a category's configuration; `category` names it in the problems.
// A category that names none of the keys is not paired and has no problem.
TThemePairing CheckThemePairing(const TCategoryConfiguration& configuration, const String& category);

// The mode that switch times ask for at `minuteOfDay` (0 to 1439): the mode of the switch time
// passed last, counting back over midnight. `lightAt` and `darkAt` differ.
TThemeMode ModeAtTime(int lightAt, int darkAt, int minuteOfDay);
// Minutes from `minuteOfDay` until the next switch time comes (1 to 1440).
int MinutesToNextSwitch(int lightAt, int darkAt, int minuteOfDay);

// Whether a category is applied in `desired` mode: when the mode is known, changed since the
// follower saw it last (`seen`, None at start and when following resumes) and is not the mode the
// follower applied last. A mode rewritten unchanged, or one already applied, applies nothing.
bool ShouldApply(TThemeMode desired, TThemeMode seen, TThemeMode lastApplied);

// "light" and "dark" as stored in the follower's state; None for anything else.
const char16_t* ModeKey(TThemeMode mode);
TThemeMode ModeFromKey(const String& key);

} // namespace zanvo
