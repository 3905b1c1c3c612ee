// The checks of the INI engine's fuzz target, callable on their own so that the unit tests can run
// every input the fuzzer once failed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zanvo::fuzz {

// Treats `data` as the bytes of an INI file: decodes and parses it, writes it back and reads it again,
// then applies a few edits chosen from the last bytes of the input and checks their results and what
// is written. Returns an empty string when everything holds, else what went wrong.
std::string CheckXIniInput(const std::uint8_t* data, std::size_t size);

} // namespace zanvo::fuzz
