// SPDX-License-Identifier: Apache-2.0
// Our engine's ready images (VORNEX_FORMAT_PDF_IMAGE) at the page start:
// a header that describes no sound image, or a page the document cannot
// carry, is refused with its own code, and the refusal leaves the document
// able to take its next page; the page's data must be exactly as long as
// its header says.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_document.h"
#include "vornex.h"

using namespace vornex;

namespace {

// A stream writer over a string in memory.
struct MemoryWriter {
    // Zeroed first, so a callback that the constructor does not fill in stays null.
    StreamWriter writer{};
    std::string bytes;

    // Finds the owning object through the context, stores the whole run of bytes and reports all
    // of it as written, so the engine meets no short or failed write in these tests.
    static int32_t VORNEX_CALL Write(StreamWriter* w, const void* data, uint32_t length, uint32_t* written) {
        reinterpret_cast<MemoryWriter*>(w->context)->bytes.append(static_cast<const char*>(data), length);
        *written = length;
        return 0;
    }
    // The position is the number of bytes stored so far, narrowed to 32 bits, which holds while
    // the output stays under 4 GiB.
    static int32_t VORNEX_CALL Tell(StreamWriter* w, uint32_t* position) {
        *position = static_cast<uint32_t>(reinterpret_cast<MemoryWriter*>(w->context)->bytes.size());
        return 0;
    }
    // The context is this object's own address, so a MemoryWriter must stay where it was built: a
    // copy would carry a writer that still appends to the first object's bytes.
    MemoryWriter() {
        writer.context = reinterpret_cast<StreamWriterContext*>(this);
        writer.write = Write;
        writer.write_again = Write;
        writer.tell = Tell;
    }
};

// A grey 8 x 2 image of no filter: 16 bytes.
VornexImageHeader Gray8x2() {
    // Zeroing leaves the soft mask with length 0 and the palette and profile null, so a case sets
    // only the parts it is about.
    VornexImageHeader h{};
    h.base = {VORNEX_FORMAT_PDF_IMAGE, 8, 72, 0};
    h.version = VORNEX_IMAGE_HEADER_VERSION;
    // 8 pixels x 2 rows x 1 byte. A case that changes the depth or the number of components sets a
    // new length to match.
    h.image.length = 16;
    h.image.width = 8;
    h.image.height = 2;
    h.image.bits = 8;
    h.image.color = VORNEX_COLOR_GRAY;
    h.image.filter = VORNEX_FILTER_NONE;
    h.placement = {800, 200, 800, 200, 0, 0, 0};
    return h;
}

// A minimal ICC profile header of the given version and colour space.
Bytes Profile(unsigned version, const char* space) {
    // 128 bytes is the fixed size of an ICC header; the fields not set below stay zero and no tag
    // table follows.
    Bytes p(128, 0);
    p[8] = static_cast<unsigned char>(version);
    // Exactly four characters are copied, so a shorter colour space name must come padded, as "RGB
    // " does.
    std::copy(space, space + 4, p.begin() + 16);
    std::copy("acsp", "acsp" + 4, p.begin() + 36);
    return p;
}

// One row of the start table: the kind of document, a change made to a fresh Gray8x2 header, and
// what BeginImage must answer, 0 meaning that the image is taken.
struct StartCase {
    const char* name;
    EngineKind kind;
    // Read only for kPdfa, where 1 selects a GRAY profile and any other value an RGB one; rows of
    // the other kinds put 0 here.
    int32_t profile_components;  // of the PDF/A output profile
    std::function<void(VornexImageHeader&)> change;
    int32_t expected;
};

}  // namespace

