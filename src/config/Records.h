// The records of the three configuration levels: the program (its Config.ini next to the
// executable), a category (a folder with its own Config.ini) and a preset (the preset file). Each
// loaded level is wrapped in an info record with the level's [PreActions] and [PostActions] lines
// and a link to the level above, so a preset reaches its category and the program settings.
//
// Links are shared: a preset keeps its category alive, and a category the program configuration it
// was loaded with, for as long as anything refers to them (a reload puts a new program
// configuration in place while listed presets still refer to the old one).
#pragma once

#include "platform/Platform.h"

#include <array>
#include <cstdint>
#include <memory>

namespace zanvo {

struct TMainConfiguration {
    String PresetsDirectoryResolved;
    String PresetsDirectory;
    String DefaultDirectory;
    String LogFile;
    std::uint8_t LogLevel = 0;
    bool TopMost = false;
    bool AutoClose = false;
    String LastCategory;
    String Language;
    String LanguageLCID;
    String LanguagesDirectoryResolved;
    String LanguagesDirectory;
    bool ShowProgress = false;
    String ExternalEditorResolved;
    String ExternalEditor;
    std::int32_t CloseProcessWait = 0;
    bool TerminateAfterWait = false;
    String FreePresetsDirectoryResolved;
    String FreePresetsDirectory;
    bool ShowFreePresets = false;
    bool PreferSystemDialogs = false;
    String RussianSpeakingLCIDs;
    std::int32_t ForbiddenActions = 0;
    String ForbiddenSections;
    String GUIRectangle;
    bool RussianSpeakingMatched = false;
    // How many applies the history keeps for undo; 0 keeps none.
    std::int32_t HistoryDepth = 20;
};

constexpr int kChangedOptionSlots = 13;

struct TMainInfo {
    TMainConfiguration Configuration;
    std::array<bool, kChangedOptionSlots> ChangedOptions{};
    StringList PreActions;
    StringList PostActions;
};

struct TCategoryConfiguration {
    String DefaultDirectory;
    String DefaultFile;
    String PreviewsDirectory;
    String Name;
    String Description;
    String LastPreset;
    std::int32_t CloseProcessWait = 0;
    bool TerminateAfterWait = false;
    String PreviewTemplate;
    // The presets applied when Windows switches to light or dark mode (file names in the category)
    // and the local times ("HH:MM") that switch instead of Windows' mode; as written, checked by
    // the follower.
    String LightPreset;
    String DarkPreset;
    String LightAt;
    String DarkAt;
};

struct TCategoryInfo {
    TCategoryConfiguration Configuration;
    StringList PreActions;
    StringList PostActions;
    std::shared_ptr<TMainInfo> Main;
    String Path;
    String FolderName;
};

struct TPresetConfiguration {
    String DefaultDirectory;
    String DefaultFile;
    String Preview;
    String Name;
    String Description;
    String Author;
    std::int32_t CloseProcessWait = 0;
    bool TerminateAfterWait = false;
};

struct TPresetInfo {
    TPresetConfiguration Configuration;
    StringList PreActions;
    StringList PostActions;
    // Kept empty; nothing in the system fills it.
    std::vector<StringList> SectionLists;
    std::shared_ptr<TCategoryInfo> Category;
    String Path;
    String FileName;
};

} // namespace zanvo
