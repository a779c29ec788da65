// SPDX-License-Identifier: Apache-2.0
// One engine: the document it writes through the stream writer, page by
// page, in one of three kinds. This file schedules the pages (their jobs
// on the page pipeline, written in page order); what the kind changes is
// its DocumentKind's, and the bytes are written by an ObjectWriter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document_facts.h"
#include "document_kind.h"
#include "engine_crypto.h"
#include "jpeg_facts.h"
#include "object_writer.h"
#include "output_sink.h"
#include "page_pipeline.h"
#include "vornex.h"

namespace vornex {

struct PageJob;

class EngineDocument {
public:
    static constexpr uint32_t kMagic = 0x56524E58;  // tells a live engine from a stray handle
    uint32_t magic = kMagic;

    EngineDocument(EngineKind kind, DocumentFacts facts)
        : facts_(std::move(facts)), kind_(MakeDocumentKind(kind)), out_(kind_->PacksObjects()) {}
    ~EngineDocument();
    EngineDocument(const EngineDocument&) = delete;
    EngineDocument& operator=(const EngineDocument&) = delete;
    // The kind's set-up: the secure kind's keys from the password, PDF/A's
    // output profile.
    bool MakeSecurity(const char* password, size_t length) { return kind_->MakeSecurity(password, length); }
    void SetProfile(Bytes profile, int32_t components) { kind_->SetProfile(std::move(profile), components); }

    bool Start(StreamWriter* writer);
    // 0, or the operation's failure result (a VORNEX_E_* code for a ready
    // image the document cannot take); a refusal changes nothing.
    int32_t BeginImage(StreamWriter* writer, const EngineImageHeader& header);
    bool AddBytes(StreamWriter* writer, const void* bytes, uint32_t count);
    bool EndImage(StreamWriter* writer, uint32_t pixel_height, uint32_t width_hundredths, uint32_t height_hundredths);
    bool End(StreamWriter* writer);

    // The image work of one page, on a worker thread: reads only what the
    // set-up fixed (kind, keys), so pages can be worked on side by side.
    bool PreparePage(PageJob& job) const;
    // An encrypting kind's encryption of a page while its bytes arrive, on a
    // worker; false when the page was dropped or the backend failed.
    bool FollowPage(PageJob& job) const;

private:
    bool SameWriter(StreamWriter* writer) const {
        return started_ && !failed_ && pipeline_ != nullptr && writer == writer_ && out_.ok();
    }
    // Writes the finished pages in page order; with wait, until none is
    // left in flight or at most limit are.
    bool EmitPages(bool wait, size_t limit);
    bool EmitPage(PageJob& job);
    bool EmitReadyPage(PageJob& job);
    // A ready image's checks: 0 or the VORNEX_E_* code that refuses it.
    int32_t CheckReadyImage(const VornexImageHeader& ready) const;
    // A ready image's streams and dictionaries, on a worker.
    bool PrepareReadyImage(PageJob& job) const;
    // The identifier of the documents that carry no secret: a digest of
    // what the document holds, so the same pages give the same file.
    std::string ContentIdentifier(const ObjectWriter& out) const;

    DocumentFacts facts_;
    std::unique_ptr<DocumentKind> kind_;  // before the pipeline, whose workers read it
    ObjectWriter out_;

    StreamWriter* writer_ = nullptr;
    bool started_ = false;
    bool ended_ = false;
    bool failed_ = false;  // a page's work failed: the document cannot be finished
    std::string id_;  // 32 hexadecimal digits when the kind fixes it at the start

    std::vector<uint32_t> page_objects_;
    std::vector<uint32_t> page_checksums_;

    // Room kept in front of a page's bytes: an encrypted stream begins
    // with its 16-byte vector, which is then written in place instead of
    // moving the whole page behind it.
    size_t Lead() const { return kind_->Lead(); }

    bool page_open_ = false;
    EngineImageHeader header_{};
    // The page begun with a ready image (VORNEX_FORMAT_PDF_IMAGE): its
    // header, with its palette and profile copied, for they are the
    // caller's during ImageScanImageStart only.
    VornexImageHeader ready_{};
    Bytes ready_palette_, ready_profile_;
    Bytes image_;  // Lead() bytes of room, then the page's bytes as they came
    std::vector<Bytes> spare_;  // emptied image buffers, for the next pages
    size_t size_hint_ = 0;      // room a fresh buffer starts with: the largest page so far

    // An encrypting kind encrypts a JPEG or fax page while it arrives (its
    // bytes go into the file as they came): on a worker that follows the
    // buffer (arriving_, the open page's job, owned by the pipeline), or
    // here, piece by piece, without workers (encrypted_ plain bytes so far).
    // Arrived hands on each step of kArrivalStep bytes.
    // A JPEG page's facts are read before any of its bytes is encrypted.
    bool early_ = false;
    PageJob* arriving_ = nullptr;
    size_t encrypted_ = 0;
    size_t offered_ = 0;  // image_.size() when the bytes were last handed on
    bool page_facts_known_ = false;
    JpegFacts page_facts_{};
    bool Arrived();
    // Those pages' vectors, drawn from the system 64 at a time: one call
    // instead of one per page on the caller's thread.
    unsigned char vectors_[64 * 16] = {};
    size_t vectors_used_ = 64;
    bool NextVector(unsigned char out[16]);

    // Last, so that it is gone (its workers joined) before what they read.
    std::unique_ptr<PagePipeline> pipeline_;
};

}  // namespace vornex
