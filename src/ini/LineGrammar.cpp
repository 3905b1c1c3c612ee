// The name rules of LineGrammar.h that are not templates.
#include "ini/LineGrammar.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zanvo::ini {

bool HoldsEquals(std::u16string_view key) {
    const char16_t* p = key.data();
    const std::size_t n = key.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight units at a time: every lookup asks this of its key.
    const __m128i equals = _mm_set1_epi16(u'=');
    for (; i + 8 <= n; i += 8)
        if (_mm_movemask_epi8(
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), equals)))
            return true;
#endif
    for (; i < n; ++i)
        if (p[i] == u'=') return true;
    return false;
}

String FoldedKey(const String& key, bool caseSensitive) {
    String folded = key;
    if (!caseSensitive)
        for (char16_t& unit : folded)
            unit = FoldKey(unit, false);
    return folded;
}

bool SameSectionName(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    if (caseSensitive) return a == b;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (FoldSection(a[k], false) != FoldSection(b[k], false)) return false;
    return true;
}

} // namespace zanvo::ini
