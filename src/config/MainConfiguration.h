// The program's own settings: Config.ini in the executable's folder, its [Configuration] keys with
// their defaults and resolution, the program-level [PreActions] and [PostActions], the test for a
// Russian-speaking interface language, the stored window rectangle and the writer that stores the
// settings the window changed.
#pragma once

#include "config/Records.h"

namespace zanvo {

// The process-wide program configuration; replaced by a reload.
extern std::shared_ptr<TMainInfo> MainInfo;

// Slots of TMainInfo::ChangedOptions that the writer consults.
enum TChangedOption : int {
    coTopMost = 2,
    coAutoClose = 3,
    coLanguage = 4,
    coShowProgress = 6,
};

constexpr int kMainWindowMinWidth = 300;
constexpr int kMainWindowMinHeight = 300;

// Outer position and size of a window in screen pixels.
struct TWindowBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// What the writer needs of the main window; the window implements it, tests fake it.
class IConfigurationWindow {
public:
    virtual ~IConfigurationWindow() = default;
    // Whether "Save position and size on exit" is checked.
    virtual bool SavePositionChecked() const = 0;
    virtual bool IsMaximized() const = 0;
    // The window's current outer bounds.
    virtual TWindowBounds Bounds() const = 0;
    // The bounds the window has when restored from maximized (its normal placement).
    virtual TWindowBounds RestoredBounds() const = 0;
};

// The window's rectangle captured just before the user maximized it ("%d,%d,%d,%d,1").
extern String RestoredRectangle;

// The executable's folder, ending with a backslash.
String ProgramFolder();

// Loads `folder` + "Config.ini" (the executable's folder by default). A missing file, or one that
// cannot be opened, gives every default. Never writes the file.
std::shared_ptr<TMainInfo> LoadProgramConfiguration();
std::shared_ptr<TMainInfo> LoadProgramConfigurationFrom(const String& folder);

// Whether the loaded interface language is one whose speakers get the Russian texts of presets.
bool IsRussianSpeaking(TMainConfiguration& configuration);

// Called when the window receives the command to maximize: remembers its restored rectangle.
void RememberRestoredRectangle(const IConfigurationWindow& window);

// Stores LastCategory, the options the window changed and the window rectangle into
// `folder` + "Config.ini", written once, in its own encoding, with every other line kept. A file
// that exists but cannot be read is left alone: writing it would lose its content.
void SaveProgramConfiguration(const IConfigurationWindow& window, const TMainInfo& info);
void SaveProgramConfigurationTo(const String& folder, const IConfigurationWindow& window,
                                const TMainInfo& info);

// How a stored GUIRectangle places the window: which of position and size it sets, and whether the
// window is shown maximized.
struct TGUIRectanglePlacement {
    bool SetLeft = false, SetTop = false, SetWidth = false, SetHeight = false, Maximized = false;
    TWindowBounds Bounds;
};
TGUIRectanglePlacement ParseGUIRectangle(const String& rectangle);

} // namespace zanvo
