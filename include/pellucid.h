/*
 * pellucid.h -- turn scanned page images into PDF files.
 *
 * Each page is one full-page image copied into the PDF unchanged: a JPEG
 * file becomes a /DCTDecode image, the single CCITT Group 3 strip of a fax
 * TIFF a /CCITTFaxDecode image. Documents can be encrypted (standard
 * security handler, 40-bit RC4), extended by an incremental update, and
 * queried for how their page order maps to their object order.
 *
 * The library keeps one document per process in one global record, and it
 * is not thread-safe: call it from one thread at a time. Every function runs
 * to completion before it returns.
 *
 * Calling order for a new document:
 *   PellucidOpen / PellucidOpenOverWrite / PellucidOpenOverWriteW
 *   PellucidSetupId or PellucidSetup   (mode 4: then PellucidSetColorProfile)
 *   PellucidFileWrite, once per page
 *   PellucidClose
 * Calling order for an append to an existing PDF:
 *   PellucidAppendWriteOpen / PellucidAppendWriteOpenW
 *   result 1:  PellucidFileAppendWrite ...,  PellucidAppendClose
 *   result 34: PellucidFileAppendWriteForKestrelFirmRoute ...,
 *              PellucidAppendCloseForKestrelFirmRoute
 *
 * The native functions (open, set-up, page write, close) answer 1 for
 * success and 0 for failure. The append functions and the page order query
 * answer the PELLUCID_* codes below.
 *
 * Paths are NUL-terminated. Narrow paths are passed to the system as they
 * are (UTF-8 on Linux, the ANSI code page on Windows). Wide paths are UTF-16
 * (PellucidWChar); on Linux they are converted to UTF-8 before opening, and
 * an ill-formed one fails like a path that cannot be opened.
 *
 * Files are opened without sharing: while the library holds a file, no
 * other opener gets it, and the library refuses a file someone else holds.
 */
#ifndef PELLUCID_H
#define PELLUCID_H

#include <stdint.h>

#define PELLUCID_VERSION "0.1.0"
#define PELLUCID_VERSION_MAJOR 0
#define PELLUCID_VERSION_MINOR 1
#define PELLUCID_VERSION_PATCH 0

#if defined(_WIN32)
#  define PELLUCID_CALL __stdcall
#  if defined(PELLUCID_BUILDING)
#    define PELLUCID_API __declspec(dllexport)
#  else
#    define PELLUCID_API __declspec(dllimport)
#  endif
typedef wchar_t PellucidWChar;
#else
#  define PELLUCID_CALL
#  if defined(PELLUCID_BUILDING)
#    define PELLUCID_API __attribute__((visibility("default")))
#  else
#    define PELLUCID_API
#  endif
#  ifdef __cplusplus
typedef char16_t PellucidWChar;
#  else
#    include <uchar.h>
typedef char16_t PellucidWChar;
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ----------------------------------------------------------- */

/* Image kinds of ImageInfo.kind. */
#define PELLUCID_IMAGE_JPEG 1 /* a JPEG file, copied whole               */
#define PELLUCID_IMAGE_FAX  2 /* a single-strip little-endian TIFF with  */
                              /* CCITT Group 3 one-dimensional data      */

/* One page image as the caller describes it. Resolutions are in pixels per
 * inch and must be greater than 0. The page size is
 * floor(width * 100 / x_resolution) * 72 hundredths of a point (likewise for
 * the height). */
typedef struct ImageInfo {
    int32_t kind;
    int32_t width;
    int32_t height;
    int32_t x_resolution;
    int32_t y_resolution;
} ImageInfo;

/* The document date for PellucidSetupId. utc_offset_seconds is positive east
 * of Greenwich and is used in whole minutes (truncated toward zero). */
typedef struct DocumentDate {
    int32_t year;
    int32_t month;  /* 1-12 */
    int32_t day;
    int32_t hour;   /* 0-23 */
    int32_t minute;
    int32_t second;
    int32_t utc_offset_seconds;
} DocumentDate;

/* The colour profile for PDF/A documents (mode 4). color_kind 2 means a
 * three-component profile, any other value a one-component profile. The
 * bytes are not copied: they must stay valid until PellucidClose. */
typedef struct ColorProfileInfo {
    int32_t color_kind;
    uint32_t size;
    const void* data;
} ColorProfileInfo;

/* Output modes: the type argument of PellucidSetupId. Every value that is
 * not 1 to 4 behaves as 0. */
#define PELLUCID_MODE_PLAIN            0
#define PELLUCID_MODE_ENCRYPTED        1 /* RC4-40, standard security handler */
#define PELLUCID_MODE_HIGH_COMPRESSION 2 /* handed to the conversion engine   */
#define PELLUCID_MODE_SECURE           3 /* handed to the conversion engine   */
#define PELLUCID_MODE_PDFA             4 /* handed to the conversion engine   */

