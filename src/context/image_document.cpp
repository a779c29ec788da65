// SPDX-License-Identifier: Apache-2.0
#include "context/image_document.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "context/document_context.h"
#include "context/document_date.h"
#include "context/error_message.h"
#include "platform/pending_file.h"
#include "context/native_document.h"
#include "engine/engine_image_page.h"
#include "image/exif_orientation.h"
#include "image/file_byte_source.h"
#include "image/image_file.h"
#include "platform/owned_file.h"
#include "writer/document_info.h"
#include "writer/file_header.h"
#include "writer/image_objects.h"
#include "writer/object_numbers.h"
#include "writer/pdf_output.h"

namespace pellucid {
namespace {

constexpr int32_t kMaxPageSide = 1440000;  // hundredths of a point: 200 inches
// The limit counts bytes, not letters: a title of 4096 bytes is taken and one of 4097 is refused,
// so a text in two-byte letters may hold 2048 of them.
constexpr size_t kMaxInfoText = 4096;

// Copies as much of text as fits in out together with its closing NUL; a longer text is cut
// without notice. The capacity must be at least 1, because capacity - 1 is unsigned and would wrap
// round at 0.
void CopyText(const std::string& text, char* out, size_t capacity) {
    // With a capacity of 4 and the four bytes of "abé", n starts at 3; byte 3 is the second half
    // of the é, so n steps back to 2 and out receives "ab". A text that fits whole skips the loop.
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // Never cut a UTF-8 sequence in two.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

int32_t FileKindCode(ImageFileKind k) {
    switch (k) {
        case ImageFileKind::kJpeg: return PELLUCID_FILE_JPEG;
        case ImageFileKind::kTiff: return PELLUCID_FILE_TIFF;
        case ImageFileKind::kPng: return PELLUCID_FILE_PNG;
        case ImageFileKind::kPnm: return PELLUCID_FILE_PNM;
        default: return PELLUCID_FILE_UNKNOWN;
    }
}

// Turns dots per inch into hundredths, so 203.2 becomes 20320. Zero, negative, NaN and huge values
// all give 0, and the bound of 1e7 keeps the product below 1e9, which an int32_t can hold.
int32_t Centi(double dpi) { return dpi > 0 && dpi < 1e7 ? static_cast<int32_t>(std::lround(dpi * 100)) : 0; }

// An image file open for reading, with its size.
class OpenImage {
public:
    // The open tells the size; a small file is read whole at the first
    // read (one read for all of libtiff's).
    explicit OpenImage(const char* path)
        : file_(platform::OpenForReadWithFacts(path, &facts_, &error_)),
          size_(facts_.size <= UINT32_MAX ? static_cast<uint32_t>(facts_.size) : 0),
          bytes_(file_.get(), size_) {
        // The file is closed here while error_ stays kNone. That pair, not open and yet no open
        // error, is how why() knows that the size was the reason.
        if (facts_.size > UINT32_MAX) file_.Reset();
        bytes_.ReadWholeWhenSmall();
    }
    bool ok() const { return file_.IsOpen(); }
    // Why it is not open: the open's reason, or a size of 4 GiB or more.
    const char* why() const { return error_ == platform::OpenError::kNone ? "it is 4 GiB or larger" : WhyNotOpened(error_); }
    // The result reads through bytes_, so it must not be used after this object is gone.
    SizedSource source() { return SizedSource{bytes_, size_}; }
    ByteSource& bytes() { return bytes_; }

private:
    // The order of these members matters: facts_ and error_ must be initialised before file_,
    // whose open fills them. Were error_ declared after file_, its own initialiser would wipe out
    // the reason the open had stored.
    platform::FileFacts facts_;
    platform::OpenError error_ = platform::OpenError::kNone;
    platform::OwnedFile file_;
    uint32_t size_ = 0;
    FileByteSource bytes_;
};

// Each refusal notes the option and its value.
bool CheckOptions(const PellucidPageOptions& o) {
    // A range test suffices because the fit codes are consecutive numbers; Fit relies on it and
    // maps the codes without refusing one.
    if (o.fit < PELLUCID_FIT_INTO || o.fit > PELLUCID_FIT_ENLARGE) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "fit %d is not one of 0 to 4", o.fit);
        return false;
    }
    if (o.border < 0 || o.border > kMaxPageSide) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "the border %d is not one of 0 to %d hundredths of a point", o.border,
                  kMaxPageSide);
        return false;
    }
    // Negative and large turns pass as long as they are quarter turns: -90 and 450 are taken, 45
    // is not. PrepareImagePage takes off the full turns later.
    if (o.rotate % 90 != 0) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "a rotation of %d degrees is not a multiple of 90", o.rotate);
        return false;
    }
    // The first comparison catches a size with one side missing, such as 59500 x 0. A size of 0 x
    // 0 passes every test here and goes on to the layout as it is.
    if ((o.page_width == 0) != (o.page_height == 0) || o.page_width < 0 || o.page_height < 0 ||
        o.page_width > kMaxPageSide || o.page_height > kMaxPageSide) {
        NoteCause(PELLUCID_E_BAD_OPTIONS,
                  "a page size of %d x %d hundredths of a point is refused (both 0, or both 1 to %d)", o.page_width,
                  o.page_height, kMaxPageSide);
        return false;
    }
    // Zero is allowed and means that no resolution was given; PrepareImagePage then falls back to
    // 72.
    if (o.resolution_centi < 0) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "the resolution %d (hundredths of a pixel per inch) is negative",
                  o.resolution_centi);
        return false;
    }
    return true;
}

