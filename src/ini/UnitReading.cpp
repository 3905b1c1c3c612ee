// The readings of UnitReading.h.
#include "ini/UnitReading.h"

#include <algorithm>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zanvo::ini {

const ByteReading& Utf8Reading() {
    static const ByteReading utf8;
    return utf8;
}

const ByteReading* AnsiByteReading() {
    static const std::unique_ptr<ByteReading> reading = []() -> std::unique_ptr<ByteReading> {
        const unsigned codePage = platform::AnsiCodePage();
        if (!platform::IsSingleByteCodePage(codePage)) return nullptr;
        auto table = std::make_unique<ByteReading>();
        table->utf8 = false;
        for (unsigned b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const String unit = platform::CodePageToWide(codePage, &byte, 1);
            if (unit.size() != 1) return nullptr;
            // ASCII stays ASCII, and no other byte reads as ASCII or as the replacement character.
            if (b < 0x80 ? unit[0] != b : (unit[0] < 0x80 || unit[0] == u'\uFFFD')) return nullptr;
            table->units[b] = unit[0];
        }
        // Bytes compare as their units only when no two bytes read as the same unit.
        std::array<char16_t, 256> sorted = table->units;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return nullptr;
        return table;
    }();
    return reading.get();
}

bool AsciiBytes(const char* p, std::size_t n, std::size_t readable) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= readable; i += 16) {
        int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (n - i < 16) high &= (1 << (n - i)) - 1;
        if (high != 0) return false;
        if (n - i <= 16) return true;
    }
#endif
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

void AppendUnits(const ByteReading& reading, const char* p, std::size_t n, String& out) {
    if (reading.utf8 && !AsciiBytes(p, n, n)) {
        out += Utf8ToWide(p, n);
        return;
    }
    // A unit for each byte: ASCII as it stands, or the code page's unit. Written straight into the
    // room made for them.
    const std::size_t at = out.size();
    out.resize_and_overwrite(at + n, [&](char16_t* units, std::size_t) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto byte = static_cast<unsigned char>(p[i]);
            units[at + i] = reading.utf8 ? byte : reading.units[byte];
        }
        return at + n;
    });
}

} // namespace zanvo::ini
