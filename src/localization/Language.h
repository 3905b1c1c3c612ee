// Language files (.lng): the built-in English texts, the table of texts the window shows, the
// process-wide table of log texts, and loading a language over them.
#pragma once

#include "config/Records.h"

#include <array>

namespace zanvo {

// Every text of the window that a language file can replace, with the popup entries' key names
// already appended. The window puts each where it belongs.
struct TInterfaceTexts {
    String PresetsTab;  // caption of the preset list's tab
    String ApplyButton; // caption of the Apply button
    String PopupApply;  // popup entries, each followed by a TAB and its key
    String PopupEdit;
    String PopupCreateNew;
    String PopupOpenFile;
    String PopupOpenFolder;
    String OptionsTab;        // third information tab
    String LanguageGroup;     // caption of the language group
    String LanguageListFirst; // first entry of the language list (built-in English)
    String GuiGroup;          // caption of the window options group
    String StayOnTop;         // check boxes
    String CloseAfterApplying;
    String DontCloseProgress;
    String SavePosition;
    String FollowGroup;      // the group "Follow Windows light/dark mode"
    String FollowBox;        // its check box that starts and stops the follower
    String LightPresetLabel; // labels of the two lists of the shown category's presets
    String DarkPresetLabel;
    String NoPreset;         // first entry of both lists: no preset paired
    String StartWithWindows; // check box for the Run key
    String InfoTab;          // first information tab
    String AuthorLabel;      // label before a preset's author
    String EulaTab;          // second information tab
    String LanguageName;     // header keys of the language file, for the Options tab labels
    String LanguageAuthor;
    String LanguageModified;
    String LanguageLocale; // decimal locale number ("0" for built-in English)
    // Undoing the last apply: the popup entry (with its key), the confirmation's caption, its
    // question (the preset's file name and the apply's time), the lines before the files it puts
    // back and before the programs it restarts, and the message for a damaged history entry (the
    // entry's folder is shown after it).
    String PopupUndo;
    String UndoCaption;
    String UndoQuestion;
    String UndoFiles;
    String UndoPrograms;
    String UndoDamaged;
    // What applying a preset would change: the popup entry (with its key), the window's caption
    // and the text when nothing would change (each given the preset's file name).
    String PopupShowChanges;
    String ChangesCaption;
    String NothingWouldChange;
};

// What loading a language needs of the window; the main window implements it, tests record it.
class ILanguageWindow {
public:
    virtual ~ILanguageWindow() = default;
    virtual void ApplyInterfaceTexts(const TInterfaceTexts& texts) = 0;
    // Refreshes the caption and the information text, whose language follows the new texts.
    virtual void RefreshInfoTexts() = 0;
};

constexpr int kLogTextCount = 48;

// The log texts, numbered as the engine names them.
enum TLogText : int {
    ltCompleted = 0,
    ltApplyingPreset = 1,
    ltOwnSections = 2,
    ltPresetApplied = 3,
    ltErrorReadingPreset = 4,
    ltNoSectionType = 5,
    ltNotImplemented = 6,
    ltNoFileName = 7,
    ltNoSectionName = 8,
    ltNoNewNameFor = 9,
    ltProcessNotClosed = 10,
    ltTerminatingProcess = 11,
    ltWrongArguments = 12,
    ltFileExisted = 13,
    ltFolderExisted = 14,
    ltForbiddenSectionType = 15,
    ltNoAction = 16,
    ltActionFailed = 17,
    ltProcessNotFound = 18,
    ltProcessNotCreated = 19,
    ltNoKeyName = 20,
    ltNoParamName = 21,
    ltNoNewName = 22,
    // Outcomes of applies, and the reasons a file step failed.
    ltPresetAppliedWithErrors = 23,
    ltPresetNotFound = 24,
    ltCannotRead = 25,
    ltNotWritten = 26,
    ltReasonNotFound = 27,
    ltReasonReadOnly = 28,
    ltReasonLocked = 29,
    ltReasonAccessDenied = 30,
    ltReasonDiskFull = 31,
    ltReasonNotFaithful = 32,
    ltReasonOther = 33,
    // The journal of applies and undo.
    ltCannotBeUndone = 34,
    ltUndoing = 35,
    ltRestored = 36,
    ltRemoved = 37,
    ltChangedSince = 38,
    ltNothingToUndo = 39,
    ltDamagedEntry = 40,
    ltUndone = 41,
    ltUndoneWithErrors = 42,
    ltNotRestored = 43,
    // The lines of a dry run's report.
    ltWouldClose = 44,
    ltWouldStart = 45,
    ltWouldOpen = 46,
    ltOnlyEncodingChanges = 47,
};

// The texts of the follower of Windows' light and dark mode (zanvo /follow): its menu, its
// tooltip and its log lines (section Follow of a language file).
constexpr int kFollowTextCount = 27;
enum TFollowText : int {
    ftFollowing = 0,     // tooltip before anything was applied
    ftPaused = 1,        // tooltip and log line while paused
    ftApplyLightNow = 2, // menu entries
    ftApplyDarkNow = 3,
    ftOpenZanvo = 4,
    ftPauseFollowing = 5,
    ftExit = 6,
    ftLight = 7, // the modes' names, for the texts below
    ftDark = 8,
    ftStarted = 9,          // log: the follower started
    ftEnded = 10,           // log: the follower ended
    ftResumed = 11,         // log: following resumed
    ftWindowsSwitched = 12, // log: Windows switched to a mode
    ftTimeSwitched = 13,    // log: a category's switch time came
    ftApplyAsked = 14,      // log: a menu entry asked for a mode
    ftLastApplied = 15,     // tooltip: the last apply
    ftLastAppliedWithErrors = 16,
    ftModeMissing = 17, // problems: each a log line and the tooltip
    ftModeWrongType = 18,
    ftModeReadable = 19, // log: the mode can be read again
    ftCategoryUnreadable = 20,
    ftNotATime = 21,
    ftTimesIncomplete = 22,
    ftNotAPresetName = 23,
    ftHalfPair = 24,
    ftAnotherFollower = 25, // a second follower was started and ended at once
    ftNoPairing = 26,       // problem: no category names a pair
};

// The built-in English texts.
TInterfaceTexts BuiltInInterfaceTexts();
const String& BuiltInFollowText(int number);
// A follower text of the loaded language, or the built-in English one when no language was loaded.
const String& FollowText(int number);
const String& BuiltInLogText(int number);

// The process-wide string table: empty until the first language load.
extern String FreePresetsCaption;
extern std::array<String, kLogTextCount> LogTexts;
// A log text of the loaded language, or the built-in English one when no language was loaded yet.
const String& LogText(int number);

// Loads `LanguagesDirectoryResolved` + `name` + ".lng" over the built-in English texts: the
// window's texts, `LanguageLCID` and the string table are replaced. A missing file, or one that
// cannot be opened, gives the built-in English texts.
void LoadLanguage(ILanguageWindow& window, const String& name, TMainConfiguration& configuration);

// LoadLanguage for a process without a window (the command line, the follower): only the tables
// of texts and `LanguageLCID` are replaced.
void LoadLanguageTexts(const String& name, TMainConfiguration& configuration);

// The names of the .lng files of the languages folder, without extension, sorted.
StringList ListLanguages(const TMainConfiguration& configuration);

} // namespace zanvo
