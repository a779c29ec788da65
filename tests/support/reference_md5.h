// SPDX-License-Identifier: Apache-2.0
// MD5 for the tests' own recomputations, from a library other than the
// code under test where the platform has one (nettle on Linux; on Windows
// CryptoAPI, which the Linux-side checks then cross-examine).
#pragma once

#include <string>

namespace pellucid_test {

// 32 lower-case hex digits.
std::string ReferenceMd5Hex(const std::string& bytes);

}  // namespace pellucid_test
