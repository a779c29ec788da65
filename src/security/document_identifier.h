// SPDX-License-Identifier: Apache-2.0
// The identifier every open gives a new document: MD5 over its name, facts
// about the machine and the moment, and random bytes, as 32 lower-case hex
// digits. The random bytes make every open's identifier new, and with it
// the file key of an encrypted document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace pellucid {

// The bytes the identifier is the MD5 of: the name, "Pellucid", user and
// host names, then the time, tick count, processor and disk facts as
// little-endian integers of their own widths, in the order of the record,
// then the 16 random bytes.
std::vector<unsigned char> IdentifierDigestInput(std::string_view document_name,
                                                 const platform::IdentifierFacts& facts);
// The identifier of those facts; replaces *identifier on success.
bool IdentifierFromFacts(std::string* identifier, std::string_view document_name,
                         const platform::IdentifierFacts& facts);

// The identifier of this machine and moment: the facts gathered by the
// platform. Replaces *identifier on success; leaves it unchanged on failure.
bool BuildDocumentIdentifier(std::string* identifier, std::string_view document_name);

}  // namespace pellucid