TEST(EngineReadyImage, EachUnsoundOrUncarriableHeaderIsRefusedWithItsCodeAndTheDocumentGoesOn) {
    static const unsigned char kPalette[6] = {0, 0, 0, 255, 255, 255};
    // Static storage lets the lambdas below use the profiles without a capture, and keeps the
    // pointers they put into a header valid until the document is finished.
    static const Bytes kV4 = Profile(4, "RGB "), kV2 = Profile(2, "RGB ");
    const std::vector<StartCase> cases = {
        {"sound", EngineKind::kHighCompression, 0, [](VornexImageHeader&) {}, 0},
        {"unknown version", EngineKind::kHighCompression, 0, [](VornexImageHeader& h) { h.version = 2; },
         VORNEX_E_FORMAT},
        {"no length", EngineKind::kSecure, 0, [](VornexImageHeader& h) { h.image.length = 0; }, VORNEX_E_IMAGE},
        {"12 bits", EngineKind::kSecure, 0, [](VornexImageHeader& h) { h.image.bits = 12; }, VORNEX_E_IMAGE},
        {"base width differs", EngineKind::kSecure, 0, [](VornexImageHeader& h) { h.base.width = 9; },
         VORNEX_E_IMAGE},
        {"CCITT of 8 bits", EngineKind::kSecure, 0,
         [](VornexImageHeader& h) { h.image.filter = VORNEX_FILTER_CCITT; }, VORNEX_E_IMAGE},
        {"palette missing", EngineKind::kSecure, 0,
         [](VornexImageHeader& h) { h.image.color = VORNEX_COLOR_INDEXED; }, VORNEX_E_IMAGE},
        {"palette larger than the bits", EngineKind::kSecure, 0,
         [](VornexImageHeader& h) {
             // One bit can index two colours, which is 6 bytes of RGB; a size of 9 claims a third
             // entry. The array really has 6 bytes, so the refusal has to come from the size and
             // not from reading the entries.
             h.image.color = VORNEX_COLOR_INDEXED;
             h.image.bits = 1;
             h.palette = kPalette;
             h.palette_size = 9;
         },
         VORNEX_E_IMAGE},
        {"turned by 45", EngineKind::kSecure, 0, [](VornexImageHeader& h) { h.placement.rotate = 45; },
         VORNEX_E_IMAGE},
        {"coloured soft mask", EngineKind::kSecure, 0,
         [](VornexImageHeader& h) {
             // Copied from the image, so that the mask agrees with it in size, depth and length
             // and differs in colour alone.
             h.soft_mask = h.image;
             h.soft_mask.color = VORNEX_COLOR_RGB;
         },
         VORNEX_E_IMAGE},
        {"soft mask in PDF/A", EngineKind::kPdfa, 3, [](VornexImageHeader& h) { h.soft_mask = h.image; },
         VORNEX_E_PDFA_TRANSPARENCY},
        {"soft mask in secure", EngineKind::kSecure, 0, [](VornexImageHeader& h) { h.soft_mask = h.image; }, 0},
        {"16 bits in PDF/A", EngineKind::kPdfa, 3,
         [](VornexImageHeader& h) {
             // Two bytes per sample make 8 x 2 x 2 = 32, so the length fits the new depth and the
             // depth is what gets refused.
             h.image.bits = 16;
             h.image.length = 32;
         },
         VORNEX_E_PDFA_DEPTH},
        {"RGB with a grey output profile", EngineKind::kPdfa, 1,
         [](VornexImageHeader& h) {
             h.image.color = VORNEX_COLOR_RGB;
             h.image.length = 48;
         },
         VORNEX_E_PDFA_COLOR},
        {"RGB with an RGB output profile", EngineKind::kPdfa, 3,
         [](VornexImageHeader& h) {
             h.image.color = VORNEX_COLOR_RGB;
             h.image.length = 48;
         },
         0},
        {"palette with a grey output profile", EngineKind::kPdfa, 1,
         [](VornexImageHeader& h) {
             // An indexed image still has one byte per pixel, so the length stays 16. What the
             // grey output profile cannot carry is the palette, whose entries are RGB.
             h.image.color = VORNEX_COLOR_INDEXED;
             h.palette = kPalette;
             h.palette_size = 6;
         },
         VORNEX_E_PDFA_COLOR},
        {"CMYK in PDF/A", EngineKind::kPdfa, 3,
         [](VornexImageHeader& h) {
             h.image.color = VORNEX_COLOR_CMYK;
             h.image.length = 64;
         },
         VORNEX_E_PDFA_COLOR},
        {"version 4 profile in PDF/A", EngineKind::kPdfa, 3,
         [](VornexImageHeader& h) {
             // An RGB image without a profile of its own is taken under this same output profile
             // two rows up from the CMYK one, so the version of the profile is what decides here.
             h.image.color = VORNEX_COLOR_RGB;
             h.image.length = 48;
             h.profile = kV4.data();
             h.profile_size = static_cast<uint32_t>(kV4.size());
             h.profile_components = 3;
         },
         VORNEX_E_PDFA_COLOR},
        {"version 2 profile in PDF/A with a grey output profile", EngineKind::kPdfa, 1,
         [](VornexImageHeader& h) {
             // The same image without a profile is refused under a grey output profile; here it
             // brings its own version 2 profile, which describes its colour independently of the
             // output profile.
             h.image.color = VORNEX_COLOR_RGB;
             h.image.length = 48;
             h.profile = kV2.data();
             h.profile_size = static_cast<uint32_t>(kV2.size());
             h.profile_components = 3;
         },
         0},
        {"profile of another colour", EngineKind::kSecure, 0,
         [](VornexImageHeader& h) {
             // The image is still grey, with one component, while the profile describes three.
             h.profile = kV2.data();
             h.profile_size = static_cast<uint32_t>(kV2.size());
             h.profile_components = 3;
         },
         VORNEX_E_IMAGE},
    };
    for (const StartCase& c : cases) {
        // A new document for each row, so no refusal or page carries over into the next one.
        EngineDocument document(c.kind, DocumentFacts{"test", {}, false});
        if (c.kind == EngineKind::kSecure) {
            ASSERT_TRUE(document.MakeSecurity("pw", 2));
        }
        // Like the password above, the output profile is given before Start.
        if (c.kind == EngineKind::kPdfa) document.SetProfile(Profile(2, c.profile_components == 1 ? "GRAY" : "RGB "), c.profile_components);
        MemoryWriter out;
        ASSERT_TRUE(document.Start(&out.writer)) << c.name;
        VornexImageHeader h = Gray8x2();
        c.change(h);
        // Only the base is passed, yet the answer depends on fields outside it, so the base must
        // be the one inside a complete VornexImageHeader and not a copy on its own.
        EXPECT_EQ(document.BeginImage(&out.writer, h.base), c.expected) << c.name;
        if (c.expected != 0) {
            // Refused: nothing was begun, and a sound page is taken next.
            const VornexImageHeader sound = Gray8x2();
            ASSERT_EQ(document.BeginImage(&out.writer, sound.base), 0) << c.name;
            // The data and the height given below must follow the page that was begun, not the
            // refused header.
            h = sound;
        }
        // The soft mask's bytes are counted along with the image's: the secure soft mask row sends
        // 16 + 16 = 32 bytes, the plain one 16 + 0.
        const Bytes data(h.image.length + h.soft_mask.length, 0x80);
        ASSERT_TRUE(document.AddBytes(&out.writer, data.data(), static_cast<uint32_t>(data.size()))) << c.name;
        ASSERT_TRUE(document.EndImage(&out.writer, h.image.height, 11, 2)) << c.name;
        ASSERT_TRUE(document.End(&out.writer)) << c.name;
        EXPECT_NE(out.bytes.find("%%EOF"), std::string::npos) << c.name;
    }
}

TEST(EngineReadyImage, ThePageDataIsExactlyAsLongAsItsHeaderSays) {
    for (const int32_t extra : {-1, 1}) {
        EngineDocument document(EngineKind::kHighCompression, DocumentFacts{"test", {}, false});
        MemoryWriter out;
        ASSERT_TRUE(document.Start(&out.writer));
        const VornexImageHeader h = Gray8x2();
        ASSERT_EQ(document.BeginImage(&out.writer, h.base), 0);
        // 15 or 17 bytes against the 16 that the header announces.
        const Bytes data(static_cast<size_t>(16 + extra), 0x80);
        const bool taken = document.AddBytes(&out.writer, data.data(), static_cast<uint32_t>(data.size()));
        // Too many bytes are refused at once; too few at the page's end.
        EXPECT_EQ(taken, extra < 0);
        if (taken) {
            // With 15 bytes AddBytes cannot yet know that no more will come, so the missing byte
            // shows only when the page is closed.
            EXPECT_FALSE(document.EndImage(&out.writer, 2, 11, 2));
        }
    }
}
