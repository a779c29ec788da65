// SPDX-License-Identifier: Apache-2.0
#include "engine_document.h"

#include <algorithm>
#include <cstring>

#include "flate.h"
#include "jpeg_facts.h"
#include "writer/engine_objects.h"

namespace vornex {

// The objects' texts live with the library's writer, one home for each.
namespace engine_objects = pellucid::engine_objects;

namespace {

constexpr size_t kMaxImageBytes = 512u << 20;
// Encryption while a page arrives goes in steps of this much (a lock and a
// wake-up each), and looks for a JPEG page's frame header in the first
// kFactsWithin bytes only (beyond, the page is encrypted once it is whole).
constexpr size_t kArrivalStep = 64u << 10;
constexpr size_t kFactsWithin = 1u << 20;
constexpr size_t kFirstBuffer = 64u << 10;

// Hundredths of an inch as points, "%u.%02u".
bool AppendPoints(std::string* out, uint32_t hundredths) {
    const uint64_t points100 = static_cast<uint64_t>(hundredths) * 72;
    return AppendFormatted(out, "%llu.%02llu", static_cast<unsigned long long>(points100 / 100),
                           static_cast<unsigned long long>(points100 % 100));
}

// Hundredths of a point, signed, as "%d.%02d".
bool AppendHundredths(std::string* out, int32_t hundredths) {
    const int64_t v = hundredths;
    const uint64_t m = static_cast<uint64_t>(v < 0 ? -v : v);
    return AppendFormatted(out, "%s%llu.%02llu", v < 0 ? "-" : "", static_cast<unsigned long long>(m / 100),
                           static_cast<unsigned long long>(m % 100));
}

int Components(int32_t color) {
    return color == VORNEX_COLOR_RGB ? 3 : color == VORNEX_COLOR_CMYK ? 4 : 1;
}

constexpr uint32_t kMaxReadySide = 1u << 17;
constexpr uint32_t kMaxReadyProfile = 64u << 20;

bool SoundStream(const VornexImageStream& s) {
    if (s.length == 0 || s.width == 0 || s.height == 0 || s.width > kMaxReadySide || s.height > kMaxReadySide)
        return false;
    if (s.bits != 1 && s.bits != 2 && s.bits != 4 && s.bits != 8 && s.bits != 16) return false;
    if (s.color != VORNEX_COLOR_GRAY && s.color != VORNEX_COLOR_RGB && s.color != VORNEX_COLOR_CMYK &&
        s.color != VORNEX_COLOR_INDEXED)
        return false;
    if (s.color == VORNEX_COLOR_INDEXED && s.bits > 8) return false;
    switch (s.filter) {
        case VORNEX_FILTER_NONE: return s.predictor == 0;
        case VORNEX_FILTER_FLATE:
            return s.predictor == 0 || (s.predictor == 15 && s.predictor_colors >= 1 && s.predictor_colors <= 4);
        case VORNEX_FILTER_CCITT: return s.bits == 1 && s.color == VORNEX_COLOR_GRAY && s.predictor == 0;
        case VORNEX_FILTER_DCT: return s.bits == 8 && s.color != VORNEX_COLOR_INDEXED && s.predictor == 0;
        default: return false;
    }
}

bool SoundPlacement(const VornexPlacement& p) {
    return p.media_width > 0 && p.media_height > 0 && p.a != 0 && p.d != 0 &&
           (p.rotate == 0 || p.rotate == 90 || p.rotate == 180 || p.rotate == 270);
}

// The filter entries of a ready stream.
bool AppendFilter(std::string* d, const VornexImageStream& s) {
    switch (s.filter) {
        case VORNEX_FILTER_FLATE:
            *d += " /Filter /FlateDecode";
            return s.predictor != 15 ||
                   AppendFormatted(d, " /DecodeParms << /Predictor 15 /Colors %d /BitsPerComponent %d /Columns %u >>",
                                   s.predictor_colors, s.bits, s.width);
        case VORNEX_FILTER_CCITT:
            return AppendFormatted(d, " /Filter /CCITTFaxDecode /DecodeParms << /K %d /Columns %u /Rows %u%s >>",
                                   s.ccitt_k, s.width, s.height, s.ccitt_byte_align == 1 ? " /EncodedByteAlign true" : "");
        case VORNEX_FILTER_DCT:
            *d += s.dct_no_transform == 1 ? " /Filter /DCTDecode /DecodeParms << /ColorTransform 0 >>" : " /Filter /DCTDecode";
            return true;
        default: return true;
    }
}

// /Decode for inverted samples: [1 0 ...], or for a palette [max 0].
bool AppendDecode(std::string* d, const VornexImageStream& s) {
    if (s.decode_inverted != 1) return true;
    if (s.color == VORNEX_COLOR_INDEXED) return AppendFormatted(d, " /Decode [%d 0]", (1 << s.bits) - 1);
    *d += " /Decode [";
    for (int i = 0; i < Components(s.color); ++i) *d += i ? " 1 0" : "1 0";
    *d += ']';
    return true;
}

}  // namespace

// One page between EndImage and its turn to be written: what came in, then
// the image and content streams as the file will hold them.
struct PageJob : PipelineJob {
    const EngineDocument* document = nullptr;
    EngineImageHeader header{};
    uint32_t pixel_height = 0, width_hundredths = 0, height_hundredths = 0;
    uint32_t image_number = 0, content_number = 0, page_number = 0;
    Bytes image;                   // the bytes the engine was given, then the image stream's
    std::string image_dictionary;  // entries other than /Length
    Bytes content;
    std::string content_dictionary;
    uint32_t checksum = 0;  // of the image stream's ends, for the identifier
    // An encrypting kind: the content stream's vector, drawn by the caller from
    // the document's store of them (one read of the random source for many
    // pages, not one a page on a worker).
    unsigned char content_vector[16] = {};
    bool ok = false;
    // An encrypting kind: the vector is in place and the first `encrypted` plain
    // bytes are encrypted already; streamed: the job follows the bytes as
    // they arrive (submitted with the first step of them).
    bool early = false, streamed = false;
    size_t encrypted = 0;
    ArrivingBytes arriving;
    bool skipped = false;  // a streamed page that was not taken: nothing is written

