// Unified diffs of two texts, line by line, as `diff -u` writes them: "---" and "+++" headers, hunks
// headed "@@ -start,count +start,count @@" (",1" left out), context lines, and "\ No newline at end
// of file" after a last line without one.
#pragma once

#include "platform/Platform.h"

#include <string_view>

namespace zanvo {

// The diff of `before` and `after` with `context` unchanged lines around each change, headed by the
// two names; empty when the texts are equal. Lines end at LF; a CR before it is part of the line's
// end, compared but not shown. Bytes kept as escaped units are shown as U+FFFD.
String UnifiedDiff(std::u16string_view before, std::u16string_view after, const String& beforeName,
                   const String& afterName, int context = 3);

} // namespace zanvo