FitMode Fit(int32_t fit) {
    switch (fit) {
        case PELLUCID_FIT_FILL: return FitMode::kFill;
        case PELLUCID_FIT_EXACT: return FitMode::kExact;
        case PELLUCID_FIT_SHRINK: return FitMode::kShrink;
        case PELLUCID_FIT_ENLARGE: return FitMode::kEnlarge;
        // PELLUCID_FIT_INTO comes here as well. Codes out of range do not, since PrepareImagePage
        // runs CheckOptions first.
        default: return FitMode::kInto;
    }
}

// A null object fills a number of an auxiliary slot that nothing uses.
bool WriteNullObject(PdfOutput& out, uint32_t number, uint32_t* offset) {
    // The offset is taken before the object is written, because the cross-reference table needs
    // the place where the object starts. If the offset cannot be had, nothing is written.
    return OutputSize(out, offset) && WriteFormatted(out, "%u 0 obj\r\nnull\r\nendobj\r\n", number);
}

}  // namespace

// A null argument or a negative page returns before facts is touched. After that facts is cleared,
// so a file that cannot be opened leaves zeros, while a refused image still reports what the
// reader found, with writable 0 and the refusal in action.
int32_t ProbeImagePath(const char* path, int32_t page, PellucidImageFacts* facts) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (facts == nullptr) return PELLUCID_E_NULL_OUT;
    // This must come before the cast to uint32_t below, which would turn -1 into page 4294967295.
    if (page < 0) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "%s: page %d: pages are counted from 0", path, page);
        return PELLUCID_E_BAD_OPTIONS;
    }
    std::memset(facts, 0, sizeof *facts);
    OpenImage image(path);
    if (!image.ok()) {
        NoteCause(PELLUCID_E_OPEN_FILE, "%s: the image file cannot be opened: %s", path, image.why());
        return PELLUCID_E_OPEN_FILE;
    }
    SizedSource source = image.source();
    ImageFacts f;
    // The result is held back until the facts are copied, so that the caller of a refused file
    // also learns its kind, size and page count.
    const bool writable = ProbeImageFile(source, static_cast<uint32_t>(page), &f);
    facts->kind = FileKindCode(f.kind);
    facts->page_count = static_cast<int32_t>(f.pages);
    facts->width = static_cast<int32_t>(f.width);
    facts->height = static_cast<int32_t>(f.height);
    facts->x_resolution_centi = Centi(f.x_dpi);
    facts->y_resolution_centi = Centi(f.y_dpi);
    facts->orientation = f.orientation;
    facts->writable = writable ? 1 : 0;
    CopyText(f.description, facts->description, sizeof facts->description);
    // The action field has two meanings, told apart by writable: what writing the page would do,
    // or why it is refused.
    CopyText(writable ? f.action : f.refusal, facts->action, sizeof facts->action);
    if (!writable) NoteCause(PELLUCID_E_IMAGE_REFUSED, "%s (page %d): %s", path, page, f.refusal.c_str());
    return writable ? PELLUCID_OK : PELLUCID_E_IMAGE_REFUSED;
}

