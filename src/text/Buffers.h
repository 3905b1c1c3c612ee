// Sizing the large strings that whole files are read and decoded into.
#pragma once

#include <cstddef>
#include <string>

namespace zanvo {

// Gives an empty string `size` elements without writing them first, for a caller that fills every
// one of them at once: zeroing a whole file's worth of memory just before overwriting it costs a
// pass over it. Where the library cannot do that, the elements are zeroed.
template <class Text> void ResizeForOverwrite(Text& text, std::size_t size) {
#if defined(__cpp_lib_string_resize_and_overwrite)
    // The size asked for, not the one the operation is handed: some library versions hand it the
    // larger capacity they chose.
    text.resize_and_overwrite(size, [size](typename Text::value_type*, std::size_t) { return size; });
#else
    text.resize(size);
#endif
}

} // namespace zanvo
