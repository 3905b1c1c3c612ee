// SHA-256: the standard's test vectors, pieces of every size, and the processor's instructions
// agreeing with the plain computation.
#include "foundation/Sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zanvo {
namespace {

TEST(Sha256, GivesTheStandardDigestsWhateverThePieces) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // The lengths reach different padding paths. The third input has 56 bytes, and with the marker
    // byte and the 8-byte length that makes 65, one more than a block holds. The million bytes
    // fill exactly 15625 blocks, so the padding gets a block of its own.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The choice outlives this test, so it is remembered here and put back at the end.
    const bool instructions = Sha256UsesProcessorInstructions();
    for (const bool useThem : {false, true}) {
        UseSha256ProcessorInstructions(useThem);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.input.substr(0, 20) + (useThem ? " (instructions)" : ""));
            EXPECT_EQ(HexDigest(Sha256(c.input.data(), c.input.size())), c.digest);
            // Pieces of 1, 7, 63, 64 and 65 bytes in turn.
            TSha256 sha;
            // The totals after each piece are 1, 8, 71, 135 and 200, so pieces start inside a
            // block, cross its end and span a whole one. The empty input skips the loop and
            // finishes a fresh object.
            const std::size_t sizes[] = {1, 7, 63, 64, 65};
            for (std::size_t at = 0, k = 0; at < c.input.size(); ++k) {
                const std::size_t n = std::min(sizes[k % 5], c.input.size() - at);
                sha.Add(c.input.data() + at, n);
                at += n;
            }
            EXPECT_EQ(HexDigest(sha.Finish()), c.digest);
        }
    }
    UseSha256ProcessorInstructions(instructions);
}

TEST(Sha256, ProcessorInstructionsAgreeWithThePlainComputation) {
    const bool instructions = Sha256UsesProcessorInstructions();
    UseSha256ProcessorInstructions(true);
    // Asking for the instructions does not guarantee them; reading the setting back shows whether
    // they are really in use. Without them the test would compare the plain computation with
    // itself.
    if (!Sha256UsesProcessorInstructions()) GTEST_SKIP() << "this processor has no SHA instructions";
    // A fixed seed gives the same bytes on every run, so a failing size can be reproduced.
    std::mt19937 rng(7);
    // 55 and 119 bytes are the longest inputs whose padding still fits into one and two blocks; 56
    // and 120 need one block more.
    for (std::size_t size : {0u, 55u, 56u, 64u, 119u, 120u, 4096u, 100003u}) {
        std::string bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(rng());
        UseSha256ProcessorInstructions(true);
        const TSha256Digest fast = Sha256(bytes.data(), bytes.size());
        UseSha256ProcessorInstructions(false);
        EXPECT_EQ(fast, Sha256(bytes.data(), bytes.size())) << size;
    }
    UseSha256ProcessorInstructions(instructions);
}

} // namespace
} // namespace zanvo