// Only the plain mode uses info; the other modes go to SetupDocument, which is not handed it. In
// the plain mode every check runs before the first byte is written, and a failure after that
// closes the document.
int32_t SetupImageDocument(DocumentContext& doc, int32_t type, const char* password, const DocumentDate* date,
                           const PellucidDocumentInfo* info) {
    // Whatever lies outside modes 1 to 4 counts as plain, so -1 and 7 give the same kind of
    // document as 0.
    const bool plain = type < PELLUCID_MODE_ENCRYPTED || type > PELLUCID_MODE_PDFA;
    if (!plain) return SetupDocument(doc, type, password, date, PELLUCID_CREATOR_DEFAULT);
    // SetupDocument makes this check itself; the plain path does not pass through it and has to
    // ask here.
    if (!ReadyForSetup(doc)) return PELLUCID_FAILED;
    // A date no PDF date can say, and texts that are not UTF-8, are refused
    // before anything is written.
    if (date != nullptr && !CheckDocumentDate(*date)) return PELLUCID_FAILED;
    DocumentTexts texts;
    if (info != nullptr) {
        struct Field {
            const char* text;
            std::string* into;
            const char* name;
        };
        const Field fields[] = {{info->title, &texts.title, "title"},
                                {info->author, &texts.author, "author"},
                                {info->subject, &texts.subject, "subject"},
                                {info->keywords, &texts.keywords, "keywords"}};
        // The texts are checked in this order and the first bad one ends the call. A null field is
        // skipped and keeps the value that DocumentTexts starts with.
        for (const Field& f : fields) {
            if (f.text == nullptr) continue;
            if (std::strlen(f.text) > kMaxInfoText) {
                NoteFailure("the %s text is longer than %zu bytes", f.name, kMaxInfoText);
                return PELLUCID_E_BAD_TEXT;
            }
            *f.into = f.text;
            // An index equal to the size means that the whole text is well formed. The message
            // counts bytes from 1, so a bad first byte is byte 1, and the cast to unsigned char
            // makes it print as 0xE9 and not as a sign-extended 0xFFFFFFE9.
            if (const size_t at = FirstIllFormedByte(*f.into); at < f.into->size()) {
                NoteFailure("the %s text is not UTF-8 (byte %zu is 0x%02X)", f.name, at + 1,
                            static_cast<unsigned>(static_cast<unsigned char>((*f.into)[at])));
                return PELLUCID_E_BAD_TEXT;
            }
        }
    }
    InfoDate when;
    if (date != nullptr) {
        // The caller's offset is in seconds and InfoDate takes minutes: 19800 seconds become 330,
        // which is five and a half hours.
        when = {date->year, date->month, date->day, date->hour, date->minute, date->second,
                date->utc_offset_seconds / 60};
    } else {
        const platform::LocalTime now = platform::LocalTimeNow();
        when = {now.year, now.month, now.day, now.hour, now.minute, now.second, now.utc_offset_minutes};
    }
    // The refusals above leave the document as it was. From here on it is being changed, and it
    // takes no page until set_up is true again.
    doc.set_up = false;
    // A set-up that fails part-way ends the document.
    IdleOnExit idle(doc);
    // A set-up may be repeated while no page is recorded and no engine runs, so the mode and the
    // digest bytes of an earlier one are replaced. The close builds its digest from digest_input.
    doc.mode = PELLUCID_MODE_PLAIN;
    doc.digest_input.clear();
    const bool written = WriteFileHeader(doc.out) &&
                         WriteImageDocumentInfo(doc.out, texts, when, &doc.info_offset, &doc.digest_input);
    if (!Flushed(doc.out, written)) {
        NoteWriteCause(PELLUCID_E_WRITE_INFO, "the document information; the document is closed");
        return PELLUCID_FAILED;
    }
    // This may come only once the output has been flushed; any return before it lets idle end the
    // document.
    idle.Dismiss();
    doc.set_up = true;
    return PELLUCID_OK;
}

