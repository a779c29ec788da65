// SPDX-License-Identifier: Apache-2.0
// The append open: reads the existing file's structure (pdfread), learns
// what the update needs into the AppendState (append/route_walk.h) and
// leaves the file open at its end. Running out of memory throws; the
// exported function answers PELLUCID_E_NO_MEMORY for it, and the file's
// owner closes it. The fast route serves files of this library's own
// layout (Catalog 1, Pages 2, Info 3, a flat tree, plain Info texts); a
// general layout the firmware route's update describes exactly goes that
// route; every other well-formed PDF gets the general update
// (append/general_update.h).
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "append/append_document.h"
#include "append/general_update.h"
#include "append/route_walk.h"
#include "append/scan_primitives.h"
#include "append/structure_view.h"
#include "context/document_context.h"
#include "platform/file_window.h"
#include "platform/platform.h"
#include "security/byte_routines.h"
#include "security/object_encryption.h"
#include "security/password_check.h"
#include "security/revision6_password.h"

namespace pellucid {
namespace {

void Reset(DocumentContext& doc) {
    doc.append = AppendState{};
    doc.pages.Discard();
    doc.pages_offset = doc.info_offset = doc.xref_offset = 0;
}

// Whether the file's last two bytes are CR LF: the firmware route's update
// adds them otherwise.
bool EndsWithCrLf(const ScanBuffer& b) {
    return b.length >= 2 && b.data[b.length - 2] == '\r' && b.data[b.length - 1] == '\n';
}

// Writes text at the end of the file, where the update starts.
bool WriteAtEnd(platform::FileHandle h, const std::string& text) {
    uint32_t size = 0, written = 0;
    const auto length = static_cast<uint32_t>(text.size());
    return platform::FileSize(h, &size) && platform::Seek(h, size) &&
           platform::Write(h, text.data(), length, &written) && written == length;
}

// Every file that neither route's own update serves soundly: the general
// update, from the structure reader's view.
// key: the file key of an encrypted file, else null.
int32_t GeneralRoute(DocumentContext& doc, StructureView& view, std::string* start, const ObjectKey* key = nullptr) {
    Reset(doc);
    auto plan = std::make_shared<GeneralUpdate>();
    const uint64_t pages = view.tree.pages.size();
    if (const pdfread::ReadError e = PlanGeneralUpdate(view.document, std::move(view.tree), plan.get(), key);
        e != pdfread::ReadError::kNone)
        return CodeForReadError(e);
    if (pages > INT32_MAX) return PELLUCID_E_KIDS;
    AppendState& s = doc.append;
    // The pages are numbered after the new node, which holds them.
    s.size = static_cast<int32_t>(plan->node_number);
    s.pages_number = static_cast<int32_t>(plan->node_number);
    s.previous_xref_offset = static_cast<int32_t>(plan->startxref & 0x7FFFFFFF);
    for (const pdfread::PageTreePage& p : plan->tree.pages) s.kids.push_back(p.ref.number);
    s.general = std::move(plan);
    // The update starts on a line of its own, after the last revision's
    // marker, completed where the file lacks it.
    *start = !view.end_completion.empty() ? view.end_completion : view.ends_with_line_end ? "" : "\r\n";
    return PELLUCID_APPEND_FIRMWARE;
}

// The 32 bytes of an /O or /U string of the Encrypt dictionary.
bool TakeKeyString(const pdfread::PdfObject* o, unsigned char out[32]) {
    if (o == nullptr || o->kind != pdfread::PdfObject::Kind::kString || o->text.size() != 32) return false;
    std::memcpy(out, o->text.data(), 32);
    return true;
}

// A string entry of the Encrypt dictionary of exactly size bytes.
bool TakeBytes(const pdfread::PdfObject* o, unsigned char* out, size_t size) {
    if (o == nullptr || o->kind != pdfread::PdfObject::Kind::kString || o->text.size() != size) return false;
    std::memcpy(out, o->text.data(), size);
    return true;
}

bool IsInteger(const pdfread::PdfObject* o, int64_t value) {
    return o != nullptr && o->kind == pdfread::PdfObject::Kind::kInteger && o->integer == value;
}

// Revision 6 (AES-256, /V 5, as the secure mode writes it): strings and
// streams both by the one crypt filter /StdCF, of the method /AESV3.
int32_t CheckRevision6(DocumentContext& doc, const pdfread::PdfObject& encrypt, const char* password) {
    using pdfread::PdfObject;
    const PdfObject* cf = encrypt.Get("CF");
    const PdfObject* std_cf = cf != nullptr && cf->kind == PdfObject::Kind::kDictionary ? cf->Get("StdCF") : nullptr;
    const PdfObject* cfm =
        std_cf != nullptr && std_cf->kind == PdfObject::Kind::kDictionary ? std_cf->Get("CFM") : nullptr;
    const PdfObject* stm_f = encrypt.Get("StmF");
    const PdfObject* str_f = encrypt.Get("StrF");
    const PdfObject* p = encrypt.Get("P");
    const PdfObject* metadata = encrypt.Get("EncryptMetadata");
    const PdfObject* length = encrypt.Get("Length");
    Revision6Values values;
    if (cfm == nullptr || !cfm->IsName("AESV3") || stm_f == nullptr || !stm_f->IsName("StdCF") ||
        str_f == nullptr || !str_f->IsName("StdCF") || (length != nullptr && !IsInteger(length, 256)) ||
        p == nullptr || p->kind != PdfObject::Kind::kInteger || p->integer < INT32_MIN || p->integer > UINT32_MAX ||
        (metadata != nullptr && metadata->kind != PdfObject::Kind::kBoolean) ||
        !TakeBytes(encrypt.Get("O"), values.owner, sizeof values.owner) ||
        !TakeBytes(encrypt.Get("U"), values.user, sizeof values.user) ||
        !TakeBytes(encrypt.Get("OE"), values.owner_key, sizeof values.owner_key) ||
        !TakeBytes(encrypt.Get("UE"), values.user_key, sizeof values.user_key) ||
        !TakeBytes(encrypt.Get("Perms"), values.perms, sizeof values.perms))
        return PELLUCID_E_ENCRYPTION_UNSUPPORTED;
    values.permissions = static_cast<int32_t>(static_cast<uint32_t>(p->integer & 0xFFFFFFFF));
    values.encrypt_metadata = metadata == nullptr || metadata->boolean;
    const bool plain_metadata = !values.encrypt_metadata;
    unsigned char key[kAes256KeyBytes];
    const PasswordMatch match = CheckRevision6Password(password, values, key);
    if (match == PasswordMatch::kFailed) return PELLUCID_E_READ;
    if (match == PasswordMatch::kWrong) return PELLUCID_E_BAD_PASSWORD;
    if (match == PasswordMatch::kUnconfirmed) return PELLUCID_E_ENCRYPTION_UNSUPPORTED;
    doc.append.key = ObjectKey{};
    doc.append.key.aes = true;
    doc.append.key.plain_metadata = plain_metadata;
    std::memcpy(doc.append.key.aes_key, key, sizeof key);
    WipeBytes(key, sizeof key);
    return PELLUCID_APPEND_FIRMWARE;
}

// An encrypted file opened with a password: the standard security
// handler's revision 2 (40-bit RC4, as this library writes it) and
// revision 6 (AES-256, as its secure mode writes it) are served; the
// password must be the user's or the owner's. Sets the file key.
int32_t CheckPassword(DocumentContext& doc, StructureView& view, const char* password) {
    using pdfread::PdfObject;
    const PdfObject& trailer = view.document.Trailer();
    PdfObject encrypt;
    if (view.document.Follow(*trailer.Get("Encrypt"), &encrypt) != pdfread::ReadError::kNone ||
        encrypt.kind != PdfObject::Kind::kDictionary)
        return PELLUCID_E_ENCRYPTION_UNSUPPORTED;
    if (const PdfObject* filter = encrypt.Get("Filter");
        filter != nullptr && filter->IsName("Standard") && IsInteger(encrypt.Get("V"), 5) &&
        IsInteger(encrypt.Get("R"), 6))
        return CheckRevision6(doc, encrypt, password);
    const PdfObject* filter = encrypt.Get("Filter");
    const PdfObject* v = encrypt.Get("V");
    const PdfObject* r = encrypt.Get("R");
    const PdfObject* length = encrypt.Get("Length");
    const PdfObject* p = encrypt.Get("P");
    const PdfObject* id = trailer.Get("ID");
    Revision2Values values;
    if (filter == nullptr || !filter->IsName("Standard") || v == nullptr || v->kind != PdfObject::Kind::kInteger ||
        v->integer != 1 || r == nullptr || r->kind != PdfObject::Kind::kInteger || r->integer != 2 ||
        (length != nullptr && !(length->kind == PdfObject::Kind::kInteger && length->integer == 40)) ||
        p == nullptr || p->kind != PdfObject::Kind::kInteger || p->integer < INT32_MIN || p->integer > UINT32_MAX ||
        !TakeKeyString(encrypt.Get("O"), values.owner) || !TakeKeyString(encrypt.Get("U"), values.user) ||
        id == nullptr || id->kind != PdfObject::Kind::kArray || id->items.empty() ||
        id->items[0].kind != PdfObject::Kind::kString)
        return PELLUCID_E_ENCRYPTION_UNSUPPORTED;
    values.permissions = static_cast<int32_t>(static_cast<uint32_t>(p->integer & 0xFFFFFFFF));
    values.first_id = id->items[0].text;
    unsigned char key[16];
    const PasswordMatch match = CheckRevision2Password(password, values, key);
    if (match == PasswordMatch::kFailed) return PELLUCID_E_READ;
    if (match == PasswordMatch::kWrong) return PELLUCID_E_BAD_PASSWORD;
    doc.append.key = ObjectKey{};
    std::memcpy(doc.append.key.key, key, sizeof key);
    WipeBytes(key, sizeof key);
    return PELLUCID_APPEND_FIRMWARE;
}

// The decryption of an encrypted file's object streams under its key: RC4
// under the stream's object key, or AES-256-CBC under the file key. The key
// copy is wiped with the last copy of the function.
struct ObjectStreamKey {
    ObjectKey key;
    ~ObjectStreamKey() { WipeBytes(&key, sizeof key); }
};

pdfread::PdfDocument::ObjectStreamDecryption ObjectStreamDecryption(const ObjectKey& file_key) {
    auto held = std::make_shared<ObjectStreamKey>();
    held->key = file_key;
    return [held](pdfread::ObjectRef ref, std::string* data) {
        return DecryptObjectData(held->key, ref.number, ref.generation, data);
    };
}

// Decides the route and fills the AppendState; *start is what must be
// written before the update (a line end, or the rest of the last %%EOF).
// With a password (not null) an encrypted file is read and, when the
// password opens it, takes the general update with the new objects
// encrypted.
int32_t Route(DocumentContext& doc, platform::FileHandle h, const char* password, std::string* start) {
    start->clear();
    // The structure reader decides whether the old walks read the file
    // rightly.
    const std::unique_ptr<StructureView> view = ReadStructure(h, password != nullptr);
    if (view->encrypted) {
        // Objects in object streams are encrypted with their stream: the
        // page tree of such a file is read once the password gave the key.
        bool packed = false;
        for (const auto& item : view->document.Xref().entries)
            packed = packed || item.second.type == pdfread::XrefEntry::Type::kCompressed;
        if (!packed && view->error != pdfread::ReadError::kNone) return CodeForReadError(view->error);
        const pdfread::PdfObject* root = view->document.Trailer().Get("Root");
        if (root == nullptr || root->kind != pdfread::PdfObject::Kind::kReference)
            return CodeForReadError(pdfread::ReadError::kBadTrailer);
        const int32_t checked = CheckPassword(doc, *view, password);
        if (checked != PELLUCID_APPEND_FIRMWARE) return checked;
        if (packed) {
            view->document.SetObjectStreamDecryption(ObjectStreamDecryption(doc.append.key));
            view->tree = pdfread::PageTree{};
            view->error = pdfread::ReadPageTree(view->document, &view->tree);
            if (view->error != pdfread::ReadError::kNone) return CodeForReadError(view->error);
        }
        ObjectKey key = doc.append.key;
        const int32_t routed = GeneralRoute(doc, *view, start, &key);
        doc.append.encrypted = true;
        doc.append.key = key;
        WipeBytes(&key, sizeof key);
        return routed;
    }
    const bool readable = view->error == pdfread::ReadError::kNone;
    uint64_t size64 = 0;
    // The page writers and the update hold 32-bit offsets.
    if (!platform::FileSize64(h, &size64) || size64 > UINT32_MAX) return PELLUCID_E_TOO_LARGE;
    // A file the reader reads and the old walks cannot: the general update.
    if (readable && !view->walkable) return GeneralRoute(doc, *view, start);
    // An encrypted file the reader found (its trailer names /Encrypt) is
    // that, whatever the old walks would stumble on first in a layout not
    // theirs (a secure-mode file's LF startxref line, say).
    if (view->error == pdfread::ReadError::kEncrypted) return PELLUCID_E_ENCRYPTED;
    // The old walks look at the mapping where there is one; else they read
    // the file whole.
    std::vector<unsigned char> image;
    const bool mapped = view->mapping.data() != nullptr;
    if (!mapped)
        if (const int32_t sized = AllocateFileImage(h, &image); sized != PELLUCID_APPEND_FAST) return sized;
    const ScanBuffer bytes = mapped ? ScanBuffer{view->mapping.data(), static_cast<uint32_t>(view->mapping.size())}
                                    : ScanBuffer{image.data(), static_cast<uint32_t>(image.size())};
    const FastWalk fast = mapped ? WalkFastRouteIn(bytes, WalkFor::kAppend, &doc.append)
                                 : WalkFastRoute(h, image, WalkFor::kAppend, &doc.append);
    switch (fast) {
        case FastWalk::kFound:
            if (!IsLibraryLayout(*view, doc.append, true))
                return readable ? GeneralRoute(doc, *view, start) : CodeForReadError(view->error);
            if (!view->ends_with_line_end) *start = "\r\n";
            return PELLUCID_APPEND_FAST;
        // Unencrypted pages would corrupt an encrypted file.
        case FastWalk::kEncrypted: return PELLUCID_E_ENCRYPTED;
        // A file that cannot be read is not taken for one of another layout.
        case FastWalk::kReadFailed: return PELLUCID_E_READ;
        case FastWalk::kNotThisLayout: break;
    }
    Reset(doc);
    const int32_t result = mapped ? WalkFirmwareRouteIn(bytes, WalkFor::kAppend, &doc.append)
                                  : WalkFirmwareRoute(h, image, WalkFor::kAppend, &doc.append);
    if (result == PELLUCID_APPEND_FIRMWARE && IsPlainFirmwareLayout(*view, doc.append)) {
        if (!EndsWithCrLf(bytes)) *start = "\r\n";
        return result;
    }
    // A well-formed file that the firmware route would misread or damage.
    if (readable) return GeneralRoute(doc, *view, start);
    return result == PELLUCID_APPEND_FIRMWARE ? CodeForReadError(view->error) : result;
}

int32_t OpenProcedure(DocumentContext& doc, platform::OwnedFile file, const char* password, int32_t* page_count) {
    Reset(doc);
    // What a failed append cuts the file back to. A file whose size cannot
    // be taken is refused below; should that change, the reset value keeps
    // it from ever being cut.
    uint32_t length = 0;
    const bool have_length = platform::FileSize(file.get(), &length);
    std::string start;
    int32_t result = Route(doc, file.get(), password, &start);
    // The file is closed on every other result.
    if (result != PELLUCID_APPEND_FAST && result != PELLUCID_APPEND_FIRMWARE) return result;
    // Only now, with nothing mapped, is the file written to: the line end
    // the update needs, or the rest of the last revision's %%EOF (a failure
    // to write it is ignored on the firmware route's plain layout, as
    // before, and refused otherwise), and the position put at the end,
    // where the appended objects go.
    uint32_t size = 0;
    if (!start.empty() && !WriteAtEnd(file.get(), start) && (result == PELLUCID_APPEND_FAST || doc.append.general))
        return PELLUCID_E_READ;
    if (!platform::FileSize(file.get(), &size) || !platform::Seek(file.get(), size)) return PELLUCID_E_READ;
    if (have_length) doc.append.open_length = length;
    doc.output = std::move(file);
    // The update goes after the end, wherever the CR LF left it; a size that
    // cannot be had fails the first piece.
    doc.out.Begin(doc.output.get());
    doc.opened_for = OpenedFor::kAppend;
    doc.mode = PELLUCID_MODE_PLAIN;
    *page_count = static_cast<int32_t>(doc.append.kids.size());
    return result;
}

}  // namespace

int32_t AppendOpen(const char* path, const PellucidWChar* wide_path, int32_t* page_count, const char* password) {
    if (path == nullptr && wide_path == nullptr) return PELLUCID_E_NULL_PATH;
    if (page_count == nullptr) return PELLUCID_E_NULL_OUT;
    DocumentContext& doc = Document();
    if (!doc.IsIdle()) return PELLUCID_E_BUSY;
    platform::OwnedFile file(path != nullptr ? platform::OpenForReadWrite(path)
                                             : platform::OpenForReadWriteWide(wide_path));
    if (!file.IsOpen()) return PELLUCID_E_OPEN_FILE;
    const int32_t result = OpenProcedure(doc, std::move(file), password, page_count);
    // A refused open keeps no key.
    if (result != PELLUCID_APPEND_FAST && result != PELLUCID_APPEND_FIRMWARE) {
        WipeBytes(&doc.append.key, sizeof doc.append.key);
        if (doc.append.general) WipeBytes(&doc.append.general->key, sizeof doc.append.general->key);
        doc.append.encrypted = false;
    }
    return result;
}

}  // namespace pellucid
