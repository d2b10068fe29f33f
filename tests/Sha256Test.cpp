/*
 * Checks Sha256Hex against known digests of inputs from zero to a million bytes, as lowercase hex.
 */
#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(Sha256Test, KnownDigests) {
    const struct {
        // Keeps its own length, so a lone zero byte can be a case.
        std::string data;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Two blocks: the padding spills into a second one.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Every byte counts, zero bytes too.
        {std::string("\0", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
    };
    for (const auto& c : cases) {
        // Sixteen characters name the case in a failure; the million-byte one would flood the
        // report.
        SCOPED_TRACE(c.data.substr(0, 16));
        EXPECT_EQ(Sha256Hex(c.data), c.digest);
    }
}

}  // namespace
}  // namespace tarnwick
