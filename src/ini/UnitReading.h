// How the text a document keeps reads as UTF-16: the bytes of a UTF-8 file or of a single-byte
// ANSI code page, or UTF-16 text itself. Lines are compared, hashed and decoded through these,
// without the text being decoded as a whole. Internal to the INI engine.
#pragma once

#include "ini/LineGrammar.h"
#include "text/Utf8.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace zanvo::ini {

// How bytes read: UTF-8, or a single-byte code page that keeps ASCII as it is and gives
// every other byte one unit of its own above ASCII, no two bytes the same one. Either way an ASCII
// byte is that character, and equal bytes are equal units.
struct ByteReading {
    bool utf8 = true;
    std::array<char16_t, 256> units{}; // code page: the unit of each byte
};

// UTF-16 text reads as itself.
struct TextReading {};

template <class Unit> using ReadingOf = std::conditional_t<sizeof(Unit) == 1, ByteReading, TextReading>;

// The reading of UTF-8, and of the system's ANSI code page when it is such a code page (null when
// it is not).
const ByteReading& Utf8Reading();
const ByteReading* AnsiByteReading();

// Whether the `n` bytes at `p` are ASCII; `readable`: how many bytes from `p` on may be read.
bool AsciiBytes(const char* p, std::size_t n, std::size_t readable);

// Appends the units of [p, p + n) to `out`.
void AppendUnits(const ByteReading& reading, const char* p, std::size_t n, String& out);
inline void AppendUnits(const TextReading&, const char16_t* p, std::size_t n, String& out) {
    out.append(p, n);
}

// Reads bytes as units, one at a time (a surrogate pair as two).
class ByteCursor {
public:
    ByteCursor(const ByteReading& reading, const char* p, std::size_t n)
        : reading_(&reading), p_(reinterpret_cast<const unsigned char*>(p)), end_(p_ + n) {}
    bool Next(char16_t& unit) {
        if (low_ != 0) {
            unit = low_;
            low_ = 0;
            return true;
        }
        if (p_ == end_) return false;
        const unsigned c = *p_;
        if (c < 0x80) {
            unit = static_cast<char16_t>(c);
            ++p_;
        } else if (!reading_->utf8) {
            unit = reading_->units[c];
            ++p_;
        } else {
            char16_t units[2];
            std::size_t count = 0;
            p_ += DecodeUtf8Sequence(p_, static_cast<std::size_t>(end_ - p_), units, count);
            unit = units[0];
            if (count == 2) low_ = units[1];
        }
        return true;
    }

private:
    const ByteReading* reading_;
    const unsigned char* p_;
    const unsigned char* end_;
    char16_t low_ = 0; // the second unit of a pair, still to come
};

inline ByteCursor CursorOf(const ByteReading& reading, const char* p, std::size_t n) {
    return ByteCursor(reading, p, n);
}
inline UnitCursor CursorOf(const TextReading&, const char16_t* p, std::size_t n) {
    return UnitCursor(std::u16string_view(p, n));
}

// Calls `use` with the units of [p, p + n) as a u16string_view: decoded on the stack when they are
// few, the text itself when it is UTF-16.
template <class Use> auto WithUnits(const ByteReading& reading, const char* p, std::size_t n, Use&& use) {
    // A line has at least as many bytes as units.
    if (char16_t small[128]; n <= std::size(small)) {
        ByteCursor cursor(reading, p, n);
        std::size_t k = 0;
        while (cursor.Next(small[k]))
            ++k;
        return use(std::u16string_view(small, k));
    }
    String units;
    AppendUnits(reading, p, n, units);
    return use(std::u16string_view(units));
}
template <class Use> auto WithUnits(const TextReading&, const char16_t* p, std::size_t n, Use&& use) {
    return use(std::u16string_view(p, n));
}

} // namespace zanvo::ini
