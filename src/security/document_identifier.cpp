// SPDX-License-Identifier: Apache-2.0
#include "security/document_identifier.h"

#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/platform.h"
#include "security/byte_routines.h"

namespace pellucid {
namespace {

// Builds a document's identifier by flattening its name and a record of machine facts into one
// byte string, hashing that with MD5 and writing the digest as hexadecimal text. The Put helpers
// append each value byte by byte, lowest byte first, so neither struct padding nor the host's byte
// order reaches the digest. BuildDocumentIdentifier gathers the facts and hands them to
// IdentifierFromFacts, which hashes what IdentifierDigestInput lays out, so the same name and
// facts give the same identifier.
void Put16(std::vector<unsigned char>* out, uint16_t v) {
    out->push_back(static_cast<unsigned char>(v));
    out->push_back(static_cast<unsigned char>(v >> 8));
}
// Shifts by 0, 8, 16 and 24 bits in turn: 0x01020304 goes out as 04 03 02 01.
void Put32(std::vector<unsigned char>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put64(std::vector<unsigned char>* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Appends the characters alone, with no length and no terminating zero.
void PutText(std::vector<unsigned char>* out, std::string_view text) {
    out->insert(out->end(), text.begin(), text.end());
}

}  // namespace

std::vector<unsigned char> IdentifierDigestInput(std::string_view document_name,
                                                 const platform::IdentifierFacts& facts) {
    const platform::SystemTime& time = facts.time;
    const platform::ProcessorFacts& cpu = facts.processor;
    const platform::DiskFacts& disk = facts.disk;
    std::vector<unsigned char> input;
    // The 8 is the length of "Pellucid" and the 80 the integer fields: 16 bytes of time, 4 of
    // ticks, 36 of processor and 24 of disk facts. It only saves reallocations; the vector still
    // grows as needed.
    input.reserve(document_name.size() + 8 + facts.user.size() + facts.host.size() + 80);
    PutText(&input, document_name);
    PutText(&input, "Pellucid");
    PutText(&input, facts.user);
    PutText(&input, facts.host);
    for (uint16_t v : {time.year, time.month, time.day_of_week, time.day, time.hour, time.minute,
                       time.second, time.milliseconds})
        Put16(&input, v);
    Put32(&input, facts.ticks);
    Put16(&input, cpu.architecture);
    Put16(&input, cpu.reserved);
    for (uint32_t v : {cpu.page_size, cpu.lowest_address, cpu.highest_address, cpu.active_mask,
                       cpu.processor_count, cpu.processor_type, cpu.allocation_granularity})
        Put32(&input, v);
    Put16(&input, cpu.level);
    Put16(&input, cpu.revision);
    Put64(&input, disk.free_to_caller);
    Put64(&input, disk.total);
    Put64(&input, disk.total_free);
    input.insert(input.end(), std::begin(facts.random), std::end(facts.random));
    return input;
}

bool IdentifierFromFacts(std::string* identifier, std::string_view document_name,
                         const platform::IdentifierFacts& facts) {
    const std::vector<unsigned char> input = IdentifierDigestInput(document_name, facts);
    unsigned char digest[16];
    if (!Md5Buffer(input.data(), input.size(), digest, sizeof digest)) return false;
    std::string text;
    // HexEncode appends, so it starts from an empty local string, and *identifier changes only
    // once the digest has succeeded.
    HexEncode(digest, sizeof digest, &text);
    *identifier = std::move(text);
    return true;
}

bool BuildDocumentIdentifier(std::string* identifier, std::string_view document_name) {
    platform::IdentifierFacts facts;
    if (!platform::GatherIdentifierFacts(&facts)) return false;
    return IdentifierFromFacts(identifier, document_name, facts);
}

}  // namespace pellucid
