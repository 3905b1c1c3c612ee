// Message formatting with the rules of the Windows wvsprintfW formatter, which the system's texts
// (log lines, colour-table entries, stored window rectangles) are written for.
//
// Each conversion is %[-][#][0][width][.precision][h|l|w]type with type c, C, d, i, u, x, X, p, s
// or S; "%%" stands for one percent sign. The h and l prefixes choose a narrow or wide character
// or string and leave numbers as they are (32 bits). An unknown type is printed as it stands,
// after the spaces its width asks for. Strings are always the UTF-16 arguments given, also for
// the narrow forms, and %p takes a 32-bit number. The output is cut to 1023 code units, as
// wvsprintfW's 1024-unit buffer with its terminating zero holds, and ends at a zero unit that %c
// produced.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <initializer_list>

namespace zanvo {

constexpr std::size_t kMessageBufferUnits = 1024;

// One argument of a message: a string or a number, as the conversion asks for it.
class FormatArg {
public:
    FormatArg(const String& text) : text_(&text), number_(0) {}
    FormatArg(const char16_t* text) : literal_(text), number_(0) {}
    FormatArg(int value) : number_(static_cast<std::uint32_t>(value)) {}
    FormatArg(unsigned value) : number_(value) {}

    // The string a %s takes; a number gives an empty text.
    const char16_t* Text() const;
    // The 32 bits a numeric conversion takes; a string gives 0.
    std::uint32_t Number() const { return number_; }

private:
    const String* text_ = nullptr;
    const char16_t* literal_ = nullptr;
    std::uint32_t number_;
};

String FormatMessageText(const String& format, std::initializer_list<FormatArg> args);

} // namespace zanvo
