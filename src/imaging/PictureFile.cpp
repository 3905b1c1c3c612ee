// Chooses the decoder of a picture file by its content.
#include "imaging/PictureFile.h"

#include "imaging/PngDecoder.h"
#ifdef _WIN32
#include "imaging/WicDecoder.h"
#endif

namespace zanvo {

// Data with the PNG signature stays with DecodePng even if damaged; the rest goes to WIC on
// Windows and fails elsewhere. LoadPictureFile clears the picture first, because a failed read
// returns before a decoder runs.
bool DecodePicture(const void* data, std::size_t size, TPicture& picture) {
    if (HasPngSignature(data, size)) return DecodePng(data, size, picture);
#ifdef _WIN32
    return DecodeWithWic(data, size, picture);
#else
    picture.Clear();
    return false;
#endif
}

bool LoadPictureFile(const String& path, TPicture& picture) {
    picture.Clear();
    Bytes bytes;
    if (platform::ReadWholeFile(path, bytes) != platform::ReadStatus::Ok) return false;
    return DecodePicture(bytes.data(), bytes.size(), picture);
}

} // namespace zanvo
