// SPDX-License-Identifier: Apache-2.0
// Everything the engine writes goes through the stream writer it was lent;
// the sink counts the bytes so that objects know their offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vornex.h"

// The formats are checked as the C99 printf family that formats them (on
// mingw-w64 its own, not msvcrt's).
#if defined(__MINGW32__)
#define VORNEX_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define VORNEX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace vornex {

// Formats into a string with a bounded 1024-byte buffer; false when the
// text does not fit.
bool AppendFormatted(std::string* out, const char* format, ...) VORNEX_PRINTF(2, 3);

// The small pieces of a document (object heads, dictionaries, the ends of
// streams, whole small objects) are gathered and reach the writer together;
// large ones (image data) go to it directly, after what was gathered. So a
// page costs the writer about two calls instead of a dozen.
class OutputSink {
public:
    // Starts at the writer's current position.
    bool Begin(StreamWriter* writer);
    // All bytes or failure; a failure sticks. The bytes may wait in the
    // sink until a later write or Flush.
    bool Write(const void* data, size_t length);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Hands what waits to the writer; the document's last step.
    bool Flush();
    uint32_t offset() const { return offset_; }  // counting what waits
    bool ok() const { return ok_; }

private:
    bool Pass(const unsigned char* data, size_t length);

    StreamWriter* writer_ = nullptr;
    uint32_t offset_ = 0;
    bool ok_ = false;
    std::vector<unsigned char> gathered_;  // never beyond its first capacity
};

}  // namespace vornex
