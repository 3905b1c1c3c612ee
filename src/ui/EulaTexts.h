// The terms of use shown on the EULA tab: two fixed RTF documents in the Cyrillic code page
// (\ansicpg1251), one Russian and one English.
#pragma once

#include "platform/Platform.h"

namespace zanvo {

// The RTF document of the terms of use, as bytes for the rich-text box.
Bytes EulaRtf(bool russian);

// `text` as RTF body text in code page 1251: backslashes and braces escaped, characters above
// ASCII written as \'hh when 1251 has them and as \uN? otherwise.
Bytes RtfTextCp1251(const String& text);

} // namespace zanvo
