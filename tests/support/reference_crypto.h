// SPDX-License-Identifier: Apache-2.0
// MD5 and RC4 for the tests' own recomputations, from a library other than
// the code under test: nettle on Linux, CryptoAPI on Windows (there through
// an imported plain key, not the derived key the library uses).
#pragma once

#include <string>

namespace pellucid_test {

// The 16 digest bytes.
std::string ReferenceMd5(const std::string& bytes);
// data encrypted (or decrypted: RC4 is its own inverse) with key, 5 to 16
// bytes; empty after a failure, which is also reported to the running test.
std::string ReferenceRc4(const std::string& key, const std::string& data);

}  // namespace pellucid_test
