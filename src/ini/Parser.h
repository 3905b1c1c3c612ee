// The parser: a text read into the sections of a kept text, by the line rules of LineGrammar.h, in
// two halves at once when it is large. Internal to the INI engine.
#pragma once

#include "ini/KeptText.h"

#include <cstddef>

namespace zanvo::ini {

// Texts kept as they were read address their units in 32 bits.
constexpr std::size_t kKeptUnitsLimit = UINT32_MAX;

// Parses the `n` units at `text` (fewer than kKeptUnitsLimit) into `parsed`. A large text is parsed
// in two halves at once, which meet at the first line start past the middle (see Tuning). With
// `read`, the units are not there yet: they are read into place first, each half by the thread that
// parses it, and `got` receives how many stand in place from the start without a gap. False, with
// `parsed` unusable, when the units are not all there or, for bytes, do not suit a kept text: a zero
// byte, or UTF-8 that is not well formed.
template <class Unit>
bool ParseText(Unit* text, std::size_t n, const ReadingOf<Unit>& reading, const Tuning& tuning,
               const platform::RangeReader* read, ParsedSections& parsed, std::size_t& got);

} // namespace zanvo::ini