namespace {

// A refused page: why, in the reader's words.
int32_t Refused(uint32_t page, const std::string& refusal) {
    // An empty refusal means that the reader gave no reason of its own.
    const char* why = refusal.empty() ? "the file is of no kind this library writes" : refusal.c_str();
    if (page == 0)
        NoteCause(PELLUCID_E_IMAGE_REFUSED, "%s", why);
    else
        NoteCause(PELLUCID_E_IMAGE_REFUSED, "its page %u (from 0): %s", page, why);
    return PELLUCID_E_IMAGE_REFUSED;
}

// The page read through the kept file when it holds path unchanged, or
// from path opened afresh (kept, when it is a TIFF file and keep is given).
int32_t ReadPage(const char* path, uint32_t page, PreparedImagePage* out, KeptImageFile* keep) {
    std::string refusal;
    // Holds compares nothing but the path, and another file may have taken that name since. The
    // facts are therefore asked for again, and a file that differs is opened afresh below.
    if (keep != nullptr && keep->Holds(path)) {
        platform::FileFacts now;
        if (platform::PathFacts(path, &now) && platform::SameFile(now, keep->facts)) {
            // The page now reads through the kept file, so keep must not be released until
            // WritePreparedPage has copied the data.
            out->read_from = keep->bytes.get();
            if (ReadTiffPage(*keep->tiff, page, &out->ready, &refusal)) return PELLUCID_OK;
            keep->Release();
            return Refused(page, refusal);
        }
    }
    // The kept file is of no use for this page, whatever its kind, and is closed before another is
    // opened.
    if (keep != nullptr) keep->Release();
    platform::FileFacts facts;
    platform::OpenError error = platform::OpenError::kNone;
    // The handle goes into out and not into a local, since the coded data is copied from it after
    // this function has returned.
    out->file = platform::OwnedFile(platform::OpenForReadWithFacts(path, &facts, &error));
    if (!out->file.IsOpen() || facts.size > UINT32_MAX) {
        NoteCause(PELLUCID_E_OPEN_FILE, "the image file cannot be opened: %s",
                  out->file.IsOpen() ? "it is 4 GiB or larger" : WhyNotOpened(error));
        return PELLUCID_E_OPEN_FILE;
    }
    const auto size = static_cast<uint32_t>(facts.size);
    out->bytes = std::make_unique<FileByteSource>(out->file.get(), size);
    out->bytes->ReadWholeWhenSmall();
    out->read_from = out->bytes.get();
    SizedSource source{*out->bytes, size};
    // Only a file whose facts are identified is kept, because the next page's comparison rests on
    // them.
    if (keep != nullptr && facts.identified && SniffImageKind(source) == ImageFileKind::kTiff) {
        // The TIFF reader goes on reading through this source for as long as the file is kept, so
        // it lives on the heap; the local source ends with this call.
        auto held = std::make_unique<SizedSource>(SizedSource{*out->bytes, size});
        if (auto tiff = OpenTiffPages(*held)) {
            keep->path = path;
            keep->facts = facts;
            keep->file = std::move(out->file);
            // Moving the unique_ptr hands over ownership but leaves the FileByteSource at its
            // address, so out->read_from and the held source still point to it.
            keep->bytes = std::move(out->bytes);
            keep->source = std::move(held);
            keep->tiff = std::move(tiff);
            if (ReadTiffPage(*keep->tiff, page, &out->ready, &refusal)) return PELLUCID_OK;
            keep->Release();
            return Refused(page, refusal);
        }
    }
    // Files of other kinds come here, and so does a TIFF that is not kept or that OpenTiffPages
    // could not open. Nothing was moved out of out on these ways, so source is still good.
    return ReadImagePage(source, page, &out->ready, &refusal) ? PELLUCID_OK : Refused(page, refusal);
}

}  // namespace

