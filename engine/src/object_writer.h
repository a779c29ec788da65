// SPDX-License-Identifier: Apache-2.0
// The engine's serialisation: numbered objects and streams into the
// sink, their offsets, and the cross-reference section and trailer at the
// end (through the serialiser the library shares). It knows nothing of
// pages or of the document's kind; whether plain objects are packed into
// an object stream is fixed when it is made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine_crypto.h"
#include "output_sink.h"

namespace vornex {

class ObjectWriter {
public:
    // packs: plain objects wait for the object stream the end writes.
    explicit ObjectWriter(bool packs) : packs_(packs) {}

    // Starts at the writer's position; object numbers below first are
    // kept for the document's fixed objects.
    bool Begin(StreamWriter* writer, uint32_t first);
    OutputSink& sink() { return sink_; }
    bool ok() const { return sink_.ok(); }

    uint32_t NewObject();
    // A dictionary or other plain object.
    bool PlainObject(uint32_t number, const std::string& body);
    // A stream object as the file holds it; dictionary holds the entries
    // other than /Length.
    bool WriteStream(uint32_t number, const std::string& dictionary, const Bytes& body);

    // The document's identifier from what it holds: called once every
    // object's place is known, just before the section that lists them.
    using Identify = std::function<std::string(const ObjectWriter&)>;
    // A table and a trailer with /Root, /Info, /ID (and /Encrypt when
    // encrypt is not 0).
    bool EndWithTable(uint32_t root, uint32_t info, uint32_t encrypt, const Identify& identify);
    // The packed objects in one compressed object stream, then a
    // cross-reference stream.
    bool EndWithStream(uint32_t root, uint32_t info, const Identify& identify);
    bool Flush() { return sink_.Flush(); }

    const std::vector<uint32_t>& offsets() const { return offsets_; }
    const std::vector<std::pair<uint32_t, std::string>>& packed() const { return packed_; }

private:
    bool packs_;
    OutputSink sink_;
    std::vector<uint32_t> offsets_;  // by object number; 0 for a packed one
    std::vector<std::pair<uint32_t, std::string>> packed_;
};

}  // namespace vornex
