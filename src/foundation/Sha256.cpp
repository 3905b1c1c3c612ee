// SHA-256: the compression function in plain C++, and with the x86 SHA extensions where the
// processor has them (several times faster: a journal hashes every file an apply writes).
#include "foundation/Sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Bytes enter through Add, which keeps less than one block waiting and passes whole 64-byte blocks
// to Compress. Compress folds them into eight 32-bit words by one of two routines that leave the
// same state. Finish sends its padding through Add too, then writes the words out as the digest.
// The choice of routine is one global shared by every hasher and read at each Compress call, so
// changing it between two calls does not alter a digest.
#define ZANVO_SHA_NI 1
#endif

namespace zanvo {

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline std::uint32_t Rotr(std::uint32_t x, int n) {
    // n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
    // 32-bit value.
    return x >> n | x << (32 - n);
}

void CompressPlain(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t w[64];
        // Words are big-endian and built byte by byte, so neither alignment nor the machine's byte
        // order matters: 61 62 63 80 gives 0x61626380.
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t(data[4 * i]) << 24 | std::uint32_t(data[4 * i + 1]) << 16 |
                   std::uint32_t(data[4 * i + 2]) << 8 | data[4 * i + 3];
        // Each word needs those 16, 15, 7 and 2 places before it, so they are made in ascending
        // order; sums wrap at 32 bits, as the algorithm requires.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5],
                      g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 =
                h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The values move down one place starting from h, so each is copied before it is
            // overwritten; t1 and t2 were taken from the old ones.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if ZANVO_SHA_NI
// The same rounds with the SHA extensions: the state is kept as the pairs (ABEF, CDGH) that
// sha256rnds2 works on, and four message words are scheduled at a time.
__attribute__((target("sha,sse4.1"))) void
CompressWithInstructions(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    // Reverses the bytes within each 32-bit lane, turning big-endian message words into native
    // ones.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));        // DCBA
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)); // HGFE
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                                            // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);                                      // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);                              // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);                                   // CDGH
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSaved = state0, cdghSaved = state1;
        __m128i msg[4];
        for (int i = 0; i < 4; ++i)
            msg[i] =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
        for (int round = 0; round < 16; ++round) {
            __m128i& current = msg[round % 4];
            if (round >= 4) {
                // The next four words from the sixteen before them: msg[round % 4] holds the oldest
                // four, msg[(round + 3) % 4] the newest.
                const __m128i& previous = msg[(round + 3) % 4];
                // With round 4 as the example, msg1 adds s0 of w[1..4] to w[0..3], alignr supplies
                // w[9..12], and msg2 adds s1 of w[14], w[15] and the just-made w[16], w[17],
                // giving w[16..19].
                current =
                    _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(current, msg[(round + 1) % 4]),
                                                       _mm_alignr_epi8(previous, msg[(round + 2) % 4], 4)),
                                         previous);
            }
            __m128i m =
                _mm_add_epi32(current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * round)));
            // Two rounds use the low two words of m and return the new ABEF, while the old ABEF
            // serves as the new CDGH. The variables thus swap roles here, and the second call
            // swaps them back.
            state1 = _mm_sha256rnds2_epu32(state1, state0, m);
            // Brings the upper two words down, where sha256rnds2 reads them.
            m = _mm_shuffle_epi32(m, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, m);
        }
        state0 = _mm_add_epi32(state0, abefSaved);
        state1 = _mm_add_epi32(state1, cdghSaved);
    }
    // The state stays paired from block to block, so the usual word order is restored only once,
    // after the last.
    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

bool ProcessorHasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b & (1u << 29)) != 0;
    // This call overwrites the registers of leaf 7, so the SHA bit has to be extracted first.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse41 = (c & (1u << 19)) != 0, ssse3 = (c & (1u << 9)) != 0;
    // The SSE checks matter as well: the byte shuffle and alignr are SSSE3, the blend SSE4.1.
    return sha && sse41 && ssse3;
}

bool useInstructions = ProcessorHasShaInstructions();
#else
bool useInstructions = false;
#endif

void Compress(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
#if ZANVO_SHA_NI
    if (useInstructions) return CompressWithInstructions(state, data, blocks);
#endif
    CompressPlain(state, data, blocks);
}

} // namespace

bool Sha256UsesProcessorInstructions() {
    return useInstructions;
}

void UseSha256ProcessorInstructions(bool use) {
#if ZANVO_SHA_NI
    // A request to switch on takes effect only where the processor has the instructions.
    useInstructions = use && ProcessorHasShaInstructions();
#else
    (void)use;
#endif
}

TSha256::TSha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
}

// Between calls filled_ stays below 64. With 60 bytes waiting, adding 200 completes a block with
// 4, compresses 192 straight from the caller's memory and keeps the last 4.
void TSha256::Add(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    total_ += size;
    if (filled_ != 0) {
        const std::size_t take = std::min(size, 64 - filled_);
        std::memcpy(block_ + filled_, p, take);
        filled_ += take;
        p += take;
        size -= take;
        // Without this return, the copy at the end would overwrite the waiting bytes from the
        // start of block_.
        if (filled_ < 64) return;
        Compress(state_.data(), block_, 1);
        filled_ = 0;
    }
    if (size >= 64) {
        Compress(state_.data(), p, size / 64);
        p += size / 64 * 64;
        size %= 64;
    }
    std::memcpy(block_, p, size);
    filled_ = size;
}

TSha256Digest TSha256::Finish() {
    // Taken before padding, because Add counts the padding bytes in total_ too.
    const std::uint64_t bits = total_ * 8;
    const std::uint8_t one = 0x80;
    Add(&one, 1);
    const std::uint8_t zero[64] = {};
    // Zeros run up to offset 56, leaving 8 bytes for the length. After a 3-byte message filled_ is
    // 4, so 52 are added; after 60 bytes it is 61, so 59 run on into a second block. At most 63
    // are needed.
    Add(zero, (filled_ <= 56 ? 56 : 120) - filled_);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    // These 8 bytes fill the block exactly, so Add compresses it and state_ is final.
    Add(length, 8);
    TSha256Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            digest[static_cast<std::size_t>(4 * i + k)] =
                static_cast<std::uint8_t>(state_[i] >> (24 - 8 * k));
    return digest;
}

TSha256Digest Sha256(const void* data, std::size_t size) {
    TSha256 sha;
    sha.Add(data, size);
    return sha.Finish();
}

std::string HexDigest(const TSha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (const std::uint8_t byte : digest) {
        // The high half comes first and leading zeros stay, so byte 0x0a gives "0a".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

} // namespace zanvo
