// SPDX-License-Identifier: Apache-2.0
#include "object_writer.h"

#include "flate.h"
#include "shared/xref_serialiser.h"
#include "writer/engine_objects.h"

namespace vornex {
namespace {

namespace engine_objects = pellucid::engine_objects;
namespace shared = pellucid::shared;

// The document's bytes as the shared serialiser's text sink.
class SinkText final : public shared::TextSink {
public:
    // Borrows the sink by reference, so it must not outlive the ObjectWriter that owns it.
    explicit SinkText(OutputSink& sink) : sink_(sink) {}
    bool Write(const char* data, size_t length) override { return sink_.Write(data, length); }

private:
    OutputSink& sink_;
};

}  // namespace

bool ObjectWriter::Begin(StreamWriter* writer, uint32_t first) {
    if (!sink_.Begin(writer)) return false;
    // Numbers 0 to first - 1 exist at once with offset 0, and NewObject continues from there: with
    // first = 5 it hands out 5, then 6.
    offsets_.assign(first, 0);
    return true;
}

uint32_t ObjectWriter::NewObject() {
    // An object's number is its index in offsets_. The 0 stands until the object is written, and a
    // number never written ends up listed as free.
    offsets_.push_back(0);
    return static_cast<uint32_t>(offsets_.size() - 1);
}

bool ObjectWriter::PlainObject(uint32_t number, const std::string& body) {
    // Nothing reaches the sink yet and the offset stays 0; EndWithStream later gives the object
    // its place inside the object stream.
    if (packs_) {
        packed_.emplace_back(number, body);
        return true;
    }
    // Taken before the head is written, because a cross-reference entry must point at the object's
    // number.
    offsets_[number] = sink_.offset();
    std::string head;
    return AppendFormatted(&head, "%u 0 obj\n", number) && sink_.Write(head) && sink_.Write(body) &&
           sink_.Write("\nendobj\n");
}

// Streams go straight to the sink even when plain objects are packed, since PDF does not allow a
// stream inside an object stream. /Length counts the body alone, not the newline before endstream.
bool ObjectWriter::WriteStream(uint32_t number, const std::string& dictionary, const Bytes& body) {
    offsets_[number] = sink_.offset();
    std::string head, tail;
    return AppendFormatted(&head, "%u 0 obj\n<<", number) && AppendFormatted(&tail, " /Length %zu >>\nstream\n", body.size()) &&
           sink_.Write(head) && sink_.Write(dictionary) && sink_.Write(tail) && sink_.Write(body.data(), body.size()) &&
           sink_.Write("\nendstream\nendobj\n");
}

// For a writer that does not pack: anything in packed_ is not written here, and its number would
// be listed as free.
bool ObjectWriter::EndWithTable(uint32_t root, uint32_t info, uint32_t encrypt, const Identify& identify) {
    const uint32_t xref = sink_.offset();
    const std::string id = identify(*this);
    // An empty identifier counts as failure and ends the document before its table.
    if (id.empty()) return false;
    SinkText text(sink_);
    shared::XrefTableWriter table(text, shared::kEngineXrefLayout);
    if (!table.Begin() || !table.Subsection(0, offsets_.size()) || !table.Head()) return false;
    // Starts at 1 because entry 0 is not an object but the head of the free list.
    for (size_t i = 1; i < offsets_.size(); ++i)
        if (!(offsets_[i] != 0 ? table.InUse(offsets_[i]) : table.Free())) return false;
    const std::string size = shared::NumberEntry("Size", static_cast<int64_t>(offsets_.size()));
    const std::string root_entry = shared::ReferenceEntry("Root", root), info_entry = shared::ReferenceEntry("Info", info);
    const std::string id_entry = shared::IdEntry(id, true);
    if (encrypt != 0)
        return shared::WriteTrailer(text, shared::kEngineTrailerLayout,
                                    {size, root_entry, info_entry, id_entry, shared::ReferenceEntry("Encrypt", encrypt)},
                                    xref);
    return shared::WriteTrailer(text, shared::kEngineTrailerLayout, {size, root_entry, info_entry, id_entry}, xref);
}

bool ObjectWriter::EndWithStream(uint32_t root, uint32_t info, const Identify& identify) {
    // Every plain object goes into one compressed object stream.
    const uint32_t object_stream = NewObject();
    std::string index, bodies;
    for (const auto& [number, body] : packed_) {
        // Each pair is a number and where its body starts, counted from the first body. Objects 7
        // \"AB\" and 8 \"C\" give the index \"7 0 8 3 \", the newline after AB included; its size,
        // 8, is where the bodies begin.
        if (!AppendFormatted(&index, "%u %zu ", number, bodies.size())) return false;
        bodies += body;
        bodies += '\n';
    }
    const std::string whole = index + bodies;
    Bytes packed;
    if (!Deflate(reinterpret_cast<const unsigned char*>(whole.data()), whole.size(), &packed)) return false;
    std::string d;
    if (!engine_objects::ObjectStreamEntries(&d, packed_.size(), index.size()) ||
        !WriteStream(object_stream, d, packed))
        return false;

    const uint32_t xref_stream = NewObject();
    const uint32_t xref_offset = sink_.offset();
    // Set ahead of WriteStream, which will store the same value, because the identifier and the
    // rows below already need this stream's own offset.
    offsets_[xref_stream] = xref_offset;
    const std::string id = identify(*this);
    if (id.empty()) return false;
    // Entries of 1 + 4 + 2 bytes: type, offset or stream number, index.
    std::vector<std::pair<uint32_t, uint32_t>> compressed(offsets_.size(), {0, 0});
    for (size_t i = 0; i < packed_.size(); ++i) compressed[packed_[i].first] = {object_stream, static_cast<uint32_t>(i)};
    Bytes rows;
    const shared::XrefStreamWidths widths{4, 2};
    for (size_t i = 0; i < offsets_.size(); ++i) {
        // Packed objects are tested first, as their offset is 0 and they would otherwise pass for
        // free ones. The second object packed into stream 12 gets the row 2, 12, 1.
        if (compressed[i].first != 0)
            shared::AppendXrefStreamRow(&rows, widths, 2, compressed[i].first, static_cast<uint16_t>(compressed[i].second));
        else if (offsets_[i] != 0)
            shared::AppendXrefStreamRow(&rows, widths, 1, offsets_[i], 0);
        else
            shared::AppendXrefStreamRow(&rows, widths, 0, 0, i == 0 ? 65535 : 0);
    }
    if (!Deflate(rows.data(), rows.size(), &packed)) return false;
    d.clear();
    if (!engine_objects::XrefStreamEntries(&d, offsets_.size(), root, info, id) || !WriteStream(xref_stream, d, packed))
        return false;
    SinkText text(sink_);
    // The sink is past the cross-reference stream by now, so the offset saved before it is the one
    // to give.
    return shared::WriteStartXref(text, "\n", xref_offset);
}

}  // namespace vornex
