// SPDX-License-Identifier: Apache-2.0
// The one revision 6 password hash, over the library's crypto seam and
// over the engine's: the same answers for the same input (so a document the
// engine secures opens with the library's check), and a failing seam is
// reported, not hashed around.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "aes256_security.h"
#include "security/revision6_password.h"
#include "shared/revision6_hash.h"

namespace {

struct Input {
    const char* name;
    std::string password;
    size_t extra_length;
};

TEST(SharedRevision6Hash, TheLibraryAndTheEngineSeamsAgree) {
    const Input inputs[] = {
        {"empty password, no extra", "", 0},
        {"owner's hash (48 extra bytes)", "Pellucid", 48},
        {"password beyond 127 bytes", std::string(200, 'p'), 0},
    };
    const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<unsigned char> extra(48);
    for (size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<unsigned char>(i * 7);
    for (const Input& in : inputs) {
        const auto* pw = reinterpret_cast<const unsigned char*>(in.password.data());
        unsigned char library[32];
        ASSERT_TRUE(pellucid::HashRevision6(pw, in.password.size(), salt, extra.data(), in.extra_length, library))
            << in.name;
        const vornex::Bytes engine = vornex::HashRevision6(
            vornex::Bytes(pw, pw + std::min<size_t>(in.password.size(), 127)), salt,
            vornex::Bytes(extra.begin(), extra.begin() + static_cast<long>(in.extra_length)));
        ASSERT_EQ(engine.size(), 32u) << in.name;
        EXPECT_EQ(vornex::Bytes(library, library + 32), engine) << in.name;
    }
}

// A seam whose nth call fails.
struct FailingSeam final : pellucid::shared::Revision6Primitives {
    int calls_before_failure;
    explicit FailingSeam(int n) : calls_before_failure(n) {}
    bool Sha2(unsigned bits, const unsigned char*, size_t, unsigned char* out) override {
        std::fill(out, out + bits / 8, 0);
        return calls_before_failure-- > 0;
    }
    bool Aes128CbcEncrypt(const unsigned char*, const unsigned char*, unsigned char*, size_t) override {
        return calls_before_failure-- > 0;
    }
};

TEST(SharedRevision6Hash, AFailingSeamFailsTheHash) {
    const unsigned char salt[8] = {};
    for (int n : {0, 1, 2, 50}) {
        FailingSeam seam(n);
        unsigned char out[32];
        EXPECT_FALSE(pellucid::shared::HashRevision6(seam, reinterpret_cast<const unsigned char*>("x"), 1, salt,
                                                     nullptr, 0, out))
            << n;
    }
}

}  // namespace
