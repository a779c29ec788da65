// SPDX-License-Identifier: Apache-2.0
// A parsed PDF object. Every object keeps its original bytes (raw), so a
// dictionary entry can be written back token for token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellucid::pdfread {

struct ObjectRef {
    uint32_t number = 0;
    uint32_t generation = 0;
    bool operator==(const ObjectRef&) const = default;
};

struct DictEntry;

struct PdfObject {
    enum class Kind { kNull, kBoolean, kInteger, kReal, kString, kName, kArray, kDictionary, kReference, kStream };

    Kind kind = Kind::kNull;
    bool boolean = false;
    int64_t integer = 0;
    std::string text;   // a string's decoded bytes, a name without '/'
    bool hex = false;   // a string written as <...>
    ObjectRef ref;      // kReference
    std::vector<PdfObject> items;                          // kArray
    std::vector<DictEntry> entries;  // kDictionary, kStream (its dictionary), in file order
    std::string raw;    // the original bytes of the whole object
    // kStream: where its data begins (in the source it was read from) and
    // the length its dictionary gives.
    uint64_t stream_offset = 0;
    uint64_t stream_length = 0;

    bool IsDictionary() const { return kind == Kind::kDictionary || kind == Kind::kStream; }
    bool IsName(std::string_view name) const { return kind == Kind::kName && text == name; }
    // The value of key in a dictionary (the first, if repeated), or nullptr.
    const PdfObject* Get(std::string_view key) const;
};

struct DictEntry {
    std::string first;  // the key, decoded, without '/'
    PdfObject second;
    std::string key_raw;  // the key as written, with '/'
};

inline const PdfObject* PdfObject::Get(std::string_view key) const {
    if (!IsDictionary()) return nullptr;
    for (const DictEntry& e : entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

}  // namespace pellucid::pdfread
