// SPDX-License-Identifier: Apache-2.0
// The identifier every open gives a new document: MD5 over its name and
// facts about the machine and the moment, as 32 lower-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace pellucid {

// Replaces *identifier on success; leaves it unchanged on failure.
bool BuildDocumentIdentifier(std::string* identifier, std::string_view document_name);

}  // namespace pellucid
