// How the host program sets up glibc's allocator for large documents; the INI benchmark measures
// with the same settings.
#pragma once

#include <malloc.h>

namespace zanvo::platform {

inline void UseHeapSettingsForLargeDocuments() {
    // A document holds one small block per line; without fast bins, releasing a large one costs a
    // plain free per line instead of a consolidation pass over them all.
    mallopt(M_MXFAST, 0);
    // Large blocks (a file's bytes and text, the parts of a file being written) are taken from the
    // heap and freed memory is kept: a run that loads and writes several large files, with helper
    // threads freeing some of them, does not give pages back only to fault them in again.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

} // namespace zanvo::platform
