// SPDX-License-Identifier: Apache-2.0
#include "append/structure_view.h"

#include <new>
#include <string>

#include "append/file_password.h"
#include "context/error_message.h"
#include "pdfread/read_detail.h"
#include "pdfread/read_error.h"

namespace pellucid {
namespace {

using pdfread::ObjectRef;
using pdfread::PdfObject;

// Reads a file's structure with the PDF reader and judges by it what the token scans found in the
// same file. ReadStructure comes first and returns a StructureView holding the source, the
// document, the page tree and the error. The layout checks say whether the scanned numbers, kids
// and texts agree with that view, and ReadEncryptedTree finishes the view of an encrypted file
// with its password. The remaining functions choose between the scan's refusal and the reader's,
// and note the cause along with the code.
bool IsRef(const PdfObject* o, ObjectRef r) {
    return o != nullptr && o->kind == PdfObject::Kind::kReference && o->ref == r;
}

// The scan's texts are the bytes up to the first ")": they are the whole
// value only when the value is a plain literal string.
bool PlainText(const PdfObject* o, const std::string& scanned) {
    // For the value (a(b)c) the scan stops at the first ")" and yields a(b, which rebuilt as (a(b)
    // differs from the raw text, so the value is refused. A missing key arrives as null and is
    // refused too.
    return o != nullptr && o->kind == PdfObject::Kind::kString && !o->hex && o->raw == "(" + scanned + ")";
}

// True only if the reader saw the same catalog, one flat Pages node and the same pages in the same
// order as the scan. Any doubt gives false. with_info adds the Info dictionary, which a caller
// that wants the pages alone can leave out.
bool SameLayout(StructureView& view, const AppendPlan& scanned, ObjectRef root, ObjectRef info, ObjectRef pages,
                bool with_info) {
    if (view.error != pdfread::ReadError::kNone) return false;
    const PdfObject& trailer = view.document.Trailer();
    if (!IsRef(trailer.Get("Root"), root)) return false;
    const pdfread::PageTree& tree = view.tree;
    if (tree.nodes.size() != 1 || !(tree.nodes[0].ref == pages)) return false;
    const PdfObject& node = tree.nodes[0].dictionary;
    // These are the attributes that pages inherit from their parent node, so a page added under a
    // node that carries one would take it over unasked.
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"})
        if (node.Get(key) != nullptr) return false;
    const PdfObject* kids = node.Get("Kids");
    if (kids == nullptr || kids->kind != PdfObject::Kind::kArray) return false;
    // The counts must agree before the loop, which indexes both lists with the same i.
    if (tree.pages.size() != scanned.kids.size()) return false;
    for (size_t i = 0; i < tree.pages.size(); ++i)
        if (!(tree.pages[i].ref == ObjectRef{scanned.kids[i], 0})) return false;
    if (!with_info) return true;
    if (!IsRef(trailer.Get("Info"), info)) return false;
    PdfObject dict;
    if (view.document.Resolve(info, &dict) != pdfread::ReadError::kNone || dict.kind != PdfObject::Kind::kDictionary)
        return false;
    // Another key, such as Title, makes the layout differ, because the scan reads only three texts
    // and would know nothing of it. ModDate may be present but is not compared.
    for (const pdfread::DictEntry& e : dict.entries)
        if (e.first != "CreationDate" && e.first != "Creator" && e.first != "Producer" && e.first != "ModDate")
            return false;
    return PlainText(dict.Get("CreationDate"), scanned.creation_date) && PlainText(dict.Get("Creator"), scanned.creator) &&
           PlainText(dict.Get("Producer"), scanned.producer);
}

// What completes the end of a file whose last revision lacks all or part
// of its "%%EOF": the rest of it, and a line end like the one after its
// startxref keyword, so the revision's bytes are what its writer wrote
// (a signature over them verifies again).
std::string EndCompletion(pdfread::FileSource& source, const pdfread::CrossReference& x) {
    // "startxref" has 9 letters, so these are the two bytes right after the keyword. They settle
    // the line end: CR LF, a lone CR or a lone LF is repeated, and anything else gives CR LF.
    const int first = source.At(x.startxref_at + 9), second = source.At(x.startxref_at + 10);
    const std::string eol = first == '\r' ? (second == '\n' ? "\r\n" : "\r") : first == '\n' ? "\n" : "\r\n";
    std::string completion;
    // A CR LF file cut between the CR and the LF of the offset's line.
    if (x.eof_kept == 0 && eol == "\r\n" && source.At(source.Size() - 1) == '\r') completion = "\n";
    // eof_kept is how much of the marker the file already has: with "%%E" kept, 3, only "OF" and
    // the line end are added. The caller comes here only below 5, which keeps substr in range.
    return completion + std::string("%%EOF").substr(x.eof_kept) + eol;
}

}  // namespace

// Reports failures in the view's error, so the result is never null. Only the allocation of the
// view itself stands outside the try and can throw std::bad_alloc to the caller.
std::unique_ptr<StructureView> ReadStructure(platform::FileHandle file, bool read_encrypted) {
    auto view = std::make_unique<StructureView>();
    pdfread::ClearReadDetail();
    try {
        pdfread::FileSource& source = view->source;
        if (!source.Attach(file)) {
            view->error = pdfread::ReadError::kRead;
            return view;
        }
        view->file_size = source.Size();
        // An empty file has no last byte; -1 then counts as no line end.
        const int last = view->file_size > 0 ? source.At(view->file_size - 1) : -1;
        view->ends_with_line_end = last == '\n' || last == '\r';
        view->error = view->document.Open(source);
        // With read_encrypted, encryption stops being an error and the tree is tried without a
        // key, provided the trailer has a Root reference. Without it kEncrypted stays, and both
        // the end checks and the tree are skipped.
        if (view->error == pdfread::ReadError::kEncrypted && read_encrypted) {
            view->encrypted = true;
            const PdfObject* root = view->document.Trailer().Get("Root");
            view->error = root != nullptr && root->kind == PdfObject::Kind::kReference
                              ? pdfread::ReadError::kNone
                              : pdfread::ReadError::kBadTrailer;
            // Objects in object streams are encrypted with their stream.
            StructureView* v = view.get();
            // Refusing here makes reads from object streams fail, and key_needed tells
            // ReadEncryptedTree that the missing key was the reason. The raw pointer stays good
            // when the unique_ptr is moved, since the view itself does not move, and the callback
            // is held by the view's own document.
            view->document.SetObjectStreamDecryption([v](pdfread::ObjectRef, std::string*) {
                v->key_needed = true;
                return false;
            });
        }
        if (view->error == pdfread::ReadError::kNone) {
            const pdfread::CrossReference& x = view->document.Xref();
            if (x.eof_kept < 5) view->end_completion = EndCompletion(source, x);
            // The old walks look for the marker: a file without it is not
            // theirs.
            view->walkable = x.eof_kept == 5 && !x.stream_form &&
                             source.At(x.startxref_at + 9) == '\r' && source.At(x.startxref_at + 10) == '\n';
        }
        // Comes after the callback is set, because the tree may lie in object streams. A failure
        // here leaves end_completion and walkable as already worked out.
        if (view->error == pdfread::ReadError::kNone) view->error = pdfread::ReadPageTree(view->document, &view->tree);
    } catch (const std::bad_alloc&) {
        view->error = pdfread::ReadError::kNoMemory;
    }
    return view;
}

bool IsLibraryLayout(StructureView& view, const AppendPlan& scanned, bool with_info) {
    // The order is root, info, pages: Catalog 1, Info 3, Pages 2, the numbers the fast route
    // relies on.
    return SameLayout(view, scanned, {1, 0}, {3, 0}, {2, 0}, with_info);
}

// A trailer with XRefStm has part of its entries in a cross-reference stream, which the scans of
// classic sections do not read, so such a file is not plain.
bool IsPlainFirmwareLayout(StructureView& view, const AppendPlan& scanned) {
    if (view.error != pdfread::ReadError::kNone || view.document.Xref().stream_form ||
        view.document.Trailer().Get("XRefStm") != nullptr)
        return false;
    // The sign is tested before the cast: -1 would become a huge unsigned number and pass the
    // comparison.
    if (scanned.size < 0 || static_cast<uint64_t>(scanned.size) < view.document.Xref().highest_object) return false;
    const auto n = [](int32_t v) { return static_cast<uint32_t>(v); };
    return SameLayout(view, scanned, {n(scanned.root_number), 0}, {n(scanned.info_number), 0},
                      {n(scanned.pages_number), 0}, true);
}

namespace {

int32_t CodeOf(pdfread::ReadError error) {
    using pdfread::ReadError;
    // Reader errors share the scans' codes where the cause is alike, so kBadTrailer answers as a
    // missing Root. There is no default, which lets a compiler that checks enum switches point out
    // an unhandled value; the return after the switch serves values outside the list.
    switch (error) {
        case ReadError::kNone: return PELLUCID_APPEND_FIRMWARE;
        case ReadError::kRead: return PELLUCID_E_READ;
        case ReadError::kNoMemory: return PELLUCID_E_NO_MEMORY;
        case ReadError::kTooShort: return PELLUCID_E_TOO_SHORT;
        case ReadError::kNotPdf: return PELLUCID_E_NOT_PDF;
        case ReadError::kNoStartxref: return PELLUCID_E_NO_STARTXREF;
        case ReadError::kEncrypted: return PELLUCID_E_ENCRYPTED;
        case ReadError::kBadTrailer: return PELLUCID_E_NO_ROOT;
        case ReadError::kBadCatalog: return PELLUCID_E_NO_PAGES_KEY;
        case ReadError::kBadPageTree: return PELLUCID_E_KIDS;
        case ReadError::kPageTreeLoop: return PELLUCID_E_PAGE_TREE_LOOP;
        case ReadError::kCountMismatch: return PELLUCID_E_PAGE_COUNT;
        case ReadError::kBadXref: return PELLUCID_E_BAD_XREF;
        case ReadError::kXrefLoop: return PELLUCID_E_XREF_LOOP;
        case ReadError::kBadObject: return PELLUCID_E_BAD_OBJECT;
        case ReadError::kBadStream: return PELLUCID_E_BAD_STREAM;
        case ReadError::kUnsupportedFilter: return PELLUCID_E_UNSUPPORTED_FILTER;
        case ReadError::kTooDeep: return PELLUCID_E_TOO_DEEP;
    }
    return PELLUCID_E_BAD_OBJECT;
}

}  // namespace

int32_t CodeForReadError(pdfread::ReadError error) {
    // Success returns before anything is noted.
    if (error == pdfread::ReadError::kNone) return PELLUCID_APPEND_FIRMWARE;
    const char* detail = pdfread::ReadDetailFor(error);
    // The detail recorded for this very error is preferred, and the general text serves when there
    // is none. Passing it through "%s" keeps a percent sign in it from being read as a format.
    NoteFailure("%s", detail != nullptr ? detail : pdfread::ReadErrorText(error));
    return CodeOf(error);
}

// Only notes a cause and leaves the code to the caller; a code not listed notes nothing. The
// object numbers in the messages come from facts, so facts must be the ones the refused walk
// filled. In these formats %%%% prints as %%.
void NoteWalkRefusal(int32_t code, const StructureView& view, const AppendPlan& facts) {
    const auto size = static_cast<unsigned long long>(view.file_size);
    switch (code) {
        case PELLUCID_E_TOO_SHORT:
            NoteCause(code, "the file is %llu bytes long: one of 8 bytes or fewer is no PDF", size);
            return;
        case PELLUCID_E_NOT_PDF: NoteCause(code, "the file does not begin with %%PDF-1. (it is no PDF)"); return;
        case PELLUCID_E_NO_EOF:
            NoteCause(code, "the file (%llu bytes) has no %%%%EOF: it may be cut short", size);
            return;
        case PELLUCID_E_NO_STARTXREF:
            NoteCause(code, "the file has no startxref line ending in CR LF before its last %%%%EOF");
            return;
        case PELLUCID_E_NO_TRAILER:
            NoteCause(code, "the file has no trailer before its last %%%%EOF");
            return;
        case PELLUCID_E_ENCRYPTED:
            NoteCause(code, "the file is encrypted (its last trailer names /Encrypt): pages in the clear would "
                            "corrupt it; give its password");
            return;
        case PELLUCID_E_NO_SIZE: NoteCause(code, "the last trailer has no /Size number"); return;
        case PELLUCID_E_NO_INFO_KEY: NoteCause(code, "the last trailer has no /Info number (or /Info 0)"); return;
        case PELLUCID_E_NO_ROOT: NoteCause(code, "the last trailer has no /Root number (or /Root 0)"); return;
        case PELLUCID_E_CATALOG_NOT_FOUND:
            NoteCause(code,
                      "the catalog, object %d (the trailer's /Root), is in no cross-reference section of the /Prev "
                      "chain",
                      facts.root_number);
            return;
        case PELLUCID_E_NO_PAGES_KEY:
            NoteCause(code, "the catalog, object %d, has no /Pages number (or /Pages 0)", facts.root_number);
            return;
        case PELLUCID_E_PAGES_NOT_IN_XREF:
            NoteCause(code, "the Pages object %d (the catalog's /Pages) is not in the last cross-reference section",
                      facts.pages_number);
            return;
        case PELLUCID_E_INFO_NOT_IN_XREF:
            NoteCause(code, "the Info object %d (the trailer's /Info) is not in the last cross-reference section",
                      facts.info_number);
            return;
        case PELLUCID_E_KIDS:
            NoteCause(code, "the /Kids of the Pages object %d is missing, malformed or empty", facts.pages_number);
            return;
        case PELLUCID_E_INFO_TEXTS:
            NoteCause(code, "the Info object %d lacks /CreationDate, /Creator or /Producer as a literal string",
                      facts.info_number);
            return;
        case PELLUCID_E_READ: NoteCause(code, "reading the file failed"); return;
        default: return;
    }
}

// Decides whose refusal the user sees when a walk has failed with walk_code. The walk's is the
// rule; the reader's replaces it only where the walk's would name a symptom and the reader knows
// the cause.
int32_t RefusalCode(const StructureView& view, int32_t walk_code, const AppendPlan& facts) {
    using pdfread::ReadError;
    const ReadError reader = view.error;
    const auto walks = [&] {
        NoteWalkRefusal(walk_code, view, facts);
        return walk_code;
    };
    // Here the reader has no structural complaint to offer, so the walk's code stands.
    if (reader == ReadError::kNone || reader == ReadError::kRead || reader == ReadError::kNoMemory) return walks();
    // The scans miss a startxref line or trailer written in another form. When the reader did find
    // a section, its own error says more: with kBadObject the answer is PELLUCID_E_BAD_OBJECT, not
    // PELLUCID_E_NO_TRAILER.
    if ((walk_code == PELLUCID_E_NO_STARTXREF || walk_code == PELLUCID_E_NO_TRAILER) &&
        view.document.Xref().section_found)
        return CodeForReadError(reader);
    switch (reader) {
        case ReadError::kBadXref:
        case ReadError::kXrefLoop:
        case ReadError::kBadObject:
        case ReadError::kBadStream:
        case ReadError::kUnsupportedFilter:
        case ReadError::kTooDeep:
            // A catalog the walk could not find may follow from the damage the reader met: with
            // kXrefLoop the answer is PELLUCID_E_XREF_LOOP. Other walk codes are kept.
            return walk_code == PELLUCID_E_CATALOG_NOT_FOUND ? CodeForReadError(reader) : walks();
        default: return walks();
    }
}

// Expects a view that ReadStructure made with read_encrypted set. Without a password it only
// reports how that read ended and leaves *key alone. With one, the password is checked, and a tree
// kept in object streams is read again with the key.
int32_t ReadEncryptedTree(StructureView& view, const char* password, ObjectKey* key) {
    if (password == nullptr) {
        if (view.error == pdfread::ReadError::kNone) return PELLUCID_APPEND_FIRMWARE;
        // Tested before the general error, which would only tell of an object stream that could
        // not be read and not that a password is wanted.
        if (view.key_needed) {
            NoteFailure("the file is encrypted and its page tree is in encrypted object streams: give its password");
            return PELLUCID_E_ENCRYPTED;
        }
        return CodeForReadError(view.error);
    }
    // Objects in object streams are encrypted with their stream: the page
    // tree of such a file is read once the password gave the key.
    bool packed = false;
    for (const auto& item : view.document.Xref().entries)
        packed = packed || item.second.type == pdfread::XrefEntry::Type::kCompressed;
    // Without object streams the key changes nothing about the tree, so its error is final and the
    // password is not even checked. In a packed file the error may only mean that the key was
    // missing, so it is passed over here.
    if (!packed && view.error != pdfread::ReadError::kNone) return CodeForReadError(view.error);
    // Needed again because a packed file gets past the test above even when ReadStructure set
    // kBadTrailer.
    const PdfObject* root = view.document.Trailer().Get("Root");
    if (root == nullptr || root->kind != PdfObject::Kind::kReference)
        return CodeForReadError(pdfread::ReadError::kBadTrailer);
    const int32_t checked = CheckFilePassword(view.document, password, key);
    if (checked != PELLUCID_APPEND_FIRMWARE) return checked;
    if (packed) {
        // Replaces the callback from ReadStructure that refuses every object stream; the second
        // read would fail like the first without this.
        view.document.SetObjectStreamDecryption(ObjectStreamDecryption(*key));
        // The first attempt may have left nodes or pages behind, and its recorded detail could be
        // taken for the cause of a new failure. Both are cleared before the tree is read again.
        view.tree = pdfread::PageTree{};
        pdfread::ClearReadDetail();
        view.error = pdfread::ReadPageTree(view.document, &view.tree);
        if (view.error != pdfread::ReadError::kNone) return CodeForReadError(view.error);
    }
    return PELLUCID_APPEND_FIRMWARE;
}

}  // namespace pellucid
