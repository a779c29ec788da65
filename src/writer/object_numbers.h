// SPDX-License-Identifier: Apache-2.0
// How the objects of a document are numbered, in one place.
//
// A native document of n pages: Catalog 1, Pages 2, Info 3, then three
// objects per page in page order: page k (1-based) has its image XObject at
// 3k+1, its content stream at 3k+2 and its Page object at 3k+3. The Encrypt
// dictionary of an encrypted document follows the last page, at 3n+4.
//
// An update numbers its pages the same way after the /Size S of the file it
// extends: appended page k takes S+3k-2, S+3k-1 and S+3k. A native document
// is thus numbered as pages appended after /Size 3.
//
// /Size is written as the highest object number in use (3n+3, 3n+4 when
// encrypted, S+3n after an update), one less than the count the PDF
// standard asks for; readers warn about it. The bytes stay: stored files
// and existing appends rely on them, since an append numbers its pages from
// the /Size it finds.
#pragma once

#include <cstdint>

namespace pellucid {

inline constexpr uint32_t kObjectsPerPage = 3;
inline constexpr uint32_t kCatalogObject = 1;
inline constexpr uint32_t kPagesObject = 2;
inline constexpr uint32_t kInfoObject = 3;
// The /Size a native document's pages are numbered after.
inline constexpr uint32_t kNativePagesAfter = 3;

// Page k (1-based) of the pages numbered after /Size size. 64 bits, so that
// a /Size near the top of the 32-bit range is seen, not wrapped.
constexpr int64_t ImageObjectAfter(int64_t size, int64_t k) { return size + 3 * k - 2; }
constexpr int64_t ContentObjectAfter(int64_t size, int64_t k) { return size + 3 * k - 1; }
constexpr int64_t PageObjectAfter(int64_t size, int64_t k) { return size + 3 * k; }
// The /Size after n pages were numbered after size.
constexpr int64_t SizeAfterPages(int64_t size, int64_t n) { return size + 3 * n; }

// Page k (1-based) of a native document.
constexpr uint32_t ImageObject(uint32_t k) { return 3 * k + 1; }
constexpr uint32_t ContentObject(uint32_t k) { return 3 * k + 2; }
constexpr uint32_t PageObject(uint32_t k) { return 3 * k + 3; }
static_assert(ImageObject(1) == ImageObjectAfter(kNativePagesAfter, 1));
static_assert(PageObject(7) == PageObjectAfter(kNativePagesAfter, 7));

// The Encrypt dictionary of an encrypted native document of n pages.
constexpr uint32_t EncryptObject(uint32_t n) { return 3 * n + 4; }
// The /Size of a native document of n pages.
constexpr uint32_t NativeSize(uint32_t n, bool encrypted) { return encrypted ? EncryptObject(n) : PageObject(n); }

// Where one page's objects go: the image XObject, with the content stream
// and the Page object right after it.
struct PageNumbers {
    uint32_t image_object;    // the image XObject; content and page follow
    uint32_t image_name;      // N of /ImN
    uint32_t parent;          // the Pages object
};

}  // namespace pellucid
