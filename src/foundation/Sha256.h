// SHA-256 (FIPS 180-4): the digest the journal of applies records of every file it keeps and of
// every file an apply leaves, to tell later whether a file is still as the apply left it and
// whether a kept copy is whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zanvo {

using TSha256Digest = std::array<std::uint8_t, 32>;

// A digest made over bytes that arrive in pieces.
class TSha256 {
public:
    TSha256();
    void Add(const void* data, std::size_t size);
    // The digest of everything added; the object is then spent.
    TSha256Digest Finish();

private:
    std::array<std::uint32_t, 8> state_;
    std::uint8_t block_[64];
    std::size_t filled_ = 0; // bytes waiting in block_
    std::uint64_t total_ = 0;
};

TSha256Digest Sha256(const void* data, std::size_t size);
// The digest as 64 lower-case hexadecimal digits.
std::string HexDigest(const TSha256Digest& digest);

// Whether the processor's SHA instructions are used; tests compare both ways of computing.
bool Sha256UsesProcessorInstructions();
void UseSha256ProcessorInstructions(bool use);

} // namespace zanvo