/* Creator kinds of PellucidSetupId. */
#define PELLUCID_CREATOR_DEFAULT      1
#define PELLUCID_CREATOR_SYMBOL_SCAN  2 /* seeds the document digest */

/* ---- Result codes ------------------------------------------------------ */

/* Native functions. */
#define PELLUCID_FAILED 0
#define PELLUCID_OK     1

/* Append functions and the page order query. */
#define PELLUCID_APPEND_FAST          1  /* success: a file of this library      */
#define PELLUCID_APPEND_FIRMWARE      34 /* success: a file of the general layout */
#define PELLUCID_E_NULL_PATH          2  /* the path is null                      */
#define PELLUCID_E_NOT_OPEN           3  /* no document is open for append        */
#define PELLUCID_E_OPEN_FILE          4  /* a file cannot be opened (missing,     */
                                         /* read-only, in use)                    */
#define PELLUCID_E_BUSY               5  /* a document is already open            */
#define PELLUCID_E_NULL_OUT           6  /* the output pointer is null            */
#define PELLUCID_E_TOO_SHORT          7  /* the file is 8 bytes long or shorter   */
#define PELLUCID_E_NOT_PDF            8  /* no "%PDF-1." at the start             */
#define PELLUCID_E_NO_EOF             9  /* no "%%EOF"                            */
#define PELLUCID_E_NO_STARTXREF       10 /* no readable startxref line (CR LF)    */
#define PELLUCID_E_NO_TRAILER         11 /* no "trailer" before the last %%EOF    */
#define PELLUCID_E_NO_SIZE            12 /* no /Size in the last trailer          */
#define PELLUCID_E_INFO_NOT_IN_XREF   13 /* the Info object is not in the last    */
                                         /* cross-reference section               */
#define PELLUCID_E_PAGES_NOT_IN_XREF  14 /* the Pages object is not in the last   */
                                         /* cross-reference section               */
#define PELLUCID_E_INFO_TEXTS         15 /* Info lacks /CreationDate, /Creator or */
                                         /* /Producer as a literal string         */
#define PELLUCID_E_KIDS               16 /* /Kids missing, malformed or empty     */
#define PELLUCID_E_NO_MEMORY          17 /* no memory for the file image          */
#define PELLUCID_E_READ               18 /* reading the file failed               */
#define PELLUCID_E_NOTHING_APPENDED   19 /* the append close found no new page    */
#define PELLUCID_E_WRITE_PAGES        20 /* the Pages object was not written, or  */
                                         /* the insertion position is out of range */
#define PELLUCID_E_WRITE_INFO         21 /* the Info object was not written       */
#define PELLUCID_E_WRITE_XREF         22 /* the cross-reference section was not   */
                                         /* written                               */
#define PELLUCID_E_WRITE_TRAILER      23 /* the trailer was not written           */
#define PELLUCID_E_WRITE_IMAGE        24 /* the image object was not written      */
                                         /* (unknown kind, refused TIFF, short    */
                                         /* read or write)                        */
#define PELLUCID_E_WRITE_CONTENT      25 /* the content stream was not written    */
#define PELLUCID_E_WRITE_PAGE         26 /* the Page object was not written       */
#define PELLUCID_E_BAD_PAGE           27 /* null ImageInfo, zero resolution, bad  */
                                         /* object numbering, or no memory        */
#define PELLUCID_E_COUNT_MISMATCH     28 /* count differs from the page count     */
#define PELLUCID_E_NO_INFO_KEY        30 /* no /Info in the last trailer          */
#define PELLUCID_E_NO_ROOT            31 /* no /Root in the last trailer          */
#define PELLUCID_E_NO_PAGES_KEY       32 /* no /Pages at or after the catalog     */
#define PELLUCID_E_CATALOG_NOT_FOUND  33 /* the catalog is in no cross-reference  */
                                         /* section of the /Prev chain            */
#define PELLUCID_E_ENCRYPTED          35 /* the existing file is encrypted (its   */
                                         /* last trailer names /Encrypt): the     */
                                         /* update would add pages in the clear   */

/* ---- Native documents -------------------------------------------------- */

/* Opens a new document at path; fails if the file exists. Same as
 * PellucidOpenOverWrite(path, 0).
 * Returns 1, or 0 when path is null or empty, a document (native or append)
 * is already open, or the file cannot be created. */
PELLUCID_API int32_t PELLUCID_CALL PellucidOpen(const char* path);

/* Opens a new document at path. overwrite 0: fail when the file exists;
 * otherwise replace it. The path also names the document in its identifier.
 * Returns 1, or 0 as PellucidOpen. When building the document identifier
 * fails the answer is 0 but the document stays open (close it). */
PELLUCID_API int32_t PELLUCID_CALL PellucidOpenOverWrite(const char* path,
                                                        int32_t overwrite);

/* The same with a UTF-16 path. The document is named "PellucidEx.pdf" for
 * its identifier, whatever the path. */
