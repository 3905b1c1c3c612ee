// The follower's events: reading the configuration again, deciding, applying, and keeping its log
// and its state in the history folder.
#include "follow/Follower.h"

#include "config/MainConfiguration.h"
#include "config/Presets.h"
#include "engine/Engine.h"
#include "engine/History.h"
#include "foundation/MessageFormat.h"
#include "foundation/TextEncoding.h"
#include "ini/XIniFile.h"
#include "localization/Language.h"

#include <algorithm>
#include <cstdio>

namespace zanvo {

namespace {

// Turns events into preset applies: a start, a resume, a change of Windows' mode, the clock or a
// menu request runs Evaluate, which scans the category folders, works out the mode wanted for a
// paired category and applies its preset when that mode is new. Two maps carry the decision from
// event to event: seen_ holds the mode wanted last time, state_ the mode applied last. The object
// is also the log sink, so lines gather in pendingLog_ and are written together when the event
// ends. Evaluate has to come first, because it sets the history folders the log and state files go
// to.
const char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr std::size_t kUtf8MarkSize = 3;

// Widens char by char without decoding, so `text` must be plain ASCII.
String Ascii(const char* text) {
    return String(text, text + std::char_traits<char>::length(text));
}

// None would come out as the dark name; callers pass a known mode.
const String& ModeName(TThemeMode mode) {
    return FollowText(mode == TThemeMode::Light ? ftLight : ftDark);
}

// A log line as the tooltip shows it: without the marks of an error line around it.
String WithoutErrorMarks(String line) {
    for (const char16_t* mark : {u" >! ", u">>! ", u" > "})
        if (line.starts_with(mark)) {
            // Stopping at the first match removes one mark only, so a message that itself begins
            // with a mark keeps it.
            line.erase(0, std::char_traits<char16_t>::length(mark));
            break;
        }
    for (const char16_t* mark : {u" !<<", u" !<"})
        if (line.ends_with(mark)) {
            line.resize(line.size() - std::char_traits<char16_t>::length(mark));
            break;
        }
    return line;
}

// The folder Follow.log and Follow.ini are kept in: the first history folder that exists or can
// be made; empty when there is none.
String FollowFolder() {
    for (const String& folder : CurrentHistory().Folders)
        if (CreateFolders(folder)) return folder;
    return String();
}

// The mark goes out before the text in the same replacement, and a failed first write skips the
// second. `flush` is true for the state and false for the log, which is rewritten far more often.
bool WriteWithMark(const String& path, const Bytes& text, bool flush) {
    return platform::disk::ReplaceFileContent(
        path,
        [&text](const platform::ContentSink& sink) {
            return sink(kUtf8Mark, kUtf8MarkSize) && sink(text.data(), text.size());
        },
        flush);
}

} // namespace

// With a limit of 100 and 120 bytes of text, the search starts at 120 - 75 - 1 = 44; a line end
// right there leaves the last 75 bytes. The size check before it keeps that subtraction from going
// below zero. When no line end follows, the whole text is dropped rather than leaving half a line.
Bytes BoundedLogText(const Bytes& old, const Bytes& added, std::size_t limit) {
    Bytes text = old + added;
    if (text.size() <= limit) return text;
    // Cut after the line end that leaves at most three quarters of the limit.
    const std::size_t cut = text.find('\n', text.size() - limit * 3 / 4 - 1);
    text.erase(0, cut == Bytes::npos ? text.size() : cut + 1);
    return text;
}

TFollower::TFollower(IFollowerHost& host, String programFolder)
    : host_(host), programFolder_(std::move(programFolder)) {
    SetLogSink(this);
    LoggingActive = true;
}

TFollower::~TFollower() {
    // A follower that was never started has loaded no texts and no history folder, so it logs no
    // end line.
    if (started_) {
        LogLine(0, FollowText(ftEnded));
        FlushLog();
    }
    // Another sink may have been set since; only our own is taken out, so that no log line reaches
    // a destroyed object.
    if (CurrentLogSink() == this) SetLogSink(nullptr);
}

void TFollower::Start() {
    Evaluate(TTrigger::Start);
}

void TFollower::WindowsModeChanged() {
    if (!paused_) Evaluate(TTrigger::WindowsMode);
}

void TFollower::ClockChanged() {
    if (!paused_) Evaluate(TTrigger::Clock);
}

void TFollower::ApplyNow(TThemeMode mode) {
    // Works while paused too, since paused_ is not looked at here.
    if (mode != TThemeMode::None) Evaluate(TTrigger::Asked, mode);
}

void TFollower::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        LogLine(0, FollowText(ftPaused));
        FlushLog();
        return;
    }
    LogLine(0, FollowText(ftResumed));
    // Events that came during the pause were dropped. Deciding as a start does forgets what was
    // seen before, so a switch missed meanwhile is made up for now.
    Evaluate(TTrigger::Start);
}

