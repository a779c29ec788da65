// SPDX-License-Identifier: Apache-2.0
#include "library_document.h"

namespace pellucid_tool {

// Copies the library's text into a fixed buffer, then cuts from its front the page prefix and
// after it the written name, and puts shown in place of any written left further in. A message
// that ends up empty becomes a stock phrase, so callers have words to print.
std::string LibraryMessage(const PellucidDocument* document, const std::string& written, const std::string& shown) {
    char text[1024] = {};
    if (document != nullptr)
        PellucidDocumentLastError(document, text, sizeof text);
    else
        PellucidLastError(text, sizeof text);
    std::string message = text;
    // "page 2 (scan.jpg): ": the tool's own words before it name the page.
    if (message.compare(0, 5, "page ") == 0) {
        // For "page 2 (scan.jpg): bad", at stops at 6, end is 16 and 19 characters go, leaving
        // "bad".
        size_t at = 5;
        while (at < message.size() && message[at] >= '0' && message[at] <= '9') ++at;
        if (at > 5 && message.compare(at, 2, ": ") == 0) {
            message.erase(0, at + 2);
        } else if (at > 5 && message.compare(at, 2, " (") == 0) {
            const size_t end = message.find("): ", at);
            if (end != std::string::npos) message.erase(0, end + 3);
        }
    }
    if (!written.empty()) {
        if (message.compare(0, written.size() + 2, written + ": ") == 0) message.erase(0, written.size() + 2);
        // The search resumes after the inserted text, so a shown that contains written cannot make
        // this loop endless.
        for (size_t at = message.find(written); at != std::string::npos; at = message.find(written, at + shown.size()))
            message.replace(at, written.size(), shown);
    }
    return message.empty() ? "the library gave no reason" : message;
}

}  // namespace pellucid_tool
