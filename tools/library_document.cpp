// SPDX-License-Identifier: Apache-2.0
#include "library_document.h"

namespace pellucid_tool {

std::string LibraryMessage(const PellucidDocument* document, const std::string& written, const std::string& shown) {
    char text[1024] = {};
    if (document != nullptr)
        PellucidDocumentLastError(document, text, sizeof text);
    else
        PellucidLastError(text, sizeof text);
    std::string message = text;
    if (!written.empty()) {
        if (message.compare(0, written.size() + 2, written + ": ") == 0) message.erase(0, written.size() + 2);
        for (size_t at = message.find(written); at != std::string::npos; at = message.find(written, at + shown.size()))
            message.replace(at, written.size(), shown);
    }
    return message.empty() ? "the library gave no reason" : message;
}

}  // namespace pellucid_tool