std::int64_t TFollower::SecondsToNextSwitch() {
    if (switchTimes_.empty()) return -1;
    const platform::TimeStamp now = host_.LocalTime();
    const int minute = now.Hour * 60 + now.Minute;
    // A full day is the longest wait MinutesToNextSwitch can return, so it serves as the starting
    // maximum.
    int minutes = 24 * 60;
    for (const auto& [light, dark] : switchTimes_)
        minutes = std::min(minutes, MinutesToNextSwitch(light, dark, minute));
    // One second past the switch minute's start, so that the clock read then shows it.
    return std::int64_t{minutes} * 60 - now.Second + 1;
}

String TFollower::Status() const {
    if (paused_) return FollowText(ftPaused);
    if (!problems_.empty()) return u"Zanvo: " + WithoutErrorMarks(problems_.front());
    if (lastPresets_.empty()) return FollowText(ftFollowing);
    // The time of day for an apply of today, with the date before it for an older one.
    const platform::TimeStamp now = host_.LocalTime();
    char today[16];
    std::snprintf(today, sizeof today, "%04d-%02d-%02d ", now.Year, now.Month, now.Day);
    // The first 16 characters are "YYYY-MM-DD HH:MM"; dropping 11 takes away the date and its
    // space. `today` ends in that same space, so both cover the same 11 characters.
    String when = lastTime_.substr(0, 16);
    if (when.starts_with(Ascii(today))) when.erase(0, 11);
    return u"Zanvo: " +
           FormatMessageText(FollowText(lastSucceeded_ ? ftLastApplied : ftLastAppliedWithErrors),
                             {lastPresets_, ModeName(lastMode_), when});
}