// Works in three steps: the options are checked, the page is read through the kept or a new file,
// and the layout is computed from the image's size, resolution and orientation. The output
// document is not touched.
int32_t PrepareImagePage(const char* path, int32_t page, const PellucidPageOptions* given, PreparedImagePage* out,
                         KeptImageFile* keep) {
    const PellucidPageOptions options = given != nullptr ? *given : PellucidPageOptions{};
    if (page < 0) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "its page %d: pages are counted from 0", page);
        return PELLUCID_E_BAD_OPTIONS;
    }
    if (!CheckOptions(options)) return PELLUCID_E_BAD_OPTIONS;
    if (const int32_t r = ReadPage(path, static_cast<uint32_t>(page), out, keep); r != PELLUCID_OK) {
        // What the failed page read through is not kept.
        if (keep != nullptr) keep->Release();
        return r;
    }
    const ImagePage& ready = out->ready;

    // At 72 pixels per inch one pixel is one point, so an image 595 pixels wide comes out 595
    // points wide. A resolution_centi of 20400 gives 204.
    const double fallback = options.resolution_centi > 0 ? options.resolution_centi / 100.0 : 72.0;
    // Forcing without a resolution has no effect.
    const bool force = options.force_resolution == 1 && options.resolution_centi > 0;
    PageRequest request;
    request.width_px = ready.image.width;
    request.height_px = ready.image.height;
    // Written as !(x > 0) so that a NaN also takes the fallback, which x <= 0 would let through.
    request.x_dpi = force || !(ready.x_dpi > 0) ? fallback : ready.x_dpi;
    // A missing vertical resolution follows the horizontal one: 300 and 0 become 300 x 300, not
    // 300 x 72. The reverse does not hold, as 0 and 200 become 72 x 200 with the default fallback.
    request.y_dpi = force || !(ready.y_dpi > 0) ? (ready.x_dpi > 0 && !force ? ready.x_dpi : fallback) : ready.y_dpi;
    request.page_width = options.page_width / 100.0;
    request.page_height = options.page_height / 100.0;
    request.fit = Fit(options.fit);
    request.border = options.border / 100.0;
    const OrientationTransform turn = TransformFor(ready.orientation);
    // The remainder is taken of the option alone: an orientation turn of 90 with an option of 450
    // gives 90 + 90 = 180. The sum itself is not reduced and may be negative or 360 and more.
    request.rotate = turn.rotate + options.rotate % 360;
    request.mirror = turn.mirror;
    out->x_dpi = request.x_dpi;
    out->y_dpi = request.y_dpi;
    if (ComputePageLayout(request, &out->layout)) return PELLUCID_OK;
    NoteCause(PELLUCID_E_BAD_OPTIONS,
              "%u x %u pixels at %.2f x %.2f pixels per inch, on a page of %d x %d hundredths of a point with a border "
              "of %d, leave no page this library can write",
              ready.image.width, ready.image.height, request.x_dpi, request.y_dpi, options.page_width,
              options.page_height, options.border);
    return PELLUCID_E_BAD_OPTIONS;
}

