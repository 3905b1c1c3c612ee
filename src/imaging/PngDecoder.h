// The PNG decoder of the preview pane: a whole PNG file held in memory in, a TPicture out.
//
// It reads every standard PNG: colour types grey, truecolour, palette, grey with alpha and
// truecolour with alpha, at every bit depth the format allows for each (1, 2, 4, 8, 16), with
// transparency from tRNS (palette alpha, or a grey or RGB key colour), interlaced (Adam7) or not,
// with every filter type. Samples of 16 bits keep their high byte; grey samples of 1, 2 and 4 bits
// are scaled to the full 0..255 range.
//
// Anything that is not a PNG or is damaged gives no picture: a wrong signature, a chunk that runs
// past the end, a bad CRC on a critical chunk (an ancillary chunk with a bad CRC is skipped), an
// invalid header, dimensions above kMaxPictureDimension, chunks out of order, a missing IEND,
// image data that inflates to less or more than the image needs (decoding stops at the first byte
// too many), an undefined filter type or a palette index past the palette.
#pragma once

#include "imaging/Picture.h"
#include "platform/Platform.h"

#include <cstddef>

namespace zanvo {

// Decodes `size` bytes at `data`. On success fills `picture` and returns true; otherwise returns
// false with `picture` empty. Never throws.
bool DecodePng(const void* data, std::size_t size, TPicture& picture);

// Reads the file at the Windows path `path` (platform::ReadWholeFile) and decodes it as above.
// A file that cannot be read gives false and an empty picture.
bool LoadPngFile(const String& path, TPicture& picture);

// True when `data` starts with the eight bytes of the PNG signature.
bool HasPngSignature(const void* data, std::size_t size);

} // namespace zanvo