void TFollower::Evaluate(TTrigger trigger, TThemeMode asked) {
    // Everything is read again, as a command-line apply started now would read it.
    main_ = LoadProgramConfigurationFrom(programFolder_);
    MainInfo = main_;
    UseHistory(HistorySettingsOf(main_->Configuration, programFolder_));
    LoadLanguageTexts(main_->Configuration.Language, main_->Configuration);
    // Done on the first event only, and after the loads above: the stored state is found through
    // the history folder and the start line needs the language's texts. It must also come before
    // the decisions, or each paired category would look as if it had never been applied.
    if (!started_) {
        started_ = true;
        ReadState();
        LogLine(0, FollowText(ftStarted));
    }

    const TThemeReading reading = host_.ReadWindowsMode();
    const TThemeMode windows = ModeOf(reading), before = ModeOf(reading_);
    // The first reading has nothing to be compared with and logs no switch. A setting that becomes
    // unreadable is not logged here but reported as a problem further down.
    if (readingKnown_ && windows != TThemeMode::None && windows != before)
        LogLine(0,
                FormatMessageText(FollowText(before == TThemeMode::None ? ftModeReadable : ftWindowsSwitched),
                                  {ModeName(windows)}));
    reading_ = reading;
    readingKnown_ = true;
    if (asked != TThemeMode::None) LogLine(0, FormatMessageText(FollowText(ftApplyAsked), {ModeName(asked)}));

    StringList problems;
    const std::vector<TPaired> categories = ScanCategories(problems);
    const platform::TimeStamp now = host_.LocalTime();
    const int minute = now.Hour * 60 + now.Minute;
    bool followsWindows = false;
    StringList applied;
    bool succeeded = true;
    TThemeMode appliedMode = TThemeMode::None;
    // Built anew from this scan, so times removed from a configuration stop waking the timer.
    switchTimes_.clear();
    for (const TPaired& c : categories) {
        const TThemePairing& p = c.Pairing;
        if (p.Timed())
            switchTimes_.emplace_back(p.LightAt, p.DarkAt);
        else
            followsWindows = true;
        const TThemeMode desired = p.Timed() ? ModeAtTime(p.LightAt, p.DarkAt, minute) : windows;
        // A category paired since the last event waits for its next switch.
        const auto known = seen_.find(c.Name);
        // A start counts as having seen nothing, which leaves LastApplied alone to prevent a
        // repeat. For a category not seen before, `desired` stands in for `seen`; the two are then
        // equal and ShouldApply says no.
        const TThemeMode seen = trigger == TTrigger::Start ? TThemeMode::None
                                : known != seen_.end()     ? known->second
                                                           : desired;
        // Records the wanted mode, not the one asked for from the menu. If Windows is dark and
        // light is applied by hand, the next event still finds dark equal to dark and leaves the
        // light preset in place until a real switch. It is recorded even if the preset turns out
        // to be missing, so that switch is not tried again at the next event.
        seen_[c.Name] = desired;
        TCategoryState& state = state_[c.Name];
        const TThemeMode mode = asked != TThemeMode::None                       ? asked
                                : ShouldApply(desired, seen, state.LastApplied) ? desired
                                                                                : TThemeMode::None;
        if (mode == TThemeMode::None) continue;
        const String& preset = p.PresetOf(mode);
        // A missing preset is a problem that stands (ScanCategories); nothing of it can run.
        if (!platform::FileExists(main_->Configuration.PresetsDirectoryResolved + c.Name + u"\\" + preset))
            continue;
        // Logged only for a switch made by the clock, not for one decided at a start or asked for
        // from the menu.
        if (p.Timed() && seen != TThemeMode::None && asked == TThemeMode::None) {
            char time[8];
            std::snprintf(time, sizeof time, "%02d:%02d", now.Hour, now.Minute);
            LogLine(0, FormatMessageText(FollowText(ftTimeSwitched), {Ascii(time), c.Name, ModeName(mode)}));
        }
        const bool ok = ApplyPresetOfFolder(c.Name + u"\\" + preset, main_);
        // A failed apply is recorded as the last one too, so it is not repeated at every event
        // while the mode stays the same.
        state = {mode, preset, HistoryTimeText(host_.LocalTime()), ok};
        applied.push_back(preset);
        succeeded = succeeded && ok;
        appliedMode = mode;
    }
    // Matters only if some category depends on Windows' setting. It goes to the front because
    // Status shows the first problem.
    if (followsWindows && windows == TThemeMode::None)
        problems.insert(problems.begin(),
                        reading.Status == TThemeReading::WrongType
                            ? FormatMessageText(FollowText(ftModeWrongType), {reading.TypeName})
                            : FollowText(ftModeMissing));
    if (categories.empty() && problems.empty()) problems.push_back(FollowText(ftNoPairing));
    NoteProblems(problems);
    if (!applied.empty()) {
        lastPresets_.clear();
        for (const String& preset : applied)
            lastPresets_ += (lastPresets_.empty() ? u"" : u", ") + preset;
        lastMode_ = appliedMode;
        lastTime_ = HistoryTimeText(host_.LocalTime());
        lastSucceeded_ = succeeded;
        // The state changes only through an apply, so events that applied nothing do not rewrite
        // the file.
        WriteState();
    }
    FlushLog();
}

std::vector<TFollower::TPaired> TFollower::ScanCategories(StringList& problems) {
    std::vector<TPaired> paired;
    const String& presets = main_->Configuration.PresetsDirectoryResolved;
    StringList names = platform::ListDirectory(presets, u"*", false);
    // Sorting fixes the order in which categories are applied and problems are listed.
    std::sort(names.begin(), names.end());
    for (const String& name : names) {
        const String folder = presets + name + u"\\";
        if (name.starts_with(u".") || !platform::DirectoryExists(folder)) continue;
        if (!platform::FileExists(folder + u"Config.ini")) continue;
        if (!LoadXIniFile(folder + u"Config.ini")) {
            problems.push_back(FormatMessageText(FollowText(ftCategoryUnreadable),
                                                 {name, FileErrorText(platform::LastFileError())}));
            continue;
        }
        TThemePairing pairing = CheckThemePairing(LoadCategory(folder, main_)->Configuration, name);
        // Taken before the Paired check, so that a category with half a pair is still reported.
        problems.insert(problems.end(), pairing.Problems.begin(), pairing.Problems.end());
        if (!pairing.Paired()) continue;
        for (const String* preset : {&pairing.LightPreset, &pairing.DarkPreset})
            if (!platform::FileExists(folder + *preset))
                problems.push_back(FormatMessageText(LogText(ltPresetNotFound), {folder + *preset}));
        // A category whose preset file is missing stays in the list: its switch times still count,
        // and Evaluate passes over the missing preset.
        paired.push_back({name, std::move(pairing)});
    }
    return paired;
}

