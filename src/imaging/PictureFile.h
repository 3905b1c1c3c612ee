// The picture of a preview file, decoded by what its bytes hold rather than by its name: PNG data
// through our decoder (PngDecoder.h), and in the Windows build BMP and JPEG data through Windows
// Imaging Component (WicDecoder.h). The host build reads PNG only.
#pragma once

#include "imaging/Picture.h"
#include "platform/Platform.h"

#include <cstddef>

namespace zanvo {

// Whether this build decodes BMP and JPEG pictures as well as PNG (the Windows build does).
constexpr bool kDecodesBmpAndJpeg =
#ifdef _WIN32
    true;
#else
    false;
#endif

// Decodes a whole picture file held in memory. On success fills `picture` and returns true;
// a format this build does not read, or damaged data, gives false and an empty picture.
bool DecodePicture(const void* data, std::size_t size, TPicture& picture);

// Reads the file at the Windows path `path` and decodes it as DecodePicture does. A file that
// cannot be read gives false and an empty picture.
bool LoadPictureFile(const String& path, TPicture& picture);

} // namespace zanvo