void NoteImageDataFailure() {
    // A system error noted during the call is the more exact reason, so it is preferred to the
    // general message.
    const std::string system = platform::NotedSystemError();
    if (!system.empty())
        NoteCause(PELLUCID_E_WRITE_IMAGE, "%s: %s", CallSubject(), system.c_str());
    else
        NoteCause(PELLUCID_E_WRITE_IMAGE,
                  "its image data could not be read or decoded (the file may be damaged or cut short), or the "
                  "document could not be written");
}

// A slot is three consecutive object numbers, so a page with one extra object still takes six. The
// answer must agree with the records that WritePreparedPage adds.
uint32_t SlotsFor(const PreparedImagePage& prepared) { return ExtraObjectCount(prepared.ready) > 0 ? 2 : 1; }

bool WritePreparedPage(PdfOutput& out, PreparedImagePage& prepared, PageList& pages, uint32_t first_object,
                       uint32_t image_name, uint32_t parent, const ObjectKey* key) {
    const ImagePage& ready = prepared.ready;
    // The page's three objects, and one more slot when it needs more.
    const ImageInfo info{0, static_cast<int32_t>(ready.image.width), static_cast<int32_t>(ready.image.height), 0, 0};
    uint32_t position = 0;
    PageRecord* record = pages.Add(info, &position);
    PageRecord* extra = nullptr;
    if (SlotsFor(prepared) == 2) {
        // record is used again after this second Add, so adding must leave earlier records where
        // they are.
        extra = pages.Add(info, &position);
        // The close skips auxiliary records when it lists the pages but still counts them, which
        // keeps the numbers of later pages right.
        extra->auxiliary = true;
    }
    ImageObjectNumbers numbers;
    numbers.image = first_object;
    numbers.content = first_object + 1;
    numbers.page = first_object + 2;
    numbers.image_name = image_name;
    numbers.parent = parent;
    uint32_t next = first_object + kObjectsPerPage;
    // With first_object 10 the image, content and page are 10, 11 and 12, a soft mask is 13 and a
    // profile 14. Without a mask the profile moves up to 13.
    if (ready.has_soft_mask) numbers.soft_mask = next++;
    if (!ready.icc_flate.empty()) numbers.profile = next++;
    ImageObjectOffsets offsets;
    bool ok = WriteImagePageObjects(out, *prepared.read_from, ready, prepared.layout, numbers, key, &offsets);
    record->image_offset = offsets.image;
    record->content_offset = offsets.content;
    record->page_offset = offsets.page;
    if (ok && extra != nullptr) {
        // The extra record's three offsets are filled in the order the numbers were given out,
        // soft mask before profile. With a profile alone at 13, the loop writes null objects 14
        // and 15.
        uint32_t* slot[3] = {&extra->image_offset, &extra->content_offset, &extra->page_offset};
        uint32_t used = 0;
        if (numbers.soft_mask != 0) *slot[used++] = offsets.soft_mask;
        if (numbers.profile != 0) *slot[used++] = offsets.profile;
        for (; ok && used < kObjectsPerPage; ++used)
            ok = WriteNullObject(out, first_object + kObjectsPerPage + used, slot[used]);
    }
    // The page goes to the file in one write (more for a large image). A
    // page that failed, to the last of its bytes reaching the file, keeps
    // its numbers but is left out of the document.
    ok = Flushed(out, ok);
    record->written = ok;
    if (extra != nullptr) extra->written = ok;
    return ok;
}