void TFollower::NoteProblems(const StringList& problems) {
    // Each problem is logged when it appears, not again at every event while it stands.
    for (const String& problem : problems)
        if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end()) LogLine(0, problem);
    // Replacing the whole list forgets problems that are gone, so one that comes back is logged
    // again.
    problems_ = problems;
}

void TFollower::ReadState() {
    const String folder = FollowFolder();
    if (folder.empty()) return;
    std::unique_ptr<TXIniFile> doc = LoadXIniFile(folder + u"Follow.ini");
    if (!doc) return;
    for (std::int32_t i = 1; i <= doc->LastSectionIndex(); ++i) {
        String name, mode, succeeded;
        TCategoryState state;
        // Sections are taken by index, not by their heading; the category is known by its Name
        // value alone, and an entry without one is skipped.
        if (doc->GetValue(i, u"Name", name) != ksValue || name.empty()) continue;
        doc->GetValue(i, u"Mode", mode);
        doc->GetValue(i, u"Preset", state.Preset);
        doc->GetValue(i, u"Time", state.Time);
        doc->GetValue(i, u"Succeeded", succeeded);
        state.LastApplied = ModeFromKey(mode);
        state.Succeeded = succeeded == u"1";
        // The tooltip starts with the newest apply.
        if (state.LastApplied != TThemeMode::None && state.Time > lastTime_) {
            lastPresets_ = state.Preset;
            lastTime_ = state.Time;
            lastMode_ = state.LastApplied;
            lastSucceeded_ = state.Succeeded;
        }
        // Moved last, since the lines above still copy from `state`.
        state_[name] = std::move(state);
    }
}

void TFollower::WriteState() {
    const String folder = FollowFolder();
    if (folder.empty()) return;
    String text;
    int number = 0;
    for (const auto& [name, state] : state_) {
        // Evaluate makes an entry for every paired category it looks at, including those never
        // applied; they are left out and take no number. Categories no longer paired keep their
        // entry, so pairing one again later still knows its last mode.
        if (state.LastApplied == TThemeMode::None) continue;
        const std::string section = "[Category" + std::to_string(++number) + "]\r\n";
        text += Ascii(section.c_str()) + u"Name=" + name + u"\r\nMode=" + ModeKey(state.LastApplied) +
                u"\r\nPreset=" + state.Preset + u"\r\nTime=" + state.Time + u"\r\nSucceeded=" +
                (state.Succeeded ? u"1" : u"0") + u"\r\n\r\n";
    }
    WriteWithMark(folder + u"Follow.ini", WideToUtf8(text), true);
}

void TFollower::FlushLog() {
    // Before the first Evaluate there is no history folder to ask for, so lines such as a pause
    // wait here.
    if (pendingLog_.empty() || !main_) return;
    const String folder = FollowFolder();
    if (!folder.empty()) {
        const String path = folder + u"Follow.log";
        Bytes old;
        platform::ReadWholeFile(path, old);
        // The mark is taken off because WriteWithMark puts a new one in front; otherwise they
        // would pile up inside the log.
        if (old.starts_with(kUtf8Mark)) old.erase(0, kUtf8MarkSize);
        if (WriteWithMark(path, BoundedLogText(old, pendingLog_, kFollowLogLimit), false)) {
            logPath_ = path;
            pendingLog_.clear();
            return;
        }
    }
    // Kept for the next event, within the same bound.
    pendingLog_ = BoundedLogText(Bytes(), pendingLog_, kFollowLogLimit);
}

void TFollower::WriteLogLine(std::int32_t, const String& text) {
    // Stamped when the line is logged, not when it is written, so a line held back by a failed
    // write keeps its own time.
    pendingLog_ += WideToUtf8(HistoryTimeText(host_.LocalTime()) + u" " + text);
    pendingLog_ += "\r\n";
}

} // namespace zanvo
