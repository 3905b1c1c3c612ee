// Categories (a folder with its own Config.ini) and presets (a package file), their localized
// texts and path resolution, the empty records a preset is applied under on its own, and the
// listing of the shipped packages of the folder Schemes.
#pragma once

#include "config/Records.h"

namespace zanvo {

// Loads the category in `path` (a folder ending with a backslash) under the program configuration
// `main`. A missing or unreadable Config.ini gives every default.
std::shared_ptr<TCategoryInfo> LoadCategory(const String& path, std::shared_ptr<TMainInfo> main);

// The keys of a category's Config.ini that pair it with Windows' light and dark mode.
constexpr const char16_t* kLightPresetKey = u"LightPreset";
constexpr const char16_t* kDarkPresetKey = u"DarkPreset";

// Stores `presetFile` under `key` in the [Configuration] of the category in `path` (a folder
// ending with a backslash); an empty name removes the key. A missing Config.ini is created, with
// every other line of an existing one kept; one that exists but cannot be read is left alone.
// Returns whether the file holds the value afterwards.
bool SaveCategoryPreset(const String& path, const String& key, const String& presetFile);

// Loads the preset file `path` in `category`. A missing or unreadable file gives every default.
std::shared_ptr<TPresetInfo> LoadPreset(const String& path, std::shared_ptr<TCategoryInfo> category);

// The records a preset file applied on its own is loaded under.
std::shared_ptr<TMainInfo> NewEmptyMainInfo();
std::shared_ptr<TCategoryInfo> NewEmptyCategoryInfo();

// The folder whose packages the window lists, relative to the current directory.
constexpr const char16_t* kSchemesFolder = u"Schemes\\";

// What the listing needs of the window's preset list; the tree list implements it.
class IPresetListView {
public:
    virtual ~IPresetListView() = default;
    // Removes every item (and the records they own).
    virtual void ClearPresetItems() = 0;
    // Appends a top-level item showing `text` that owns `preset`.
    virtual void AddPresetItem(const String& text, std::shared_ptr<TPresetInfo> preset) = 0;
    // The listing is complete: repaint, then select item `selectedIndex` (-1: select nothing).
    virtual void PresetItemsDone(int selectedIndex) = 0;
};

// Rebuilds the list from the packages (*.znv) of the folder Schemes, in the order the platform
// lists them, and selects the category's last applied preset.
void ListPresets(IPresetListView& view);
// The same for the packages of `folder` under the program configuration `main`.
void ListPresetsIn(const String& folder, std::shared_ptr<TMainInfo> main, IPresetListView& view);

} // namespace zanvo