int32_t WriteImageFilePage(DocumentContext& doc, const char* path, int32_t page, const PellucidPageOptions* given) {
    // Counted before any check, so that messages number refused pages too and the close can tell
    // no page given from none written.
    ++doc.pages_given;
    if (doc.IsIdle() || doc.opened_for != OpenedFor::kNative || !doc.set_up) {
        if (doc.IsIdle())
            NoteCause(PELLUCID_E_MODE, "no document is open for a page");
        else
            NoteCause(PELLUCID_E_MODE,
                      doc.opened_for != OpenedFor::kNative
                          ? "page %u: the open document is an append's, not a new one (PellucidImageFileAppendWrite "
                            "serves it)"
                          : "page %u: the document is not set up: a page comes after its set-up",
                      doc.pages_given);
        return PELLUCID_E_MODE;
    }
    const bool engine_mode = doc.mode >= PELLUCID_MODE_HIGH_COMPRESSION && doc.mode <= PELLUCID_MODE_PDFA;
    if (!engine_mode && doc.mode != PELLUCID_MODE_PLAIN && doc.mode != PELLUCID_MODE_ENCRYPTED) {
        NoteCause(PELLUCID_E_MODE, "page %u: the document's mode %d takes no page", doc.pages_given, doc.mode);
        return PELLUCID_E_MODE;
    }
    if (path == nullptr) {
        NoteCause(PELLUCID_E_NULL_PATH, "page %u: no image file was named (the path is null)", doc.pages_given);
        return PELLUCID_E_NULL_PATH;
    }
    // Every note below is about this page of this file.
    const NoteScope about("page %u (%s)", doc.pages_given, path);
    PreparedImagePage prepared;
    // The engine reads the page's file itself: only native pages keep it.
    if (const int32_t r = PrepareImagePage(path, page, given, &prepared, engine_mode ? nullptr : &doc.kept_image);
        r != PELLUCID_OK)
        return r;
    if (engine_mode) {
        // Modes 2 to 4: the engine writes the page, or refuses it.
        uint32_t size = 0;
        // In these modes no kept file was passed, so the file and its bytes are still in prepared.
        if (!platform::FileSize(prepared.file.get(), &size)) {
            NoteCause(PELLUCID_E_OPEN_FILE, "the image file's size cannot be had");
            return PELLUCID_E_OPEN_FILE;
        }
        // This holds pointers into prepared, which has to live until the engine call returns.
        EngineImagePage engine_page;
        engine_page.page = &prepared.ready;
        engine_page.file = prepared.bytes.get();
        engine_page.file_size = size;
        engine_page.layout = &prepared.layout;
        engine_page.x_dpi = prepared.x_dpi;
        engine_page.y_dpi = prepared.y_dpi;
        try {
            const int32_t written = EngineWriteImagePage(doc.engine, engine_page);
            if (written != PELLUCID_OK) {
                const std::string system = platform::NotedSystemError();
                if (!system.empty())
                    NoteCause(PELLUCID_E_WRITE_IMAGE, "%s: %s", CallSubject(), system.c_str());
                else
                    NoteCause(PELLUCID_E_ENGINE, doc.engine.handle != 0
                                                     ? "the conversion engine refused it; the document goes on without it"
                                                     : "the conversion engine failed; the document has ended");
            }
            return written;
        } catch (const std::bad_alloc&) {
            NoteCause(PELLUCID_E_BAD_PAGE, "memory ran out");
            return PELLUCID_E_BAD_PAGE;
        }
    }
    // The next record's position, counted from 1. The object numbers are worked out from it before
    // WritePreparedPage adds the record, so no record may be added in between.
    const uint32_t k = doc.pages.Count() + 1;
    const ObjectKey* key = doc.mode == PELLUCID_MODE_ENCRYPTED ? &doc.object_key : nullptr;
    // This value stays if memory runs out, and keeps that case apart from a failed write below.
    int32_t result = PELLUCID_E_BAD_PAGE;
    try {
        result = WritePreparedPage(doc.out, prepared, doc.pages, ImageObject(k), k, kPagesObject, key)
                     ? PELLUCID_OK
                     : PELLUCID_E_WRITE_IMAGE;
    } catch (const std::bad_alloc&) {
        NoteCause(PELLUCID_E_BAD_PAGE, "memory ran out");
    }
    if (result == PELLUCID_E_WRITE_IMAGE) NoteImageDataFailure();
    // A file whose page failed is not kept for the next one.
    if (result != PELLUCID_OK) doc.kept_image.Release();
    return result;
}

}  // namespace pellucid
