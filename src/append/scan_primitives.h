// SPDX-License-Identifier: Apache-2.0
// Reading an existing PDF held whole in memory or read through windows.
// These are not a PDF parser: they look for literal tokens and read the
// numbers and literal strings after them, relying on the layout this
// library writes (CR LF line ends, single spaces in references, 20-byte
// cross-reference entries).
//
// Every scan takes the buffer's length and never reads past it, whatever
// limit or offset the file claims. Each answers true on success and writes
// its output only then (ParseKidsArray and ReadInfoTexts keep what they
// filled before a failure).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "append/append_plan.h"
#include "pdfread/byte_source.h"
#include "platform/platform.h"

namespace pellucid {

// A file image: bytes at hand (not NUL-terminated), or, with source set, a
// file read through the source's bounded windows, which never dies of the
// file shrinking meanwhile: a byte that cannot be read is -1 (no token, no
// digit), and the source's Failed() says so once the scan is done.
struct ScanBuffer {
    const unsigned char* data = nullptr;
    uint32_t length = 0;
    pdfread::ByteSource* source = nullptr;

    int At(uint64_t i) const { return source != nullptr ? source->At(i) : data[i]; }
};

// The first occurrence starting in [start, limit), lying wholly inside the
// buffer.
bool FindTokenForward(const ScanBuffer& buffer, uint32_t start, uint32_t limit, const char* token,
                      uint32_t* position);
// The last occurrence starting in [1, start]; position 0 is never examined.
bool FindTokenBackward(const ScanBuffer& buffer, uint32_t start, const char* token, uint32_t* position);

enum class ScanDirection : int32_t { kForward = 0, kBackward = -1 };
// What the classic scans look for before the last cross-reference offset: a
// key to find in a file, not text to write (the writers' own is the
// serialiser's).
inline constexpr char kStartxrefLine[] = "startxref\r\n";
// The signed number between the token and the next CR; the whole text must
// be the number (leading white space and a sign allowed; an empty text is 0).
// Values beyond 32 bits are clamped.
bool ReadNumberToLineEnd(const ScanBuffer& buffer, uint32_t start, uint32_t limit, const char* token,
                         int32_t direction, int32_t* value);
// The first run of digits after the key (one byte after it is skipped), so
// "/Root 5 0 R" gives 5 and "/Size -5" gives 5; clamped at 2147483647.
bool ReadNumberAfterKey(const ScanBuffer& buffer, uint32_t start, uint32_t limit, const char* key,
                        uint32_t* value);

// Object's offset from the one cross-reference section at xref_offset,
// whose "trailer" keyword is at limit.
bool FindObjectOffset(const ScanBuffer& buffer, uint32_t xref_offset, uint32_t limit, uint32_t object,
                      int32_t* offset);
// The same through the /Prev chain, newest section first.
bool FindObjectOffsetInChain(const ScanBuffer& buffer, uint32_t xref_offset, uint32_t trailer, uint32_t length,
                             uint32_t object, int32_t* offset);

// Appends the object numbers of the first /Kids array of the object at
// offset; fails when none is read.
bool ParseKidsArray(const ScanBuffer& buffer, uint32_t offset, uint32_t limit, std::vector<uint32_t>* kids);

// The bytes between the parentheses of the key's value (no escapes, no
// nesting: the first ")" ends it).
bool ReadLiteralStringValue(const ScanBuffer& buffer, uint32_t start, uint32_t limit, const char* key,
                            std::string* text);
// /CreationDate, /Creator and /Producer of the Info object at offset, all
// before its first ">>".
bool ReadInfoTexts(const ScanBuffer& buffer, uint32_t offset, uint32_t limit, AppendPlan* state);

// Where a file's tail is.
struct FileTail {
    uint32_t trailer = 0;      // position of the last "trailer"
    int32_t startxref = 0;     // the number after the last "startxref"
    uint32_t eof = 0;          // position of the last "%%EOF"
};
// Sizes image to the file. Answers PELLUCID_APPEND_FAST, or
// PELLUCID_E_TOO_LARGE for a file of 4 GiB or more (no 32-bit offset
// reaches its end) and PELLUCID_E_READ when its size cannot be had, each
// naming its own cause (both used to count as an empty file, refused as
// too short). Running out of memory throws (std::bad_alloc, or
// std::length_error beyond a 32-bit heap), as every allocation of the
// library does; the exported function answers its failure code for it.
int32_t AllocateFileImage(platform::FileHandle file, std::vector<unsigned char>* image);

// Reads length bytes from the start of file into image (already sized) and
// locates the tail. Answers 1, or 18, 7, 8, 9, 10, 11 (the PELLUCID_E_*
// codes of the reading steps).
int32_t LoadAndLocateTail(platform::FileHandle file, std::vector<unsigned char>* image, FileTail* tail);
// The same over a buffer (bytes at hand, or the file through windows): 1,
// or 7, 8, 9, 10, 11.
int32_t LocateTail(const ScanBuffer& buffer, FileTail* tail);

// Whether the last trailer dictionary (between "trailer" and "%%EOF") names
// /Encrypt.
bool TrailerNamesEncrypt(const ScanBuffer& buffer, const FileTail& tail);

}  // namespace pellucid
