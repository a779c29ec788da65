// SPDX-License-Identifier: Apache-2.0
// The identifier every open gives a new document: MD5 over its name and
// facts about the machine and the moment, as 32 lower-case hex digits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace pellucid {

// The bytes the identifier is the MD5 of: the name, "Pellucid", user and
// host names, then the time, tick count, processor and disk facts as
// little-endian integers of their own widths, in the order of the record.
std::vector<unsigned char> IdentifierDigestInput(std::string_view document_name,
                                                 const platform::IdentifierFacts& facts);
// The identifier of those facts; replaces *identifier on success.
bool IdentifierFromFacts(std::string* identifier, std::string_view document_name,
                         const platform::IdentifierFacts& facts);

// The identifier of this machine and moment: the facts gathered by the
// platform. Replaces *identifier on success; leaves it unchanged on failure.
bool BuildDocumentIdentifier(std::string* identifier, std::string_view document_name);

}  // namespace pellucid
