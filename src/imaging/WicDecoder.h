// Windows build only: BMP and JPEG pictures decoded through Windows Imaging Component into the
// same TPicture as our PNG decoder gives (see Picture.h for the pixel layout).
#pragma once

#include "imaging/Picture.h"

#include <cstddef>

namespace zanvo {

// Decodes a whole BMP or JPEG file held in memory (other formats give no picture; PNG has its own
// decoder). Pictures wider or taller than kMaxPictureDimension give no picture. On success fills
// `picture` and returns true; otherwise returns false with `picture` empty. Never throws.
bool DecodeWithWic(const void* data, std::size_t size, TPicture& picture);

} // namespace zanvo
