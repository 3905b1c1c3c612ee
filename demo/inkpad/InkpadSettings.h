// InkpadSettings: what Inkpad, the demo's sample editor, keeps in inkpad.ini, read and written with
// the system's INI engine and colour parser. Every value that is missing or cannot be read falls
// back to the value Inkpad ships with, so any file gives a usable window.
//
//   [Window]    Left, Top, Width, Height: the window's outer rectangle in screen pixels
//   [Editor]    Font (a face name), FontSize (points), WordWrap (1 or 0)
//   [Colors]    Background, Text, Accent, Selection, Gutter
//   [StatusBar] Background, Text
//
// A colour may be written in any notation the colour parser picks by the first character: #RRGGBB,
// $BBGGRR, rgb(r, g, b), hsl(h, s%, l%), or a decimal integer with red in its lowest byte (the
// order of a Windows COLORREF, in which Inkpad stores Text).
//
// Nothing here includes <windows.h>, so the host build tests it.
#pragma once

#include "ini/XIniFile.h"

#include <cstdint>

namespace inkpad {

struct TInkpadColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const TInkpadColor&) const = default;
};

// Accepted window sizes; a width or height outside them is replaced by the default.
constexpr std::int32_t kMinWindowSize = 200;
constexpr std::int32_t kMaxWindowSize = 16384;
// Accepted positions: far enough to reach any monitor, small enough to add a size to.
constexpr std::int32_t kMaxWindowOffset = 32000;
constexpr std::int32_t kMinFontSize = 6;
constexpr std::int32_t kMaxFontSize = 72;

struct TInkpadWindow {
    bool hasPosition = false; // Left and Top were both readable; otherwise the system places it
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 900;
    std::int32_t height = 640;
};

struct TInkpadSettings {
    TInkpadWindow window;
    zanvo::String fontName = u"Consolas";
    std::int32_t fontSize = 11;
    bool wordWrap = true;
    TInkpadColor background{255, 255, 255};
    TInkpadColor text{0, 0, 0};
    TInkpadColor accent{0x00, 0x60, 0xC0};
    TInkpadColor selection{200, 220, 255};
    TInkpadColor gutter{242, 242, 242};
    TInkpadColor statusBackground{0xE0, 0xE0, 0xE0};
    TInkpadColor statusText{0, 0, 0};
};

// The settings of `ini`, each one its default where the file has no readable value.
TInkpadSettings ReadInkpadSettings(const zanvo::TXIniFile& ini);

// Reads the colour in [section] key into `color`. Returns false, leaving `color` as it was, when
// the key is missing or its value is not a colour.
bool ReadInkpadColor(const zanvo::TXIniFile& ini, const zanvo::String& section, const zanvo::String& key,
                     TInkpadColor& color);

// Reads a whole decimal number (blanks around it allowed, an optional sign, at most nine digits).
// Returns false, leaving `number` as it was, for anything else.
bool ReadInkpadNumber(const zanvo::String& text, std::int32_t& number);

// Stores the window rectangle in [Window] (created when missing), leaving every other line as it is.
void WriteInkpadWindow(zanvo::TXIniFile& ini, const TInkpadWindow& window);

} // namespace inkpad
