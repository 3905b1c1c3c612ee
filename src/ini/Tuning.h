// The sizes from which the INI engine takes its faster paths, as one value a document carries. Its
// defaults serve every caller; tests set smaller ones to reach every path with small inputs.
// Internal to the INI engine.
#pragma once

#include "ini/XIniFile.h"

#include <cstddef>
#include <memory>

namespace zanvo::ini {

struct Tuning {
    // Texts of at least this many units (bytes, for a file kept as its bytes) are parsed in two
    // halves at once, the second on a helper thread.
    std::size_t parallelUnits = std::size_t(1) << 18;
    // Halves meet at a line start at most this many units past the middle (else the text is parsed
    // in one pass); a file read in halves is read that far by the first half's thread.
    std::size_t splitLookahead = std::size_t(1) << 16;
    // Sections that reach this many lines have their key names hashed while the text is parsed, on
    // the parser's processors: their index nearly always pays. Smaller sections are hashed only when
    // they are searched often enough to be indexed.
    std::size_t hashedSectionLines = 1024;
};

// LoadXIniFile, and a new document, with `tuning` for their parses and lookups.
std::unique_ptr<TXIniFile> LoadXIniFile(const String& fileName, const Tuning& tuning);
std::unique_ptr<TXIniFile> NewDocument(const Tuning& tuning);

} // namespace zanvo::ini