PELLUCID_API int32_t PELLUCID_CALL PellucidOpenOverWriteW(const PellucidWChar* path,
                                                         int32_t overwrite);

/* PellucidSetupId(type, data, NULL, PELLUCID_CREATOR_DEFAULT). */
PELLUCID_API int32_t PELLUCID_CALL PellucidSetup(int32_t type, const char* data);

/* Chooses the output mode and starts the document; call once after the open,
 * before any page.
 *   type   PELLUCID_MODE_*; any value other than 1 to 4 is mode 0.
 *   data   mode 1 and 3: the password (NUL-terminated; null is the empty
 *          password); other modes: ignored.
 *   date   mode 0: the date written as creation and modification date, or
 *          null for the local time now (standard-time offset).
 *   creator_kind  PELLUCID_CREATOR_SYMBOL_SCAN seeds the document digest;
 *          any other value does not.
 * Returns 1, or 0 when no document is open, a page has been written already,
 * or writing or computing fails. A failure while writing the header or the
 * document information closes the document. */
PELLUCID_API int32_t PELLUCID_CALL PellucidSetupId(int32_t type, const char* data,
                                                  const DocumentDate* date,
                                                  int32_t creator_kind);

/* Mode 4 only: hands the colour profile to the PDF/A conversion engine.
 * Returns 1, or 0 in any other mode (nothing changes) or when the engine
 * cannot be started. */
PELLUCID_API int32_t PELLUCID_CALL PellucidSetColorProfile(const ColorProfileInfo* profile);

/* Adds one page from the image file at path, described by info.
 * Returns 1, or 0 when no document is open, info is null, a resolution is 0,
 * the image cannot be opened, the kind is not 1 or 2, the TIFF is not a
 * single-strip Group 3 fax file, or a read or write fails. A page refused
 * for its kind or its TIFF still takes its place in the object numbering;
 * the document can still be closed, but holds a broken page. A null info or
 * a zero resolution is refused before anything is written. */
PELLUCID_API int32_t PELLUCID_CALL PellucidFileWrite(const char* path, const ImageInfo* info);

/* Finishes and closes the document, and releases everything it held.
 * Returns 1, or 0 when no document is open, no page was written (modes 0
 * and 1: nothing more is written), or a write fails. The file is closed in
 * every case. */
PELLUCID_API int32_t PELLUCID_CALL PellucidClose(void);

/* ---- Appending to an existing PDF -------------------------------------- */

/* Opens the PDF at path for an incremental update and stores its page count
 * in *page_count.
 * Returns PELLUCID_APPEND_FAST (a file of this library) or
 * PELLUCID_APPEND_FIRMWARE (the general layout), naming the functions to go
 * on with; or 2 (null path), 6 (null page_count), 5 (a document is open),
 * 4 (cannot open the file), 17, 18, 7-16, 30-33 (the file does not have a
 * layout the update understands). On failure nothing is open and the file is
 * unchanged. */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendWriteOpen(const char* path,
                                                          int32_t* page_count);

/* The same with a UTF-16 path. */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendWriteOpenW(const PellucidWChar* path,
                                                           int32_t* page_count);

/* Appends one page after PELLUCID_APPEND_FAST.
 * Returns 1, or 3 (nothing open), 2 (null path), 27 (null info, zero
 * resolution, bad numbering, no memory), 4 (cannot open the image),
 * 24, 25, 26 (writing the page failed). Every failure forgets the pages
 * appended since the open. */
PELLUCID_API int32_t PELLUCID_CALL PellucidFileAppendWrite(const char* path,
                                                          const ImageInfo* info);

/* The same after PELLUCID_APPEND_FIRMWARE. */
PELLUCID_API int32_t PELLUCID_CALL PellucidFileAppendWriteForKestrelFirmRoute(
    const char* path, const ImageInfo* info);

/* Writes the update and closes the file (fast route). position -1 puts the
 * new pages after the existing ones; 0 to the page count puts them before
 * the page at that index.
 * Returns 1, or 3 (nothing open), 19 (no page appended: the file is closed
 * unchanged), 20 (position out of range, or writing the Pages object
 * failed), 21, 22, 23 (writing failed). The file is closed on every result
 * but 3. */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendClose(int32_t position);

/* The same on the firmware route. */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendCloseForKestrelFirmRoute(int32_t position);

/* ---- Page order -------------------------------------------------------- */

/* For the PDF at path, writes into out[i] (count entries) the 0-based page
 * position of the page that is i-th in ascending object-number order. Does
 * not touch the open document, and never changes the file.
 * Returns 1 or 34 (the route that read the file), or 2 (null path),
 * 6 (null out), 4 (cannot open), 17, 18, 7-11, 14, 16, 31-33 (layout not
 * understood), 28 (count is not the page count; out is untouched). */
PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageOrderToBinaryOrder(
    const PellucidWChar* path, int32_t count, int32_t* out);

#ifdef __cplusplus
}
#endif

#endif /* PELLUCID_H */
