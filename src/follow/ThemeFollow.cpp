// The follower's decisions: pairings, switch times and when a category is applied.
#include "follow/ThemeFollow.h"

#include "foundation/MessageFormat.h"
#include "localization/Language.h"

#include <algorithm>

namespace zanvo {

namespace {

// Decides from plain values and keeps nothing between calls. CheckThemePairing turns a category's
// raw keys into checked preset names and minutes after midnight; ModeAtTime and
// MinutesToNextSwitch then measure distances around the day from those minutes, and ShouldApply
// settles whether the resulting mode leads to an apply. The two time functions rely on the check
// having refused missing or equal times.
constexpr int kMinutesPerDay = 24 * 60;

// A preset named by the pairing is a file of the category's folder: a plain name, never a path.
bool IsPresetFileName(const String& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    // Separators and the colon are refused because the name is appended to the category's folder
    // and must not lead out of it.
    for (const char16_t c : name)
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|')
            return false;
    return true;
}

// Minutes from `from` forward to `to`, both in a day: 0 to 1439.
int MinutesForward(int from, int to) {
    // In C++ the remainder keeps the sign of the left side, hence the added day. From 19:30 (1170)
    // to 07:00 (420): -750 + 1440 = 690.
    return ((to - from) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
}

} // namespace

TThemeMode ModeOf(const TThemeReading& reading) {
    switch (reading.Status) {
    case TThemeReading::Light:
        return TThemeMode::Light;
    case TThemeReading::Dark:
        return TThemeMode::Dark;
    // Missing or of the wrong type: no mode is known, and ShouldApply never applies None.
    default:
        return TThemeMode::None;
    }
}

int ParseClockTime(const String& text) {
    const std::size_t colon = text.find(u':');
    // One or two digits before the colon and exactly two after: "7:05" passes, "7:5" and ":30" do
    // not.
    if (colon == String::npos || colon < 1 || colon > 2 || text.size() != colon + 3) return -1;
    int hours = 0, minutes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == colon) continue;
        // Also catches a second colon, a sign or a space.
        if (text[i] < u'0' || text[i] > u'9') return -1;
        int& part = i < colon ? hours : minutes;
        part = part * 10 + (text[i] - u'0');
    }
    if (hours > 23 || minutes > 59) return -1;
    return hours * 60 + minutes;
}

TThemePairing CheckThemePairing(const TCategoryConfiguration& c, const String& category) {
    TThemePairing pairing;
    auto complain = [&](int text, std::initializer_list<FormatArg> args) {
        pairing.Problems.push_back(FormatMessageText(FollowText(text), args));
    };
    auto preset = [&](const char16_t* key, const String& value, String& into) {
        // An unusable name leaves `into` empty, as if it had not been given. A bad LightPreset
        // beside a good DarkPreset therefore yields two problems: the bad name and the half pair.
        if (value.empty()) return;
        if (IsPresetFileName(value))
            into = value;
        else
            complain(ftNotAPresetName, {category, key, value});
    };
    preset(u"LightPreset", c.LightPreset, pairing.LightPreset);
    preset(u"DarkPreset", c.DarkPreset, pairing.DarkPreset);
    const bool light = !pairing.LightPreset.empty(), dark = !pairing.DarkPreset.empty();
    if (light != dark) complain(ftHalfPair, {category, light ? pairing.LightPreset : pairing.DarkPreset});

    auto time = [&](const char16_t* key, const String& value, int& into) {
        if (value.empty()) return;
        into = ParseClockTime(value);
        if (into < 0) complain(ftNotATime, {category, key, value});
    };
    time(u"LightAt", c.LightAt, pairing.LightAt);
    time(u"DarkAt", c.DarkAt, pairing.DarkAt);
    // Without two good times that differ the category follows Windows' setting.
    const bool anyTime = !c.LightAt.empty() || !c.DarkAt.empty();
    // Compared as minutes, so "7:00" and "07:00" count as equal. One bad time also drops the good
    // one, since Timed needs both.
    if (anyTime && (pairing.LightAt < 0 || pairing.DarkAt < 0 || pairing.LightAt == pairing.DarkAt)) {
        complain(ftTimesIncomplete, {category});
        pairing.LightAt = pairing.DarkAt = -1;
    }
    return pairing;
}

// With light at 420 and dark at 1170, minute 300 is 1320 past light but 570 past dark, so it is
// still dark; at 420 light is 0 back and wins.
TThemeMode ModeAtTime(int lightAt, int darkAt, int minuteOfDay) {
    // The switch passed last is the one the fewest minutes back (0: it is that minute).
    return MinutesForward(lightAt, minuteOfDay) < MinutesForward(darkAt, minuteOfDay) ? TThemeMode::Light
                                                                                      : TThemeMode::Dark;
}

int MinutesToNextSwitch(int lightAt, int darkAt, int minuteOfDay) {
    auto ahead = [minuteOfDay](int at) {
        const int minutes = MinutesForward(minuteOfDay, at);
        // A switch due this very minute counts as passed and comes again in a day. Returning 0
        // would make the caller wait for a minute already begun.
        return minutes == 0 ? kMinutesPerDay : minutes;
    };
    return std::min(ahead(lightAt), ahead(darkAt));
}

bool ShouldApply(TThemeMode desired, TThemeMode seen, TThemeMode lastApplied) {
    return desired != TThemeMode::None && desired != seen && desired != lastApplied;
}

const char16_t* ModeKey(TThemeMode mode) {
    switch (mode) {
    case TThemeMode::Light:
        return u"light";
    case TThemeMode::Dark:
        return u"dark";
    default:
        return u"";
    }
}

// The match is exact, so an altered or empty key reads as never applied and the next start may
// apply the category again.
TThemeMode ModeFromKey(const String& key) {
    if (key == u"light") return TThemeMode::Light;
    if (key == u"dark") return TThemeMode::Dark;
    return TThemeMode::None;
}

} // namespace zanvo