    // A ready image (VORNEX_FORMAT_PDF_IMAGE): its header, palette,
    // profile and soft mask, and the numbers of their objects (0: none).
    bool ready = false;
    VornexImageHeader ready_header{};
    Bytes palette, profile, mask;
    std::string mask_dictionary, profile_dictionary;
    uint32_t mask_number = 0, profile_number = 0;

    void Run() override {
        try {
            ok = (!streamed || document->FollowPage(*this)) && document->PreparePage(*this);
        } catch (...) {  // out of memory: the document fails, nothing leaks
            ok = false;
        }
    }
};

EngineDocument::~EngineDocument() {
    if (arriving_ != nullptr) {  // a page left open: its job stops
        arriving_->skipped = true;
        arriving_->arriving.Close(false);
    }
    pipeline_.reset();  // no worker reads the kind (its key) any more
}

bool EngineDocument::Start(StreamWriter* writer) {
    if (started_ || !out_.Begin(writer, kFirstPageObject)) return false;
    writer_ = writer;
    started_ = true;
    if (!kind_->FixedIdentifier(&id_)) return false;
    const unsigned threads = kind_->Threads();
    pipeline_ = std::make_unique<PagePipeline>(threads != 0 ? threads : PipelineThreads());

    std::string header;
    // The comment of bytes above 127 marks the file as binary.
    if (!AppendFormatted(&header, "%%PDF-%s\n%%\xE2\xE3\xCF\xD3\n", kind_->Version()) || !out_.sink().Write(header))
        return false;
    return kind_->WriteLeadObjects(out_, facts_) && out_.ok();
}

int32_t EngineDocument::CheckReadyImage(const VornexImageHeader& r) const {
    const VornexImageStream& im = r.image;
    if (!SoundStream(im) || r.base.width <= 0 || static_cast<uint32_t>(r.base.width) != im.width ||
        !SoundPlacement(r.placement))
        return VORNEX_E_IMAGE;
    if (im.color == VORNEX_COLOR_INDEXED &&
        (r.palette == nullptr || r.palette_size < 3 || r.palette_size > 768 || r.palette_size % 3 != 0 ||
         r.palette_size / 3 > (1u << im.bits)))
        return VORNEX_E_IMAGE;
    const bool has_mask = r.soft_mask.length > 0;
    if (has_mask && (!SoundStream(r.soft_mask) || r.soft_mask.color != VORNEX_COLOR_GRAY)) return VORNEX_E_IMAGE;
    if (r.profile_size > 0 && (r.profile == nullptr || r.profile_size > kMaxReadyProfile)) return VORNEX_E_IMAGE;
    // A palette's colours are RGB: a profile does not go with them.
    const bool has_profile = r.profile_size > 0 && im.color != VORNEX_COLOR_INDEXED;
    if (has_profile && r.profile_components != Components(im.color)) return VORNEX_E_IMAGE;
    if (static_cast<uint64_t>(im.length) + r.soft_mask.length > kMaxImageBytes) return VORNEX_E_IMAGE;
    return kind_->CheckReadyImage(r, has_mask, has_profile);
}

int32_t EngineDocument::BeginImage(StreamWriter* writer, const EngineImageHeader& header) {
    constexpr int32_t kRefused = 1;
    if (!SameWriter(writer) || ended_ || page_open_) return kRefused;
    if (header.format == VORNEX_FORMAT_PDF_IMAGE) {
        // The header is the first member of the ready image's record.
        const auto& ready = *reinterpret_cast<const VornexImageHeader*>(&header);
        if (ready.version != VORNEX_IMAGE_HEADER_VERSION) return VORNEX_E_FORMAT;
        if (const int32_t refusal = CheckReadyImage(ready); refusal != 0) return refusal;
        // Copies: the caller's bytes are valid during this call only.
        Bytes palette, profile;
        if (ready.image.color == VORNEX_COLOR_INDEXED) palette.assign(ready.palette, ready.palette + ready.palette_size);
        else if (ready.profile_size > 0) profile.assign(ready.profile, ready.profile + ready.profile_size);
        ready_ = ready;
        ready_.palette = nullptr;
        ready_.profile = nullptr;
        ready_palette_.swap(palette);
        ready_profile_.swap(profile);
    } else {
        if (header.format != VORNEX_FORMAT_JPEG && header.format != VORNEX_FORMAT_FAX) return kRefused;
        if (header.width <= 0 || header.x_resolution <= 0) return kRefused;
    }
    header_ = header;
    // A buffer of an earlier page, with its room, saves growing a new one
    // (copies and fresh pages of memory) for every page.
    if (!spare_.empty()) {
        image_.swap(spare_.back());
        spare_.pop_back();
    }
    // Room for a page like the largest so far, so that a buffer seldom
    // grows (a copy of the page and fresh memory each time).
    if (image_.capacity() < std::max(size_hint_, kFirstBuffer)) image_.reserve(std::max(size_hint_, kFirstBuffer));
    image_.assign(Lead(), 0);
    early_ = kind_->Encrypts() && (header.format == VORNEX_FORMAT_JPEG || header.format == VORNEX_FORMAT_FAX);
    page_facts_known_ = header.format == VORNEX_FORMAT_FAX;
    encrypted_ = 0;
    offered_ = image_.size();
    if (early_ && !NextVector(image_.data())) return kRefused;
    page_open_ = true;
    return 0;
}

bool EngineDocument::NextVector(unsigned char out[16]) {
    if (vectors_used_ == sizeof vectors_ / 16) {
        if (!RandomBytes(vectors_, sizeof vectors_)) return false;
        vectors_used_ = 0;
    }
    std::memcpy(out, vectors_ + 16 * vectors_used_++, 16);
    return true;
}

bool EngineDocument::Arrived() {
    offered_ = image_.size();
    const size_t plain = image_.size() - Lead();
    if (!page_facts_known_ && plain <= kFactsWithin)
        page_facts_known_ = ScanJpeg(image_.data() + Lead(), plain, &page_facts_);
    // Until the facts are read, nothing is ready to be encrypted.
    const size_t ready = page_facts_known_ ? plain : 0;
    // With workers, the page's job starts with its first step: a page of
    // less never needs a worker to follow it.
    if (arriving_ == nullptr && ready > 0 && pipeline_->Parallel()) {
        auto job = std::make_unique<PageJob>();
        job->document = this;
        job->streamed = true;
        PageJob* const raw = job.get();
        if (!pipeline_->Submit(std::move(job))) return false;
        arriving_ = raw;
    }
    if (arriving_ != nullptr) {
        arriving_->arriving.Offer(image_.data(), Lead() + ready);
        return true;
    }
    const size_t whole = ready / 16 * 16;
    if (whole == encrypted_) return true;
    if (!kind_->EncryptPart(image_.data(), encrypted_, whole)) return false;
    encrypted_ = whole;
    return true;
}

bool EngineDocument::FollowPage(PageJob& job) const {
    size_t done = 0;
    for (;;) {
        ArrivingBytes::Piece piece;
        // At least one more block, or the end of the page.
        if (!job.arriving.Take(Lead() + done + 15, &piece)) return false;
        if (piece.last) break;  // the rest is PreparePage's, on job.image
        const size_t whole = (piece.size - Lead()) / 16 * 16;
        const bool ok = kind_->EncryptPart(piece.data, done, whole);
        job.arriving.Done();
        if (!ok) return false;
        done = whole;
    }
    job.encrypted = done;
    return true;
}

bool EngineDocument::AddBytes(StreamWriter* writer, const void* bytes, uint32_t count) {
    if (!SameWriter(writer) || !page_open_ || (bytes == nullptr && count > 0)) return false;
    if (image_.size() - Lead() + count > kMaxImageBytes) return false;
    // A ready image is exactly as long as its header says.
    if (header_.format == VORNEX_FORMAT_PDF_IMAGE &&
        image_.size() - Lead() + count > static_cast<uint64_t>(ready_.image.length) + ready_.soft_mask.length)
        return false;
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (!early_) {
        image_.insert(image_.end(), p, p + count);
        return true;
    }
    // The worker that encrypts the page lets go of the buffer before it moves.
    const bool moves = image_.size() + count > image_.capacity();
    if (moves && arriving_ != nullptr) arriving_->arriving.Moving();
    image_.insert(image_.end(), p, p + count);
    // The next step is handed on; and a buffer that moved, at once.
    if ((moves && arriving_ != nullptr) || image_.size() >= offered_ + kArrivalStep) return Arrived();
    return true;
}

bool EngineDocument::PrepareReadyImage(PageJob& job) const {
    VornexImageStream& im = job.ready_header.image;
    kind_->RecodeReadyImage(&job.image, &im);

    std::string& d = job.image_dictionary;
    if (!engine_objects::ImageEntries(&d, im.width, im.height) ||
        !AppendFormatted(&d, " /BitsPerComponent %d /ColorSpace ", im.bits))
        return false;
    if (im.color == VORNEX_COLOR_INDEXED) {
        // The palette is a string: stored as the kind stores strings.
        Bytes lookup;
        if (!kind_->EncodeStream(job.palette, &lookup)) return false;
        if (!AppendFormatted(&d, "[/Indexed /DeviceRGB %zu <", job.palette.size() / 3 - 1)) return false;
        d += EngineHex(lookup.data(), lookup.size()) + ">]";
    } else if (job.profile_number != 0) {
        if (!AppendFormatted(&d, "[/ICCBased %u 0 R]", job.profile_number)) return false;
    } else {
        d += im.color == VORNEX_COLOR_RGB ? "/DeviceRGB" : im.color == VORNEX_COLOR_CMYK ? "/DeviceCMYK" : "/DeviceGray";
    }
    if (!AppendDecode(&d, im) || (job.mask_number != 0 && !AppendFormatted(&d, " /SMask %u 0 R", job.mask_number)) ||
        !AppendFilter(&d, im))
        return false;

    if (job.mask_number != 0) {
        const VornexImageStream& m = job.ready_header.soft_mask;
        std::string& md = job.mask_dictionary;
        if (!engine_objects::ImageEntries(&md, m.width, m.height) ||
            !AppendFormatted(&md, " /BitsPerComponent %d /ColorSpace /DeviceGray", m.bits) ||
            !AppendDecode(&md, m) || !AppendFilter(&md, m))
            return false;
        if (job.ready_header.matte_black == 1) {
            md += " /Matte [";
            for (int i = 0; i < Components(im.color); ++i) md += i ? " 0" : "0";
            md += ']';
        }
    }
    if (job.profile_number != 0) {
        const int n = job.ready_header.profile_components;
        if (!AppendFormatted(&job.profile_dictionary, " /N %d /Alternate %s%s", n,
                             n == 1 ? "/DeviceGray" : n == 4 ? "/DeviceCMYK" : "/DeviceRGB",
                             job.ready_header.profile_deflated == 1 ? " /Filter /FlateDecode" : ""))
            return false;
    }

    const VornexPlacement& p = job.ready_header.placement;
    std::string drawing = "q\n";
    if (!AppendHundredths(&drawing, p.a)) return false;
    drawing += " 0 0 ";
    if (!AppendHundredths(&drawing, p.d)) return false;
    drawing += ' ';
    if (!AppendHundredths(&drawing, p.e)) return false;
    drawing += ' ';
    if (!AppendHundredths(&drawing, p.f)) return false;
    drawing += " cm\n/Im0 Do\nQ\n";
    job.content.assign(drawing.begin(), drawing.end());
    // The soft mask and the profile as the kind stores streams (copied
    // only when that changes them).
    if (!kind_->Encrypts()) return true;
    Bytes stored;
    if (!job.mask.empty()) {
        if (!kind_->EncodeStream(job.mask, &stored)) return false;
        job.mask.swap(stored);
    }
    if (!job.profile.empty()) {
        if (!kind_->EncodeStream(job.profile, &stored)) return false;
        job.profile.swap(stored);
    }
    return true;
}

bool EngineDocument::PreparePage(PageJob& job) const {
    if (job.ready) {
        if (!PrepareReadyImage(job)) return false;
    } else if (job.header.format == VORNEX_FORMAT_JPEG) {
        kind_->RecodeJpeg(&job.image);
    } else {
        // Fax: the same decoding parameters as the library's own documents,
        // so the pages look the same.
        std::string& d = job.image_dictionary;
        if (!AppendFormatted(&d, " /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [0 1] /BlackIs1 true"
                                 " /Filter /CCITTFaxDecode /DecodeParms <<"))
            return false;
        Bytes group4;
        const FaxPage page{static_cast<uint32_t>(job.header.width), job.pixel_height, job.header.not_byte_aligned == 0};
        // A strip that does not recode is kept as it came.
        if (kind_->RecodeFax(job.image, page, &group4)) {
            if (!AppendFormatted(&d, " /K -1 /Columns %d /Rows %u >>", job.header.width, job.pixel_height)) return false;
            job.image.swap(group4);
        } else if (!AppendFormatted(&d, " /K 0 /Columns %d%s >>", job.header.width,
                                    job.header.not_byte_aligned == 0 ? " /EncodedByteAlign true" : "")) {
            return false;
        }
    }

    if (!job.ready) {
        std::string drawing = "q\n";
        if (!AppendPoints(&drawing, job.width_hundredths)) return false;
        drawing += " 0 0 ";
        if (!AppendPoints(&drawing, job.height_hundredths)) return false;
        drawing += " 0 0 cm\n/Im0 Do\nQ\n";
        job.content.assign(drawing.begin(), drawing.end());
    }
    if (!kind_->PackContent(&job.content, &job.content_dictionary) ||
        !kind_->SealPage(&job.image, job.early, job.encrypted, &job.content, job.content_vector))
        return false;
    // The first and last 4 KiB tell pages apart well enough for an
    // identifier, at no cost worth measuring.
    const size_t ends = 4096;
    const size_t size = job.image.size();
    job.checksum = size <= 2 * ends ? Checksum(job.image.data(), size)
                                    : Checksum(job.image.data(), ends) ^ Checksum(job.image.data() + size - ends, ends);
    return true;
}

bool EngineDocument::EmitReadyPage(PageJob& job) {
    if (!out_.WriteStream(job.image_number, job.image_dictionary, job.image)) return false;
    job.image.clear();
    if (spare_.size() < pipeline_->Limit()) spare_.push_back(std::move(job.image));
    if ((job.mask_number != 0 && !out_.WriteStream(job.mask_number, job.mask_dictionary, job.mask)) ||
        (job.profile_number != 0 && !out_.WriteStream(job.profile_number, job.profile_dictionary, job.profile)) ||
        !out_.WriteStream(job.content_number, job.content_dictionary, job.content))
        return false;

    const VornexPlacement& place = job.ready_header.placement;
    std::string width, height, p;
    if (!AppendHundredths(&width, place.media_width) || !AppendHundredths(&height, place.media_height) ||
        !engine_objects::PageDictionary(&p, kPages, width, height, place.rotate, job.image_number,
                                        job.content_number, true) ||
        !out_.PlainObject(job.page_number, p))
        return false;
    page_objects_.push_back(job.page_number);
    page_checksums_.push_back(job.checksum);
    return out_.ok();
}

bool EngineDocument::EmitPage(PageJob& job) {
    if (job.skipped) {
        job.image.clear();
        if (spare_.size() < pipeline_->Limit()) spare_.push_back(std::move(job.image));
        return true;
    }
    if (!job.ok) {
        failed_ = true;
        return false;
    }
    if (job.ready) return EmitReadyPage(job);
    if (!out_.WriteStream(job.image_number, job.image_dictionary, job.image)) return false;
    // Its room serves a later page; no more are kept than can be in flight.
    job.image.clear();
    if (spare_.size() < pipeline_->Limit()) spare_.push_back(std::move(job.image));
    if (!out_.WriteStream(job.content_number, job.content_dictionary, job.content)) return false;

    std::string width, height, p;
    if (!AppendPoints(&width, job.width_hundredths) || !AppendPoints(&height, job.height_hundredths) ||
        !engine_objects::PageDictionary(&p, kPages, width, height, 0, job.image_number, job.content_number, false) ||
        !out_.PlainObject(job.page_number, p))
        return false;
    page_objects_.push_back(job.page_number);
    page_checksums_.push_back(job.checksum);
    return out_.ok();
}

bool EngineDocument::EmitPages(bool wait, size_t limit) {
    while (pipeline_->InFlight() > limit) {
        std::unique_ptr<PipelineJob> next = pipeline_->NextInOrder(wait);
        if (next == nullptr) return true;
        if (!EmitPage(static_cast<PageJob&>(*next))) return false;
    }
    return true;
}

bool EngineDocument::EndImage(StreamWriter* writer, uint32_t pixel_height, uint32_t width_hundredths,
                              uint32_t height_hundredths) {
    if (!SameWriter(writer) || !page_open_) return false;
    page_open_ = false;
    // A page whose job follows its bytes has its job already; one that is
    // not taken is dropped (its job stops and nothing of it is written).
    PageJob* const streamed = arriving_;
    arriving_ = nullptr;
    struct DropUnlessTaken {
        PageJob* job;
        ~DropUnlessTaken() {
            if (job == nullptr) return;
            job->skipped = true;
            job->arriving.Close(false);
        }
    } drop{streamed};
    if (pixel_height == 0 || width_hundredths == 0 || height_hundredths == 0 || image_.size() <= Lead()) return false;

    std::unique_ptr<PageJob> fresh;
    if (streamed == nullptr) {
        fresh = std::make_unique<PageJob>();
        fresh->document = this;
    }
    PageJob* const job = streamed != nullptr ? streamed : fresh.get();
    job->header = header_;
    if (kind_->Encrypts() && !NextVector(job->content_vector)) return false;
    job->pixel_height = pixel_height;
    job->width_hundredths = width_hundredths;
    job->height_hundredths = height_hundredths;
    if (header_.format == VORNEX_FORMAT_PDF_IMAGE) {
        const size_t mask_length = ready_.soft_mask.length;
        if (pixel_height != ready_.image.height || image_.size() - Lead() != ready_.image.length + mask_length)
            return false;
        job->ready = true;
        job->ready_header = ready_;
        job->palette.swap(ready_palette_);
        job->profile.swap(ready_profile_);
        job->mask.assign(image_.end() - static_cast<long>(mask_length), image_.end());
        image_.resize(image_.size() - mask_length);
        job->image_number = out_.NewObject();
        job->content_number = out_.NewObject();
        job->page_number = out_.NewObject();
        if (mask_length > 0) job->mask_number = out_.NewObject();
        if (!job->profile.empty()) job->profile_number = out_.NewObject();
        job->image.swap(image_);
        job->bytes = kind_->WorkBytes(job->image);
        if (!pipeline_->Submit(std::move(fresh))) return false;
        return EmitPages(false, 0) && EmitPages(true, pipeline_->Limit() - 1);
    }
    // What decides whether the page is taken is checked here, so that the
    // page's answer is this call's: only lossless work, which falls back
    // to the bytes as they came, is left to the pool.
    std::string& d = job->image_dictionary;
    if (!engine_objects::ImageEntries(&d, static_cast<uint32_t>(header_.width), pixel_height)) return false;
    if (header_.format == VORNEX_FORMAT_JPEG) {
        // Read as the page arrived (from its plain bytes) or now.
        JpegFacts facts = page_facts_;
        if (!page_facts_known_ && !ScanJpeg(image_.data() + Lead(), image_.size() - Lead(), &facts)) return false;
        if (!kind_->TakesDeviceComponents(facts.components)) return false;
        const char* space = facts.components == 1 ? "/DeviceGray" : facts.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
        if (!AppendFormatted(&d, " /BitsPerComponent 8 /ColorSpace %s%s /Filter /DCTDecode", space,
                             facts.components == 4 && facts.adobe ? " /Decode [1 0 1 0 1 0 1 0]" : ""))
            return false;
    }
    job->image_number = out_.NewObject();
    job->content_number = out_.NewObject();
    job->page_number = out_.NewObject();
    job->early = early_;
    job->encrypted = encrypted_;
    // With the padding an encrypting kind adds, and room for pages a little
    // larger, so that the buffers do not grow by a few KiB again and again.
    if (image_.size() + 32 > size_hint_) size_hint_ = (image_.size() + 32) / 4 * 5;
    job->image.swap(image_);
    // (A page whose job follows its bytes was handed on before its size
    // was known: it is woken for at once.)
    if (streamed == nullptr) job->bytes = kind_->WorkBytes(job->image);
    if (streamed != nullptr) {
        drop.job = nullptr;
        streamed->arriving.Close(true);
    } else if (!pipeline_->Submit(std::move(fresh))) {
        return false;
    }
    // Whatever is finished goes out now; and no more than the pipeline's
    // limit stays in memory.
    return EmitPages(false, 0) && EmitPages(true, pipeline_->Limit() - 1);
}

bool EngineDocument::End(StreamWriter* writer) {
    if (!SameWriter(writer) || ended_ || page_open_) return false;
    ended_ = true;
    if (!EmitPages(true, 0) || page_objects_.empty()) return false;
    // The workers leave while the rest is written.
    pipeline_->Retire();

    std::string pages;
    if (!engine_objects::PagesDictionary(&pages, page_objects_) || !out_.PlainObject(kPages, pages)) return false;

    // Only a date the set-up gave is written: one from the clock would
    // make the same pages give a different file at every run.
    const std::string producer = kind_->TextString(facts_.producer);
    if (producer.empty()) return false;
    std::string date;
    if (facts_.has_date) {
        date = kind_->TextString(PdfDate(facts_.date));
        if (date.empty()) return false;
    }
    std::string info;
    if (!engine_objects::InfoDictionary(&info, producer, date) || !out_.PlainObject(kInfo, info)) return false;

    engine_objects::CatalogFacts c;
    c.pages = kPages;
    kind_->CatalogEntries(&c);
    std::string catalog;
    if (!engine_objects::CatalogDictionary(&catalog, c) || !out_.PlainObject(kCatalog, catalog) ||
        !kind_->WriteTrailingObjects(out_))
        return false;
    const ObjectWriter::Identify identify = [this](const ObjectWriter& out) {
        return id_.empty() ? ContentIdentifier(out) : id_;
    };
    return kind_->End(out_, identify) && out_.Flush();
}

std::string EngineDocument::ContentIdentifier(const ObjectWriter& out) const {
    // Like the plain documents' identifier: a digest of the document's
    // texts and layout (every object's place and every page's checksum),
    // not of its clock.
    std::string input = facts_.producer;
    if (facts_.has_date) input += PdfDate(facts_.date);
    for (uint32_t offset : out.offsets()) AppendFormatted(&input, "%010u\n", offset);
    for (uint32_t checksum : page_checksums_) AppendFormatted(&input, "%08x\n", checksum);
    for (const auto& [number, body] : out.packed()) {
        AppendFormatted(&input, "%u\n", number);
        input += body;
    }
    const Bytes digest = Sha256(Bytes(input.begin(), input.end()));
    return digest.size() < 16 ? std::string() : EngineHex(digest.data(), 16);
}

}  // namespace vornex
