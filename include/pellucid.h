// SPDX-License-Identifier: Apache-2.0
/*
 * pellucid.h -- turn scanned page images into PDF files.
 *
 * Each page is one full-page image. JPEG files and CCITT fax strips are
 * copied into the PDF unchanged (/DCTDecode, /CCITTFaxDecode); other
 * images (TIFF, PNG, Netpbm) are copied where PDF carries their coding and
 * re-encoded without loss otherwise. Documents can be plain, encrypted
 * with the standard security handler (RC4 40-bit in mode 1, AES-256 in
 * mode 3), compact or PDF/A (modes 2 to 4 go through the conversion
 * engine), extended by an incremental update (encrypted files too, with
 * their password), and queried for their page count and page order.
 *
 * This header, in order:
 *   Records          the caller's records and their constants
 *   Result codes     every code, grouped by meaning, each with its text
 *   Documents        PellucidDocument: create or append, add pages, close,
 *                    cancel, free; why a call failed (PellucidLastError,
 *                    PellucidDocumentLastError, PellucidResultText)
 *   Queries          page count and page order of a PDF, the image probe,
 *                    the end of the last complete revision, the version
 *   Classic          the fifteen classic functions on one process-wide
 *                    document, and the later functions beside them
 * CHANGELOG.md ("Departures from the original interface") lists where the
 * classic functions now differ from the original ones; the comments here
 * say what each function does.
 *
 * Threads: documents (PellucidDocument) are independent: any number may be
 * open at once, each used by one thread at a time (any thread, and another
 * for its next call). The queries may run on any number of threads at once.
 * The classic functions work on one process-wide document of their own:
 * call them from one thread at a time. Every function runs to completion
 * before it returns. Every failure leaves its code and a message that says
 * why on the calling thread (PellucidLastError), and for a document
 * function on the document too (PellucidDocumentLastError).
 *
 * Results: the document functions answer PELLUCID_OK or the PELLUCID_E_*
 * code of the cause. The classic native functions (open, set-up, page
 * write, close) answer PELLUCID_OK or PELLUCID_FAILED; the append functions
 * and the queries answer PELLUCID_APPEND_FAST (which is PELLUCID_OK's 1),
 * PELLUCID_APPEND_FIRMWARE or a PELLUCID_E_* code. Each function lists the
 * codes it answers, in the order of its checks.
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

/* PELLUCID_VERSION ("MAJOR.MINOR.PATCH"), PELLUCID_VERSION_MAJOR, _MINOR,
 * _PATCH and PELLUCID_VERSION_NUMBER, generated from the project version. */
#include "pellucid_version.h"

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
/* A fax TIFF has one directory; Compression 3, PhotometricInterpretation 0
 * (white is zero), one StripOffsets and one StripByteCounts value, a strip
 * of at least one byte that lies inside the file, XResolution and
 * YResolution; where present,
 * FillOrder 1 or 2 (2: the strip's bits are reversed as they are copied),
 * T4Options 0 or 4 (0 writes /EncodedByteAlign true, but only when no EOL
 * code of the strip starts inside a byte: the entry tells readers that
 * every line begins on a byte; the same holds for appended pages and the
 * flag handed to the engine), ResolutionUnit 2,
 * PageNumber 0 0, and one sample of one bit. Its pixel size and resolution
 * come from ImageInfo, not from the tags. */

/* One page image as the caller describes it. Resolutions are in pixels per
 * inch. The page size is floor(width * 100 / x_resolution) * 72 hundredths
 * of a point (likewise for the height). Width, height and both resolutions
 * must be at least 1, and each side's computation must fit in 32 bits
 * (width * 100, and the product with 72) and give more than 0.00; any other
 * record is refused before anything is written. */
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

/* Kinds of PellucidImageFacts.kind. */
#define PELLUCID_FILE_UNKNOWN 0
#define PELLUCID_FILE_JPEG    1
#define PELLUCID_FILE_TIFF    2
#define PELLUCID_FILE_PNG     3
#define PELLUCID_FILE_PNM     4 /* Netpbm: PBM, PGM, PPM */

/* What one page of an image file is (PellucidProbeImageFile). Texts are
 * NUL-terminated UTF-8. */
typedef struct PellucidImageFacts {
    int32_t kind;                /* PELLUCID_FILE_*                           */
    int32_t page_count;          /* pages in the file (0 when unreadable)     */
    int32_t width;               /* pixels, of the page asked about           */
    int32_t height;
    int32_t x_resolution_centi;  /* hundredths of a pixel per inch; 0 when    */
    int32_t y_resolution_centi;  /* the file states none                      */
    int32_t orientation;         /* EXIF or TIFF orientation, 1 to 8          */
    int32_t writable;            /* 1 when PellucidImageFileWrite takes it    */
    char description[160];       /* what the file is: "Group 4 fax TIFF"     */
    char action[160];            /* what writing does, or why it is refused   */
} PellucidImageFacts;

/* Fit modes of PellucidPageOptions.fit: how the image meets a chosen page
 * size (inside the border). */
#define PELLUCID_FIT_INTO    0 /* as large as fits whole, proportions kept   */
#define PELLUCID_FIT_FILL    1 /* covers the page, proportions kept, cropped */
#define PELLUCID_FIT_EXACT   2 /* stretched to the page                      */
#define PELLUCID_FIT_SHRINK  3 /* as INTO, but never enlarged                */
#define PELLUCID_FIT_ENLARGE 4 /* as INTO, but never shrunk                  */

/* Page options; all zero gives the image's own size from its resolution. */
typedef struct PellucidPageOptions {
    int32_t page_width;        /* hundredths of a point, as seen; 0 and 0:   */
    int32_t page_height;       /* the image's own size plus the border       */
    int32_t fit;               /* PELLUCID_FIT_*                             */
    int32_t border;            /* hundredths of a point on every side, >= 0  */
    int32_t rotate;            /* clockwise degrees, a multiple of 90, added */
                               /* to the turn the file's orientation asks    */
    int32_t resolution_centi;  /* hundredths of a pixel per inch for files   */
                               /* that state none (0: 72 pixels per inch)    */
    int32_t force_resolution;  /* 1: resolution_centi replaces the file's    */
} PellucidPageOptions;

/* Document information (PellucidCreateOptions.info, PellucidSetupDocument):
 * NUL-terminated UTF-8 texts, each null or empty for none. Written in mode
 * 0 (a mode 1 document has no information dictionary). */
typedef struct PellucidDocumentInfo {
    const char* title;
    const char* author;
    const char* subject;
    const char* keywords;
} PellucidDocumentInfo;

/* The option records of the document functions begin with their size, so
 * that they can grow: set size to sizeof the record (the caller's version
 * of it). A record from a newer header is taken when every byte it has
 * beyond this library's version is zero; a shorter record than the first
 * version, or newer fields that are set, answer PELLUCID_E_BAD_OPTIONS. A
 * null record means every field 0, which is always the default. */

/* Flags of PellucidCreateOptions.flags. */
#define PELLUCID_CREATE_REPLACE  1 /* an existing PDF at the name is replaced */
                                   /* (at the close); without it, an existing */
                                   /* file answers PELLUCID_E_EXISTS          */
#define PELLUCID_CREATE_IN_PLACE 2 /* written at its name from the start, as  */
                                   /* PellucidOpenOverWrite writes, with no   */
                                   /* temporary file and no flush at the      */
                                   /* close: a failure leaves what was        */
                                   /* written so far                          */

/* What PellucidDocumentCreate makes. */
typedef struct PellucidCreateOptions {
    uint32_t size;              /* sizeof(PellucidCreateOptions)              */
    int32_t flags;              /* PELLUCID_CREATE_*                          */
    int32_t mode;               /* PELLUCID_MODE_*, 0 to 4 (others refused)  */
    const char* password;       /* modes 1 and 3: as PellucidSetupId's data   */
    const DocumentDate* date;   /* modes 0 and 4: the document's date, null   */
                                /* for the local time now                     */
    PellucidDocumentInfo info;  /* mode 0: the document's texts               */
    const ColorProfileInfo* profile; /* mode 4: the output colour profile     */
                                     /* (required); other modes: null         */
    int32_t creator_kind;       /* mode 0: 0 for an information dictionary  */
                                /* with info's texts and pellucid as its     */
                                /* /Creator and /Producer (as                */
                                /* PellucidSetupDocument writes it); a       */
                                /* PELLUCID_CREATOR_* kind for the one       */
                                /* PellucidSetupId writes (info's texts      */
                                /* must then be null)                        */
} PellucidCreateOptions;

/* What PellucidDocumentAppend opens. */
typedef struct PellucidAppendOptions {
    uint32_t size;              /* sizeof(PellucidAppendOptions)              */
    int32_t flags;              /* 0                                          */
    const char* password;       /* an encrypted file's user or owner          */
                                /* password (as for                           */
                                /* PellucidAppendWriteOpenWithPassword), or   */
                                /* null; not kept after the call              */
    const DocumentDate* date;   /* the update's modification date, from which */
                                /* its new /ID string is made too; null for   */
                                /* the local time at the close                */
} PellucidAppendOptions;

/* One page to add. */
typedef struct PellucidAddOptions {
    uint32_t size;                 /* sizeof(PellucidAddOptions)              */
    int32_t page;                  /* the page of a multi-page file, from 0   */
    const ImageInfo* described;    /* null: the image's kind, pixel size and  */
                                   /* resolution are read from it, and any    */
                                   /* kind PellucidImageFileWrite takes is    */
                                   /* taken, placed by placement; else a JPEG */
                                   /* or fax TIFF as described, copied as     */
                                   /* PellucidFileWrite copies it (page and   */
                                   /* placement must then be 0)               */
    PellucidPageOptions placement; /* the page's size, fit, border, rotation  */
} PellucidAddOptions;

/* Flags of PellucidCloseOptions.flags. */
#define PELLUCID_CLOSE_AT_POSITION 1 /* appends: the new pages go before the  */
                                     /* page at position; without it, after  */
                                     /* the last page                         */

/* How PellucidDocumentClose ends a document. */
typedef struct PellucidCloseOptions {
    uint32_t size;              /* sizeof(PellucidCloseOptions)               */
    int32_t flags;              /* PELLUCID_CLOSE_*                           */
    int32_t position;           /* with PELLUCID_CLOSE_AT_POSITION: 0 to the  */
                                /* file's page count                          */
} PellucidCloseOptions;

/* ---- Result codes ------------------------------------------------------
 * Every code any function answers or leaves for PellucidLastError, by
 * meaning; each comment is the code's PellucidResultText, and
 * PellucidResultName gives its name. The numbers between them that are
 * not defined here (29, 37 to 39, 48 and 49) are not used. */

/* Success. */
#define PELLUCID_OK                       1    /* the call succeeded */
#define PELLUCID_APPEND_FAST              1    /* success: a file of this library's own layout (PELLUCID_OK's value) */
#define PELLUCID_APPEND_FIRMWARE          34   /* the call succeeded on a file of the general layout */

/* The classic native functions' one failure (PellucidLastError names the
 * cause). */
#define PELLUCID_FAILED                   0    /* the call failed */

/* An argument the call cannot take. */
#define PELLUCID_E_NULL_PATH              2    /* the path is null */
#define PELLUCID_E_NULL_OUT               6    /* the output pointer is null */
#define PELLUCID_E_NULL_PASSWORD          45   /* the password is null */
#define PELLUCID_E_NULL_DOCUMENT          61   /* the document is null */
#define PELLUCID_E_BAD_PAGE               27   /* the page is refused (no sound page size, or object numbers overflow) */
/* Also an option record, mode or flag this library does not take. */
#define PELLUCID_E_BAD_OPTIONS            41   /* a page index or option is out of range */
#define PELLUCID_E_BAD_DATE               59   /* the date cannot be written as a PDF date */
#define PELLUCID_E_BAD_TEXT               58   /* a document text is not UTF-8 or is too long */
#define PELLUCID_E_COUNT_MISMATCH         28   /* the count given is not the page count */

/* A call the state does not allow. */
#define PELLUCID_E_NOT_OPEN               3    /* no document is open for append */
#define PELLUCID_E_BUSY                   5    /* a document is already open */
#define PELLUCID_E_MODE                   42   /* no native document is set up */
/* A set-up after a page, a profile in a mode that takes none, a close
 * while an append is open. */
#define PELLUCID_E_CALL_ORDER             65   /* the call comes out of order */
/* Closed, cancelled, or ended by an earlier failure. */
#define PELLUCID_E_CLOSED                 62   /* the document is closed */
/* A cancelled document, an append closed with position -2 or whose
 * cancel flag was set. */
#define PELLUCID_E_CANCELLED              46   /* the append was abandoned or cancelled; the file is as it was */

/* Files, memory and the system. */
/* Missing, read-only, held by another opener, or a FIFO, device or the
 * like. */
#define PELLUCID_E_OPEN_FILE              4    /* the file cannot be opened (missing, in use, or not a regular file) */
#define PELLUCID_E_EXISTS                 63   /* the file exists, and replacing it was not asked for */
#define PELLUCID_E_READ                   18   /* reading the file failed */
/* The appends and page queries: 4 GiB or more, which no 32-bit offset of
 * the file's layout reaches. */
#define PELLUCID_E_TOO_LARGE              36   /* the file is too large */
#define PELLUCID_E_NO_MEMORY              17   /* memory ran out */
#define PELLUCID_E_FLUSH                  47   /* the update could not be put on disk; the file is as it was */
#define PELLUCID_E_PUBLISH                64   /* the finished document could not be moved into place */
#define PELLUCID_E_ENGINE                 60   /* the conversion engine failed */

/* An image the call cannot write (PellucidProbeImageFile says why). */
#define PELLUCID_E_IMAGE_REFUSED          40   /* the image cannot be written */

/* Writing the document or the update failed (or, where a function says
 * so, the piece was refused before it was written). */
#define PELLUCID_E_NOTHING_APPENDED       19   /* no page was appended */
#define PELLUCID_E_WRITE_PAGES            20   /* the Pages object was not written (or the position is out of range) */
#define PELLUCID_E_WRITE_INFO             21   /* the Info object was not written */
#define PELLUCID_E_WRITE_XREF             22   /* the cross-reference section was not written */
#define PELLUCID_E_WRITE_TRAILER          23   /* the trailer was not written */
#define PELLUCID_E_WRITE_IMAGE            24   /* the image object was not written */
#define PELLUCID_E_WRITE_CONTENT          25   /* the content stream was not written */
#define PELLUCID_E_WRITE_PAGE             26   /* the Page object was not written */

/* An existing PDF whose layout cannot be read: what the scan of its tail
 * and its last trailer found missing. */
#define PELLUCID_E_TOO_SHORT              7    /* the file is 8 bytes long or shorter */
#define PELLUCID_E_NOT_PDF                8    /* the file does not begin with %PDF-1. */
#define PELLUCID_E_NO_EOF                 9    /* the file has no %%EOF */
#define PELLUCID_E_NO_STARTXREF           10   /* the file has no readable startxref line before its last %%EOF */
#define PELLUCID_E_NO_TRAILER             11   /* the file has no trailer before its last %%EOF */
#define PELLUCID_E_NO_SIZE                12   /* the last trailer has no /Size */
#define PELLUCID_E_NO_INFO_KEY            30   /* the last trailer has no /Info */
#define PELLUCID_E_NO_ROOT                31   /* the last trailer has no /Root */
#define PELLUCID_E_CATALOG_NOT_FOUND      33   /* the catalog is in no cross-reference section */
#define PELLUCID_E_NO_PAGES_KEY           32   /* the catalog has no /Pages */
#define PELLUCID_E_PAGES_NOT_IN_XREF      14   /* the Pages object is not in the last cross-reference section */
#define PELLUCID_E_INFO_NOT_IN_XREF       13   /* the Info object is not in the last cross-reference section */
#define PELLUCID_E_KIDS                   16   /* the page tree's /Kids is missing, malformed or empty */
#define PELLUCID_E_INFO_TEXTS             15   /* Info lacks /CreationDate, /Creator or /Producer as literal strings */

/* An existing PDF whose structure is malformed, as the structure reader
 * names it (PellucidLastError gives the object number, offset or values). */
#define PELLUCID_E_BAD_XREF               50   /* a cross-reference section is malformed */
#define PELLUCID_E_XREF_LOOP              51   /* the /Prev chain of cross-reference sections loops */
#define PELLUCID_E_BAD_OBJECT             52   /* an object is malformed or not where the cross-reference section says */
#define PELLUCID_E_BAD_STREAM             53   /* a stream's length or data is malformed */
#define PELLUCID_E_UNSUPPORTED_FILTER     54   /* a cross-reference or object stream uses an unsupported filter */
#define PELLUCID_E_PAGE_TREE_LOOP         55   /* the page tree reaches a node or page twice */
#define PELLUCID_E_PAGE_COUNT             56   /* a page tree node's /Count is not the number of its pages */
/* A page tree of 256 levels, or lookups (/Length, object streams) 8
 * deep. */
#define PELLUCID_E_TOO_DEEP               57   /* objects are nested too deeply */

/* An existing PDF that is encrypted. */
#define PELLUCID_E_ENCRYPTED              35   /* the file is encrypted */
#define PELLUCID_E_BAD_PASSWORD           43   /* the password is neither the file's user nor its owner password */
/* Not the standard handler's revision 2 (40-bit RC4) or 6 (AES-256). */
#define PELLUCID_E_ENCRYPTION_UNSUPPORTED 44   /* the file's encryption is not supported */

/* ---- Documents ----------------------------------------------------------
 * A PellucidDocument is one PDF being made, or one PDF being appended to.
 * Any number may be open in a process at once; each is used by one thread
 * at a time (any thread, and another for its next call), and documents
 * share nothing the caller can see. PellucidDocumentCancel alone may be
 * called on a document while another thread is in a call on it.
 *
 *   PellucidDocumentCreate(W) or PellucidDocumentAppend(W)
 *   PellucidDocumentAddFile / PellucidDocumentAddMemory, once per page
 *   PellucidDocumentClose
 *   PellucidDocumentFree, always (after the close, or instead of it)
 *
 * Each function answers PELLUCID_OK (1) or the PELLUCID_E_* code of the
 * cause, never PELLUCID_FAILED, and a failure leaves its code and message
 * on the document (PellucidDocumentLastError) as on the calling thread
 * (PellucidLastError).
 *
 * A new document is written, unless PELLUCID_CREATE_IN_PLACE asks
 * otherwise, to a temporary file in its target's folder (".pellucid-" and
 * six letters and digits) and moved to its name only by a close that
 * succeeds, after it is on disk: nothing is ever left at the name by a
 * failing call, a free without a close, a cancel, or a process that is
 * killed (on POSIX systems a killed process may leave the temporary file,
 * which `pellucid create` removes from the folders it writes to once no
 * process holds it; Windows deletes it with the process). An append writes
 * its update at the end of the file and puts it on disk before the close
 * answers; a failure, a cancel or a free without a close cuts the file back
 * to what it was.
 *
 * The option records (PellucidCreateOptions, PellucidAppendOptions,
 * PellucidAddOptions, PellucidCloseOptions) are under "Records" above. */
typedef struct PellucidDocument PellucidDocument;

/* Starts a new document at path (narrow: as PellucidOpen takes it; W:
 * UTF-16), set up as options say (mode 4 with its profile).
 *   path      in: the PDF to make; copied.
 *   options   in: or null for a plain document dated now, written beside
 *             the target and moved into place at the close.
 *   document  out: the new document, set on PELLUCID_OK only (else null);
 *             free it with PellucidDocumentFree.
 * Returns PELLUCID_OK, or PELLUCID_E_NULL_PATH, PELLUCID_E_NULL_OUT,
 * PELLUCID_E_BAD_OPTIONS (a record, mode or flag this library does not
 * take, a profile in a mode that takes none, none in mode 4),
 * PELLUCID_E_BAD_DATE, PELLUCID_E_BAD_TEXT, PELLUCID_E_EXISTS,
 * PELLUCID_E_OPEN_FILE (the file or its temporary one cannot be created:
 * the message names the file and the system's reason), PELLUCID_E_ENGINE
 * (modes 2 to 4: the engine cannot be started), PELLUCID_E_WRITE_INFO
 * (writing the first pieces failed), PELLUCID_E_NO_MEMORY. On any failure
 * nothing is left at the name, nor beside it (with PELLUCID_CREATE_IN_PLACE:
 * what a failed PellucidOpenOverWrite or set-up leaves). */
PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentCreate(const char* path, const PellucidCreateOptions* options,
                                                         PellucidDocument** document);
PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentCreateW(const PellucidWChar* path,
                                                          const PellucidCreateOptions* options,
                                                          PellucidDocument** document);

/* Opens the PDF at path (any PDF the append open takes; encrypted ones of
 * the kinds PellucidAppendWriteOpenWithPassword takes, with the password)
 * for pages to be added by an incremental update. The file is held,
 * without sharing, until the close or the free.
 *   path      in: the existing PDF.
 *   options   in: or null for none.
 *   document  out: as for PellucidDocumentCreate.
 * Returns PELLUCID_OK, or PELLUCID_E_NULL_PATH, PELLUCID_E_NULL_OUT,
 * PELLUCID_E_BAD_OPTIONS, PELLUCID_E_BAD_DATE, or the failure codes of
 * PellucidAppendWriteOpenWithPassword (PELLUCID_E_OPEN_FILE,
 * PELLUCID_E_READ, PELLUCID_E_TOO_LARGE, PELLUCID_E_NO_MEMORY, the codes
 * of a file whose layout or structure cannot be read, PELLUCID_E_ENCRYPTED
 * without a password, PELLUCID_E_ENCRYPTION_UNSUPPORTED,
 * PELLUCID_E_BAD_PASSWORD); the file is left as it was. */
PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentAppend(const char* path, const PellucidAppendOptions* options,
                                                         PellucidDocument** document);
PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentAppendW(const PellucidWChar* path,
                                                          const PellucidAppendOptions* options,
                                                          PellucidDocument** document);

/* Adds one page from the image file at path (narrow).
 *   options  in: or null for the first page of the file, read from it and
 *            placed at its own size.
 * Returns PELLUCID_OK, or PELLUCID_E_NULL_DOCUMENT, PELLUCID_E_CLOSED,
 * PELLUCID_E_NULL_PATH, PELLUCID_E_BAD_OPTIONS, PELLUCID_E_BAD_PAGE (an
 * unsound ImageInfo), PELLUCID_E_OPEN_FILE, PELLUCID_E_IMAGE_REFUSED (the
 * image cannot be written, or contradicts described: the message says
 * how), PELLUCID_E_WRITE_IMAGE (reading the image or writing failed),
 * PELLUCID_E_ENGINE (modes 2 to 4), PELLUCID_E_CANCELLED. A page that
 * fails is not part of the document, which goes on without it, except
 * after an engine failure, which ends the document (PELLUCID_E_CLOSED from
 * then on; the close answers it too). */
PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentAddFile(PellucidDocument* document, const char* path,
                                                          const PellucidAddOptions* options);

/* The same for an image file's size bytes at data, which are read during
 * the call only (data may be null when size is 0). Returns as
 * PellucidDocumentAddFile, with PELLUCID_E_NULL_PATH for a null data with
 * a size above 0. */
PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentAddMemory(PellucidDocument* document, const void* data,
                                                            uint32_t size, const PellucidAddOptions* options);

/* The pages the document has: for an append, the file's pages and those
 * added; for a new document, those added.
 *   count  out: set on PELLUCID_OK only.
 * Returns PELLUCID_OK, PELLUCID_E_NULL_DOCUMENT or PELLUCID_E_NULL_OUT. */
PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentPageCount(const PellucidDocument* document, int32_t* count);

/* Finishes the document: a new one is written out, put on disk and moved to
 * its name (PELLUCID_CREATE_IN_PLACE: written and closed); an append's
 * update is written and put on disk (as PellucidAppendCommit). The
 * document then only answers PELLUCID_E_CLOSED; free it.
 *   options  in: or null for the new pages after the last one.
 * Returns PELLUCID_OK, or PELLUCID_E_NULL_DOCUMENT, PELLUCID_E_CLOSED,
 * PELLUCID_E_BAD_OPTIONS, PELLUCID_E_NOTHING_APPENDED (no page was added:
 * a new document is not made, an append leaves the file as it was),
 * PELLUCID_E_WRITE_PAGES, PELLUCID_E_WRITE_INFO, PELLUCID_E_WRITE_XREF,
 * PELLUCID_E_WRITE_TRAILER, PELLUCID_E_ENGINE, PELLUCID_E_FLUSH,
 * PELLUCID_E_EXISTS (a file took the name meanwhile; it is left alone),
 * PELLUCID_E_PUBLISH, PELLUCID_E_READ (an append whose file another
 * program changed past the lock), PELLUCID_E_CANCELLED, PELLUCID_E_NO_MEMORY.
 * On every failure the document is ended with nothing left at the name
 * (new documents) or the file as it was (appends; PELLUCID_E_READ: as the
 * other program left it). */
PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentClose(PellucidDocument* document,
                                                        const PellucidCloseOptions* options);

/* Asks that the document be abandoned: the call running on it (if any)
 * and every later one answer PELLUCID_E_CANCELLED (a close already past
 * its last check succeeds), and the document ends as a failed close ends
 * it. May be called from any thread at any time, and from a signal
 * handler; a null document is ignored. Returns nothing. */
PELLUCID_API void PELLUCID_CALL PellucidDocumentCancel(PellucidDocument* document);

/* Releases the document; one not closed is abandoned first (nothing at the
 * name; an append's file as it was). Null is ignored. Returns nothing. */
PELLUCID_API void PELLUCID_CALL PellucidDocumentFree(PellucidDocument* document);

/* ---- Why a call failed ------------------------------------------------- */

/* The code and message of the calling thread's last failed call into the
 * library, of any function. The code is the PELLUCID_E_* code of the
 * cause: what the function answered, or, where it answers only
 * PELLUCID_FAILED, the code that names why (PELLUCID_E_OPEN_FILE for an
 * output that cannot be created, PELLUCID_E_BAD_DATE, PELLUCID_E_BAD_PAGE
 * for an unsound ImageInfo, PELLUCID_E_IMAGE_REFUSED for an image that
 * contradicts it, PELLUCID_E_WRITE_IMAGE for a disk that is full, ...).
 * The message is PellucidLastErrorMessage's. Like errno, a later success
 * leaves both as they were.
 *   message  out: the message, UTF-8, cut to size - 1 bytes and always
 *            NUL-terminated when size > 0; may be null when size is 0.
 *   size     the bytes message holds.
 * Returns the code, 0 on a thread that never failed. */
PELLUCID_API int32_t PELLUCID_CALL PellucidLastError(char* message, int32_t size);

/* The code and message of the document's last failed call, as
 * PellucidLastError gives the thread's: 0 and "" before any failure.
 * Returns the code, or PELLUCID_E_NULL_DOCUMENT for a null document. */
PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentLastError(const PellucidDocument* document, char* message,
                                                            int32_t size);

/* The message of the calling thread's last failed call into the library:
 * what was refused and why, naming the object number, offset or values
 * where they are known ("the page tree loops at object 12 (reached twice,
 * from node 2)", "cross-reference stream 40: /W [9 9 9] is not supported
 * (each field 0 to 8 bytes)", "the title is not UTF-8 (byte 4 is 0xFF)"),
 * or the code's PellucidResultText where nothing more is known; for a
 * page that PellucidFileWrite or PellucidMemoryWrite refuses, the page (as
 * the caller counts them since the open), the file and why ("page 2
 * (a.jpg): the JPEG frame says 240 x 320 pixels, the caller says 120 x
 * 160"), and for a set-up, a date it cannot write. A call
 * that succeeds leaves it as it was; before any failure it is empty.
 * Takes no arguments and cannot fail. Returns a NUL-terminated English
 * string in thread-local storage that the caller must not change or free;
 * it stays valid until the same thread's next call into the library. */
PELLUCID_API const char* PELLUCID_CALL PellucidLastErrorMessage(void);

/* The short English text of a result code, as the comments of the codes
 * above give it ("the file does not begin with %PDF-1."); the message of a
 * failure that names nothing more is this text.
 *   code  any number.
 * Returns a NUL-terminated static string that the caller must not change
 * or free; for a number no code has, "an unknown result code" (never
 * null). Cannot fail, changes no last error, and may run on any thread. */
PELLUCID_API const char* PELLUCID_CALL PellucidResultText(int32_t code);

/* The name of a result code as this header defines it:
 * "PELLUCID_E_NOT_PDF" for 8, "PELLUCID_FAILED" for 0, "PELLUCID_OK" for 1
 * (also PELLUCID_APPEND_FAST's value), "PELLUCID_APPEND_FIRMWARE" for 34.
 *   code  any number.
 * Returns a NUL-terminated static string that the caller must not change
 * or free, or null for a number no code has. Cannot fail, changes no last
 * error, and may run on any thread. */
PELLUCID_API const char* PELLUCID_CALL PellucidResultName(int32_t code);

/* ---- Queries -----------------------------------------------------------
 * These read an existing PDF, or an image, for the call only, and need no
 * open document. They may run on any number of threads at once.
 *
 * A PDF's structure is read by the library's own reader (cross-reference
 * tables with any line ends, cross-reference and object streams, /Prev
 * chains, nested page trees, any generation). A file is of this library's
 * own layout when its trailer names /Root 1 0 R and /Info 3 0 R, object 2
 * is a flat Pages node of page objects without inherited attributes, and
 * Info holds plain strings: the page order and count queries answer
 * PELLUCID_APPEND_FAST for it, and PELLUCID_APPEND_FIRMWARE for any other
 * well-formed PDF. A malformed file is refused with the codes of "An
 * existing PDF whose layout cannot be read" and "... whose structure is
 * malformed" above; where the old scan of the tail (which reads CR LF lines
 * only) reads the file but the reader refuses it: PELLUCID_E_KIDS (a page
 * tree node malformed), PELLUCID_E_NO_PAGES_KEY (no catalog with /Pages),
 * PELLUCID_E_NO_ROOT (trailer malformed), PELLUCID_E_ENCRYPTED, and
 * PELLUCID_E_BAD_XREF to PELLUCID_E_TOO_DEEP. The same codes answer where
 * the old scan stops at a tail it does not read (PELLUCID_E_NO_STARTXREF
 * or PELLUCID_E_NO_TRAILER: LF line ends, a cross-reference stream) and the
 * reader finds the section the tail points to, and where the scan finds no
 * catalog (PELLUCID_E_CATALOG_NOT_FOUND) because a section, object or
 * stream is malformed. PellucidLastError names the cause. */

/* The number of pages of the PDF at path (the pages of its page tree),
 * opening the file for reading only (no sharing), for the call.
 *   path   the PDF, UTF-16.
 *   count  out: the page count, set on success only.
 * Returns PELLUCID_APPEND_FAST or PELLUCID_APPEND_FIRMWARE (the library's
 * own layout, or any other), or PELLUCID_E_NULL_PATH, PELLUCID_E_NULL_OUT,
 * PELLUCID_E_OPEN_FILE (missing, in use), PELLUCID_E_NO_MEMORY, and the
 * codes of PellucidGetPageOrderToBinaryOrder for a malformed file. */
PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageCount(const PellucidWChar* path, int32_t* count);

/* PellucidGetPageCount for a file that may be encrypted. Without a
 * password (null) an encrypted file's pages are counted when its page tree
 * can be read without one (its dictionaries are in the file, not in
 * encrypted object streams); otherwise PELLUCID_E_ENCRYPTED. With a
 * password, an encrypted file of the kinds PellucidAppendWriteOpenWithPassword
 * takes is read with the key it gives (its object streams decrypted); an
 * unencrypted file is counted as PellucidGetPageCount counts it, the
 * password unused.
 *   path      the PDF, UTF-16; opened for reading only, for the call.
 *   password  in: the user or owner password, NUL-terminated, or null;
 *             not kept after the call.
 *   count     out: the page count, set on success only.
 * Returns PELLUCID_APPEND_FAST or PELLUCID_APPEND_FIRMWARE (as
 * PellucidGetPageCount), or in this order of checks:
 * PELLUCID_E_NULL_PATH, PELLUCID_E_NULL_OUT, PELLUCID_E_OPEN_FILE, then the
 * codes of PellucidGetPageCount for a malformed file, PELLUCID_E_ENCRYPTED
 * (no password, and the tree is in encrypted object streams),
 * PELLUCID_E_ENCRYPTION_UNSUPPORTED, PELLUCID_E_BAD_PASSWORD, PELLUCID_E_READ
 * (a crypto call failed), PELLUCID_E_NO_MEMORY. */
PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageCountWithPassword(const PellucidWChar* path,
                                                                   const char* password, int32_t* count);

/* PellucidGetPageOrderToBinaryOrder for a file opened for reading only (no
 * sharing), so a read-only file is served: pages in the order of the page
 * tree, however nested, mapped by page object number.
 *   path   the PDF, UTF-16.
 *   count  the number of pages expected, and of entries in out.
 *   out    out: written wholly on success, untouched otherwise.
 * Returns PELLUCID_APPEND_FAST or PELLUCID_APPEND_FIRMWARE (the library's
 * own layout, or any other), or PELLUCID_E_NULL_PATH, PELLUCID_E_NULL_OUT,
 * PELLUCID_E_OPEN_FILE (missing, in use), PELLUCID_E_NO_MEMORY, the codes
 * of PellucidGetPageOrderToBinaryOrder for a malformed file, and
 * PELLUCID_E_COUNT_MISMATCH (count is not the page count). */
PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageOrderReadOnly(
    const PellucidWChar* path, int32_t count, int32_t* out);

/* PellucidGetPageOrderReadOnly for a file that may be encrypted, read as
 * PellucidGetPageCountWithPassword reads it.
 *   path      the PDF, UTF-16; opened for reading only, for the call.
 *   password  in: as for PellucidGetPageCountWithPassword, or null.
 *   count     the number of pages expected, and of entries in out.
 *   out       out: written wholly on success, untouched otherwise.
 * Returns as PellucidGetPageCountWithPassword, and PELLUCID_E_COUNT_MISMATCH
 * (count is not the page count). */
PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageOrderWithPassword(const PellucidWChar* path,
                                                                   const char* password, int32_t count,
                                                                   int32_t* out);

/* Describes page (0-based) of the image file at path without writing
 * anything; needs no open document.
 *   path   the image file; read only.
 *   page   0 for the first page.
 *   facts  out: filled on every result but PELLUCID_E_NULL_PATH,
 *          PELLUCID_E_NULL_OUT and PELLUCID_E_BAD_OPTIONS.
 * Returns PELLUCID_OK (the page can be written), PELLUCID_E_IMAGE_REFUSED
 * (facts->action says why), PELLUCID_E_NULL_PATH, PELLUCID_E_NULL_OUT,
 * PELLUCID_E_BAD_OPTIONS (page < 0), PELLUCID_E_OPEN_FILE. */
PELLUCID_API int32_t PELLUCID_CALL PellucidProbeImageFile(const char* path, int32_t page,
                                                         PellucidImageFacts* facts);

/* Where the last complete revision of the PDF at path ends. An append
 * writes its objects first and its trailer and %%EOF last, so an
 * interrupted one leaves bytes after the last complete revision. This finds
 * where that revision ends, reading the file only (opened for reading, no
 * sharing): after the last "%%EOF" preceded by its startxref line whose
 * revision the structure reader opens (cross-reference sections and
 * trailer sound; an encrypted file counts), and after the white space that
 * follows it. A "%%EOF" without a startxref line before it (inside the
 * bytes of an unfinished update) is passed over. A last revision whose end
 * is cut short after its startxref line (its "%%EOF" missing or partly
 * there) is complete when the reader reads it and finds every object its
 * last section lists: *length is then the file's size, and an append writes
 * the rest of the marker before its update. The file is never changed;
 * cutting it to *length is the caller's choice.
 *   path    the PDF, UTF-16.
 *   length  out: the length in bytes of the file up to the end of its last
 *           complete revision: the file's size when nothing follows it but
 *           white space. Set on success only.
 * Returns PELLUCID_OK, PELLUCID_E_NULL_PATH, PELLUCID_E_NULL_OUT,
 * PELLUCID_E_OPEN_FILE (missing, in use), PELLUCID_E_TOO_SHORT (8 bytes or
 * fewer), PELLUCID_E_NOT_PDF (no "%PDF-" at the start), PELLUCID_E_NO_EOF
 * (no "%%EOF" after a startxref line anywhere), PELLUCID_E_CATALOG_NOT_FOUND
 * (the last such revision is malformed: nothing can be said safely),
 * PELLUCID_E_NO_STARTXREF (the file ends with a whole cross-reference
 * section or trailer whose startxref line is cut short or missing: that
 * revision is neither complete nor to be cut off), PELLUCID_E_READ,
 * PELLUCID_E_NO_MEMORY, PELLUCID_E_TOO_LARGE (a size beyond 2^63 - 1). */
PELLUCID_API int32_t PELLUCID_CALL PellucidFindCompleteLength(const PellucidWChar* path, int64_t* length);

/* The version of the library that is loaded, as "MAJOR.MINOR.PATCH" (the
 * PELLUCID_VERSION it was built with; compare it with the header's to find
 * a library older than the program). Takes no arguments and cannot fail.
 * Returns a NUL-terminated static string that the caller must not change or
 * free; it stays valid while the library is loaded. */
PELLUCID_API const char* PELLUCID_CALL PellucidVersion(void);

/* ---- Classic: native documents ------------------------------------------
 * The fifteen classic functions (the native open, set-up, page write and
 * close; the append open, page writes and close of both routes; the page
 * order query) and the later functions that work beside them, all on one
 * process-wide document: call them from one thread at a time (the page
 * order query alone touches no document and may run on any thread). They
 * keep their signatures and, for sound input, every byte they write; new
 * programs use the document functions above.
 *
 * Calling order for a new document:
 *   PellucidOpen / PellucidOpenOverWrite / PellucidOpenOverWriteW
 *   PellucidSetupId, PellucidSetup or PellucidSetupDocument
 *                                    (mode 4: then PellucidSetColorProfile)
 *   PellucidFileWrite, PellucidMemoryWrite or PellucidImageFileWrite, once
 *                                    per page, in any mix
 *   PellucidClose
 * Calling order for an append to an existing PDF:
 *   PellucidAppendWriteOpen / PellucidAppendWriteOpenW /
 *   PellucidAppendWriteOpenWithPassword
 *   PELLUCID_APPEND_FAST:      PellucidFileAppendWrite, PellucidMemoryAppendWrite
 *                              or PellucidImageFileAppendWrite ...,
 *                              PellucidAppendClose (or PellucidAppendCommit)
 *   PELLUCID_APPEND_FIRMWARE:  PellucidFileAppendWriteForKestrelFirmRoute,
 *                              PellucidMemoryAppendWriteForKestrelFirmRoute
 *                              or PellucidImageFileAppendWrite ...,
 *                              PellucidAppendCloseForKestrelFirmRoute (or
 *                              PellucidAppendCommit)
 *
 * The native functions answer PELLUCID_OK or PELLUCID_FAILED, and leave
 * the code of the cause for PellucidLastError. */

/* Opens a new document at path; fails if the file exists. Same as
 * PellucidOpenOverWrite(path, 0).
 * Returns PELLUCID_OK, or PELLUCID_FAILED when path is null or empty, a
 * document (native or append) is already open, or the file cannot be
 * created. A path naming anything but a regular file (a FIFO, a device) is
 * refused at once, never waited on and never written. */
PELLUCID_API int32_t PELLUCID_CALL PellucidOpen(const char* path);

/* Opens a new document at path. overwrite 0: fail when the file exists;
 * otherwise replace it. The path also names the document in its identifier,
 * which holds 16 bytes from the system's random source besides, so that
 * every open gives a new identifier (and an encrypted document a new key).
 * Returns PELLUCID_OK, or PELLUCID_FAILED as PellucidOpen. When building
 * the document identifier fails the answer is PELLUCID_FAILED but the
 * document stays open (close it). */
PELLUCID_API int32_t PELLUCID_CALL PellucidOpenOverWrite(const char* path,
                                                        int32_t overwrite);

/* The same with a UTF-16 path. The document is named "PellucidEx.pdf" for
 * its identifier, whatever the path. Returns as PellucidOpenOverWrite. */
PELLUCID_API int32_t PELLUCID_CALL PellucidOpenOverWriteW(const PellucidWChar* path,
                                                         int32_t overwrite);

/* PellucidSetupId(type, data, NULL, PELLUCID_CREATOR_DEFAULT), with its
 * results (PELLUCID_OK or PELLUCID_FAILED). */
PELLUCID_API int32_t PELLUCID_CALL PellucidSetup(int32_t type, const char* data);

/* Chooses the output mode and starts the document; call once after the open,
 * before any page.
 *   type   PELLUCID_MODE_*; any value other than 1 to 4 is mode 0.
 *   data   mode 1 and 3: the password (NUL-terminated; null is the empty
 *          password); other modes: ignored. In mode 1 it is both the user
 *          and the owner password, only its first 32 bytes count, and an
 *          empty (or null) password gives a document that readers open
 *          without asking. The library keeps no copy of it.
 *   date   mode 0: the date written as creation and modification date, or
 *          null for the local time now with the offset from UTC in force
 *          at that moment (daylight saving time included when it applies,
 *          e.g. 080000-04'00' for 12:00 UTC in New York in July). Mode 4:
 *          the date handed to the PDF/A engine, so that the same pages and
 *          date give the same document; null for the local time of
 *          PellucidSetColorProfile (with the offset in force then). Modes
 *          1 to 3: ignored.
 *   creator_kind  PELLUCID_CREATOR_SYMBOL_SCAN seeds the document digest;
 *          any other value does not.
 * Returns PELLUCID_OK, or PELLUCID_FAILED when no native document is open (a
 * document open for append is left as it is), a page has been written
 * already, a conversion engine already runs for this document (nothing
 * changes), the date (modes 0 and 4) cannot be written as a PDF date (year
 * 0-9999, month 1-12, a day the month has, hours 0-23, minutes and seconds
 * 0-59, an offset under 24 hours; refused before anything is written, and
 * the document stays as it was for another set-up), or writing or computing
 * fails (running out of memory included).
 * In modes 0 and 1 a failure while writing the header or the document
 * information, or while computing the keys, closes the document. A repeated
 * set-up (before any page) writes its pieces again; in mode 1 O, U and the
 * key are rebuilt from its own password. */
PELLUCID_API int32_t PELLUCID_CALL PellucidSetupId(int32_t type, const char* data,
                                                  const DocumentDate* date,
                                                  int32_t creator_kind);

/* PellucidSetupId(type, password, date, PELLUCID_CREATOR_DEFAULT) for a
 * document of image files: in mode 0 the information dictionary carries
 * info's texts, and /Creator and /Producer name pellucid and its version.
 *   info  null for no texts.
 * Returns PELLUCID_OK, PELLUCID_E_BAD_TEXT when a text of info is not
 * UTF-8 or is longer than 4096 bytes (nothing is written and the document
 * stays open for another set-up; PellucidLastErrorMessage names the field
 * and the byte), or PELLUCID_FAILED as PellucidSetupId. */
PELLUCID_API int32_t PELLUCID_CALL PellucidSetupDocument(int32_t type, const char* password,
                                                        const DocumentDate* date,
                                                        const PellucidDocumentInfo* info);

/* Mode 4 only: hands the colour profile to the PDF/A conversion engine.
 * Returns PELLUCID_OK, or PELLUCID_FAILED in any other mode or while an
 * append is open (nothing changes), when profile is null or an engine already
 * runs for this document (nothing changes), or when the engine cannot be
 * started (the document can then only be closed). */
PELLUCID_API int32_t PELLUCID_CALL PellucidSetColorProfile(const ColorProfileInfo* profile);

/* Adds one page from the image file at path, described by info.
 * Returns PELLUCID_OK, or PELLUCID_FAILED when no native document is open (a
 * document open for append is left as it is), info is null, no set-up has
 * succeeded yet, info gives no sound page size (see ImageInfo), the image
 * cannot be opened (missing, not a regular file, or held by a writer:
 * images are opened with read sharing, so conversions that share an image
 * run side by side), the kind is not 1 or 2, the TIFF is not a single-strip
 * Group 3 fax file (or its strip holds 0 bytes, a page that would draw
 * nothing), its ImageWidth or ImageLength is not info's width and height,
 * a file of some bytes given as a JPEG does not start as one, has no frame
 * header, has a frame header (SOF) that states another pixel size than
 * info's (a frame height of 0, to be given by a DNL marker, is taken as
 * info's), has no scan data after its frame (no SOS marker, or nothing
 * but EOI after it), or is truncated (no end-of-image marker FF D9 after
 * the scan data; zero padding, a second image or a trailer of any length
 * may follow it); an empty file still gives an empty stream, and the
 * resolution is always info's. A JPEG page's colour space follows its
 * frame header (grey, CMYK or RGB). Also when a read or write fails (a
 * failed read or seek while looking for a JPEG's frame header fails the
 * page, rather than writing it as /DeviceRGB), or memory runs out. A null
 * info, a missing set-up, an unsound page size, an image that contradicts
 * info and a JPEG without scan data or truncated are refused before
 * anything is written. A page that fails once its image is open still
 * takes its place in the object numbering (the pages after it keep their
 * numbers), but it is not part of the document: the close writes its
 * three objects as free entries and leaves it out of /Kids and /Count, so
 * the document holds exactly the pages that answered PELLUCID_OK.
 * Modes 2 to 4: the bytes go to the conversion engine. A kind other than 1
 * or 2, an unsound page size, a non-empty file given as a JPEG that is not
 * one of info's pixel size with scan data and its end (as above), or a fax
 * TIFF of another pixel size than info's is refused before the engine sees
 * anything and the engine keeps running; any other failure (refused TIFF,
 * failed read, the engine's refusal) drops the engine, and every later page
 * and the close answer PELLUCID_FAILED. */
PELLUCID_API int32_t PELLUCID_CALL PellucidFileWrite(const char* path, const ImageInfo* info);

/* PellucidFileWrite for an image file the caller has read whole into
 * memory (a scanning application's buffer, or a file a probe has read
 * already): the page is written exactly as PellucidFileWrite writes the
 * file of these bytes, in every mode, with the same checks and results,
 * and nothing is opened or read.
 *   data  in: the file's bytes (a JPEG file, or a TIFF whose one strip is
 *         CCITT Group 3 one-dimensional, as PellucidFileWrite takes them);
 *         read during the call only, and not kept. May be null when size
 *         is 0 (an empty file, as PellucidFileWrite writes one).
 *   size  the number of bytes at data.
 *   info  in: the page, as for PellucidFileWrite.
 * Returns PELLUCID_OK, or PELLUCID_FAILED in the cases PellucidFileWrite
 * answers it and for a null data with a size above 0. */
PELLUCID_API int32_t PELLUCID_CALL PellucidMemoryWrite(const void* data, uint32_t size, const ImageInfo* info);

/* Adds page (0-based) of an image file of any kind at path as one page of
 * the open document, placed by options (null: all zero). The kind, pixel
 * size and resolution are read from the file itself; the page is written
 * without loss: coded data is copied wherever PDF carries it (JPEG; CCITT
 * fax strips; PNG image data), and everything else is decoded and
 * re-encoded losslessly (bilevel as Group 4, the rest as Flate). Builds
 * without libtiff and libpng (the Windows DLL) take JPEG, Netpbm, the
 * one-strip Group 3 fax TIFF and the PNG files whose data is copied, and
 * refuse the rest by name.
 * A TIFF file stays open for reading (shared with other readers) after the
 * call, so that its next page written reads it on from there; a page of
 * another file, a failed page and the document's close (or its end by a
 * failure) close it. A file replaced or changed under the same path (its
 * file number, size or modification time differs) is opened afresh. The
 * same holds for PellucidImageFileAppendWrite until the append's close.
 * Returns PELLUCID_OK, or in this order of checks: PELLUCID_E_MODE (no
 * native document is open, or it is not set up), PELLUCID_E_NULL_PATH,
 * PELLUCID_E_BAD_OPTIONS (page < 0, a fit mode, border, rotation or page
 * size out of range, or a page the options leave no room for),
 * PELLUCID_E_OPEN_FILE, PELLUCID_E_IMAGE_REFUSED; these write nothing.
 * Then PELLUCID_E_BAD_PAGE (no memory), PELLUCID_E_WRITE_IMAGE (reading the
 * image or writing failed; pages that are re-encoded are decoded while they
 * are written, so damaged image data is found here). After a write failure
 * the page keeps its object numbers but is left out of the document, which
 * closes without it.
 * In modes 2 to 4 the conversion engine writes the page, and after the
 * checks above the result is PELLUCID_OK or PELLUCID_FAILED. JPEG files and
 * one-dimensional Group 3 fax that fill their page upright reach it as
 * pages of PellucidFileWrite do; every other page as a ready PDF image, a
 * format of our engine's own (vornex.h). A page the engine refuses at its
 * start (an engine that does not know that format; ours in mode 4 for a
 * soft mask, 16-bit samples, or colour the output profile does not serve)
 * answers PELLUCID_FAILED and is left out, and the document goes on; any
 * other engine failure ends the document as for PellucidFileWrite (later
 * pages and the close answer PELLUCID_FAILED). Compact documents (mode 2)
 * hold bilevel pages as Group 4 and keep the rest without loss. */
PELLUCID_API int32_t PELLUCID_CALL PellucidImageFileWrite(const char* path, int32_t page,
                                                         const PellucidPageOptions* options);

/* Finishes and closes the native document, and releases everything it held.
 * Returns PELLUCID_OK, or PELLUCID_FAILED when no document is open, no page
 * was written (modes 0 and 1: nothing more is written; likewise when every
 * page failed), a write fails, memory runs out, or the system reports a
 * failure closing the file (what was written may then not all be in it);
 * the file is closed and everything released in every one of these cases,
 * so a second close answers PELLUCID_FAILED and writes nothing. While an
 * append is open it answers PELLUCID_FAILED and leaves the append open and
 * as it is: end it with the append close of its route. */
PELLUCID_API int32_t PELLUCID_CALL PellucidClose(void);

/* ---- Classic: appending to an existing PDF ----------------------------- */

/* Opens the PDF at path for an incremental update and stores its page count
 * (the pages of its page tree) in *page_count. The file stays open,
 * without sharing, until the append close.
 *   path        the existing PDF; it must be writable and not in use.
 *   page_count  out: the page count, set on success only.
 * The file's structure is read first, by the reader of "Queries" above
 * (any line ends, cross-reference streams, object streams, nested page
 * trees). A file of this library's own layout that the old scan of its
 * tail also reads (CR LF lines, 20-byte cross-reference entries) opens by
 * the fast route; every other well-formed PDF opens by the firmware route:
 * its own update where the layout is plain (a cross-reference table that
 * the old scan reads, a flat tree, no inherited attributes, plain Info
 * strings), the general update otherwise. The general update places the
 * new pages under a new Pages node at the position counted in real pages,
 * gives that node and its ancestors new versions with their /Count, keeps
 * every Info entry token for token with a new /ModDate, and writes the
 * section in the file's own form (a table or a cross-reference stream)
 * with /Prev, /ID (first element kept; an indirect /ID, such as Quartz
 * writes, as the same reference) and /Size as the standard counts it. Both
 * pairs of page and close functions serve such a file alike.
 * Returns PELLUCID_APPEND_FAST (go on with PellucidFileAppendWrite and
 * PellucidAppendClose) or PELLUCID_APPEND_FIRMWARE (go on with the
 * ...ForKestrelFirmRoute pair). Otherwise nothing is open and the file is
 * unchanged, and the answer is, in the order of the checks:
 *   PELLUCID_E_NULL_PATH          path is null
 *   PELLUCID_E_NULL_OUT           page_count is null
 *   PELLUCID_E_BUSY               a document is open
 *   PELLUCID_E_OPEN_FILE          the file cannot be opened (also when it is
 *                                 not a regular file: a FIFO, a device)
 *   PELLUCID_E_READ               the file's size cannot be had
 *   PELLUCID_E_TOO_LARGE          the file is 4 GiB or larger
 *   PELLUCID_E_NO_MEMORY          no memory for the file image or its Kids
 * then, from the firmware route (a file whose last trailer names /Encrypt
 * answers PELLUCID_E_ENCRYPTED on either route as soon as the trailer is
 * found, by the old scan or by the structure reader):
 *   PELLUCID_E_READ               reading the file failed (on either
 *                                 route: a failed read never sends the
 *                                 file to the other route)
 *   PELLUCID_E_TOO_SHORT          8 bytes or fewer
 *   PELLUCID_E_NOT_PDF            no "%PDF-1." at the start
 *   PELLUCID_E_NO_EOF             no %%EOF
 *   PELLUCID_E_NO_STARTXREF       no CR LF startxref line
 *   PELLUCID_E_NO_TRAILER         no trailer
 *   PELLUCID_E_ENCRYPTED          the last trailer names /Encrypt: pages in
 *                                 the clear would corrupt an encrypted file
 *   PELLUCID_E_NO_SIZE            no /Size number in the last trailer
 *   PELLUCID_E_NO_INFO_KEY        no /Info number there (0 counts as none)
 *   PELLUCID_E_NO_ROOT            no /Root number there (0 counts as none)
 *   PELLUCID_E_CATALOG_NOT_FOUND  the catalog is not found
 *   PELLUCID_E_NO_PAGES_KEY       no /Pages number in it (0 counts as none)
 *   PELLUCID_E_PAGES_NOT_IN_XREF  the Pages object is not found
 *   PELLUCID_E_INFO_NOT_IN_XREF   the Info object is not found
 *   PELLUCID_E_KIDS               /Kids missing, malformed or empty
 *   PELLUCID_E_INFO_TEXTS         Info texts missing
 * where the old scan of the file fails as well as the reader, and the codes
 * of "Queries" above where the reader alone refuses it.
 * The firmware route's own update appends CR LF to a file that does not
 * end with it; the general update and the fast route add a line end only
 * to a file that ends without one (and the rest of the last "%%EOF" where
 * it is cut short). */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendWriteOpen(const char* path,
                                                          int32_t* page_count);

/* The same with a UTF-16 path, with the same results. */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendWriteOpenW(const PellucidWChar* path,
                                                           int32_t* page_count);

/* PellucidAppendWriteOpen for a file that may be encrypted: an encrypted
 * file of the standard security handler's revision 2 (40-bit RC4, as
 * PELLUCID_MODE_ENCRYPTED writes it) or revision 6 (AES-256, /V 5 with the
 * /AESV3 crypt filter for strings and streams, as PELLUCID_MODE_SECURE
 * writes it) is opened when password is its user or its owner password
 * (revision 6: and /Perms confirms the file key it gives); the page writes
 * and the close of the firmware route (or of either pair, as for any file
 * answered PELLUCID_APPEND_FIRMWARE) then write the new image, content and
 * Page objects, the new Pages nodes and the new Info object encrypted
 * (Info's strings too): under their object keys with RC4, under the file
 * key with AES-256-CBC, a random 16-byte vector before and PKCS#7 padding
 * after each string and stream; XMP metadata gets a new version with the
 * modification date, encrypted as the file's was. Objects in encrypted
 * object streams (the page tree, Info) are read by decrypting their
 * stream, and their new versions get their strings encrypted. The trailer
 * of the update keeps /Encrypt and /ID as they were. An unencrypted file
 * is opened as PellucidAppendWriteOpen opens it, the password unused.
 *   path        the PDF, UTF-8 (POSIX) or the ANSI code page (Windows).
 *   password    in: the password, NUL-terminated; only its first 32 bytes
 *               count for RC4, its first 127 for AES-256 (UTF-8, taken as
 *               it is: no SASLprep normalisation). Not kept after the call.
 *   page_count  out: the number of pages of the file.
 * Returns PELLUCID_APPEND_FIRMWARE (an encrypted file, opened), the results
 * of PellucidAppendWriteOpen for an unencrypted file, or in this order of
 * checks: PELLUCID_E_NULL_PATH, PELLUCID_E_NULL_OUT,
 * PELLUCID_E_NULL_PASSWORD, PELLUCID_E_BUSY, PELLUCID_E_OPEN_FILE, then the
 * codes of PellucidAppendWriteOpen for a malformed file,
 * PELLUCID_E_ENCRYPTION_UNSUPPORTED (another handler, revision or key
 * length: AES-128, AES-256 of revision 5, crypt filters other than one
 * /AESV3 for both strings and streams; a revision 6 /Perms that does not
 * confirm the key), PELLUCID_E_BAD_PASSWORD,
 * PELLUCID_E_READ (a crypto call failed), PELLUCID_E_NO_MEMORY. On every
 * failure the file is closed unchanged. */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendWriteOpenWithPassword(const char* path, const char* password,
                                                                      int32_t* page_count);

/* Appends one page after PELLUCID_APPEND_FAST: its image, content and Page
 * objects go after the end of the file, numbered from the file's /Size + 1
 * (three per page), its image named after the existing pages' (/ImK+1 ...).
 *   path  the image file (JPEG, or single-strip Group 3 fax TIFF); read only.
 *   info  its kind, pixel size and resolution; both resolutions non-zero.
 * Returns PELLUCID_APPEND_FAST, or in this order of checks:
 *   PELLUCID_E_NOT_OPEN       no document is open for append (a document
 *                             opened for native writing is left as it is)
 *   PELLUCID_E_NULL_PATH      path is null
 *   PELLUCID_E_BAD_PAGE       null info or no sound page size (see
 *                             ImageInfo), refused before anything is
 *                             written
 *   PELLUCID_E_OPEN_FILE      the image cannot be opened
 *   PELLUCID_E_BAD_PAGE       the object numbers would be 4 or less, or
 *                             beyond 2^31 - 1, or no memory
 *   PELLUCID_E_WRITE_IMAGE    writing the image object failed (also for an
 *                             unknown kind, a refused TIFF, a non-empty
 *                             file given as a JPEG that does not start as
 *                             one, and, refused before anything is
 *                             written: a JPEG with no frame header, one
 *                             whose frame states another pixel size than
 *                             info's or with no scan data after its frame,
 *                             a truncated JPEG (no end-of-image marker),
 *                             a fax TIFF whose ImageWidth or ImageLength
 *                             is not info's; or no memory)
 *   PELLUCID_E_WRITE_CONTENT  writing the content stream failed
 *   PELLUCID_E_WRITE_PAGE     writing the Page object failed
 * A failure leaves the pages appended before it in the update. A page that
 * fails in writing its objects (the last three codes) keeps its three
 * object numbers and its image name, but the close writes its objects as
 * free entries and leaves it out of /Kids and /Count; the failures before
 * take no numbers. */
PELLUCID_API int32_t PELLUCID_CALL PellucidFileAppendWrite(const char* path,
                                                          const ImageInfo* info);

/* The same after PELLUCID_APPEND_FIRMWARE: the Page object's /Parent is the
 * file's own Pages object. After PELLUCID_APPEND_FAST no Pages number is
 * known: the image and content objects are written and the answer is
 * PELLUCID_E_WRITE_PAGE. Returns PELLUCID_APPEND_FAST on success (the
 * append functions' one success code) and otherwise as
 * PellucidFileAppendWrite. */
PELLUCID_API int32_t PELLUCID_CALL PellucidFileAppendWriteForKestrelFirmRoute(
    const char* path, const ImageInfo* info);

/* PellucidFileAppendWrite and PellucidFileAppendWriteForKestrelFirmRoute
 * for an image file's bytes in memory, as PellucidMemoryWrite is
 * PellucidFileWrite's: the same objects, checks and results, and nothing
 * is opened or read; PELLUCID_E_NULL_PATH answers a null data with a size
 * above 0, and PELLUCID_E_OPEN_FILE never comes. */
PELLUCID_API int32_t PELLUCID_CALL PellucidMemoryAppendWrite(const void* data, uint32_t size,
                                                            const ImageInfo* info);
PELLUCID_API int32_t PELLUCID_CALL PellucidMemoryAppendWriteForKestrelFirmRoute(const void* data, uint32_t size,
                                                                               const ImageInfo* info);

/* Appends page (0-based) of an image file of any kind at path (as
 * PellucidImageFileWrite takes it) to the PDF opened by
 * PellucidAppendWriteOpen or PellucidAppendWriteOpenW, placed by options
 * (null: all zero), after either route's open; finish with the close of
 * that route (PellucidAppendClose after PELLUCID_APPEND_FAST,
 * PellucidAppendCloseForKestrelFirmRoute after PELLUCID_APPEND_FIRMWARE).
 * The page is numbered after the pages appended so far, its Page object's
 * /Parent is the file's Pages object.
 * Returns PELLUCID_APPEND_FAST, or in this order of checks:
 * PELLUCID_E_NOT_OPEN (no document is open for append), PELLUCID_E_NULL_PATH,
 * PELLUCID_E_BAD_OPTIONS, PELLUCID_E_OPEN_FILE, PELLUCID_E_IMAGE_REFUSED,
 * PELLUCID_E_BAD_PAGE (object numbers beyond 2^31 - 1); these write nothing.
 * PELLUCID_E_WRITE_IMAGE (reading the image or writing failed): the page
 * keeps its object numbers but is left out of the update, as a failed page
 * of the other append writes is. */
PELLUCID_API int32_t PELLUCID_CALL PellucidImageFileAppendWrite(const char* path, int32_t page,
                                                               const PellucidPageOptions* options);

/* Writes the update and closes the file (fast route): a new Pages object
 * (a flat /Kids list with the new pages as one block), a new Info object
 * (the old /CreationDate, /Creator and /Producer, and /ModDate now in local
 * time with the offset in force at that moment, daylight saving time
 * included), a cross-reference section and a trailer with /Prev.
 *   position  -1 puts the new pages after the existing ones; 0 to the page
 *             count puts them before the page at that index.
 *             The new pages are those whose write answered
 *             PELLUCID_APPEND_FAST.
 * Returns PELLUCID_APPEND_FAST, or
 *   PELLUCID_E_NOT_OPEN          no document is open for append (a document
 *                                opened for native writing is left open and
 *                                as it is)
 *   PELLUCID_E_NOTHING_APPENDED  no page appended, or every one failed
 *   PELLUCID_E_WRITE_PAGES       position out of range, refused before
 *                                anything is written; writing the Pages
 *                                object failed; or no memory
 *   PELLUCID_E_WRITE_INFO        writing the Info object failed
 *   PELLUCID_E_WRITE_XREF        writing the cross-reference section failed
 *   PELLUCID_E_WRITE_TRAILER     writing the trailer failed, or the system
 *                                reported a failure closing the file after
 *                                the update was written (the file can then
 *                                no longer be cut back)
 * The file is closed on every result but PELLUCID_E_NOT_OPEN. On every
 * failure (PELLUCID_E_NOTHING_APPENDED included) the file is first cut back
 * to the length it had when the append open took it, so it is byte for
 * byte what it was before the open (the CR LF the firmware route's open may
 * add goes too), and nothing is left to clean up. To abandon an append,
 * close it with position -2: PELLUCID_E_WRITE_PAGES, and the file is as it
 * was. */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendClose(int32_t position);

/* The same on the firmware route, with the file's own Root, Pages and Info
 * numbers. After PELLUCID_APPEND_FAST no Pages number is known: the answer
 * is PELLUCID_E_WRITE_PAGES, with nothing written. */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendCloseForKestrelFirmRoute(int32_t position);

/* The append close for callers that must know the update is on disk, and
 * that may have to abandon it at any moment (an interrupt): closes the
 * append opened by any of the append opens, on the route the open answered
 * (either pair of page writers may have been used, as for a file answered
 * PELLUCID_APPEND_FIRMWARE), and writes the update as PellucidAppendClose
 * does. Before the file is let go, the update is flushed to disk (fsync;
 * FlushFileBuffers on Windows), so that while it is on its way no other
 * opener can append to the file, and a failure or a cancel still finds the
 * file held: on every failure the file is cut back to its length at the
 * open, that is flushed too, and only then is it let go, so nothing but
 * this append's own bytes is ever taken away.
 *   position  as for PellucidAppendClose; -2 abandons the append.
 *   cancel    in: null, or a flag that the caller may set (non-zero) at any
 *             time during the call, from another thread or a signal
 *             handler; it is read before the update is written and again
 *             after the flush, and when set the append is abandoned. A flag
 *             set after the last read leaves the update in place (the call
 *             then answers PELLUCID_APPEND_FAST). Read, never written.
 * Returns PELLUCID_APPEND_FAST on success, whichever the route,
 * PELLUCID_E_READ (another program cut or wrote the file while the append
 * held it, past the lock: nothing more is written and nothing is cut),
 * PELLUCID_E_CANCELLED (position -2, or the flag was set), PELLUCID_E_FLUSH
 * (the system reported that the update could not be put on disk), or the
 * codes of PellucidAppendClose; once the update is on disk, a failing close
 * of the file cannot lose it and is not reported. The file is closed on
 * every result but PELLUCID_E_NOT_OPEN. */
PELLUCID_API int32_t PELLUCID_CALL PellucidAppendCommit(int32_t position, const volatile int32_t* cancel);

/* ---- Classic: page order ----------------------------------------------- */

/* For the PDF at path, writes into out[i] (count entries) the 0-based page
 * position of the page that is i-th in ascending object-number order (for
 * files of this library, the order the pages were added in). Pages whose
 * object number occurs twice map to its first position. Does not touch the
 * open document, and like the queries may run on any number of threads at
 * once; opens the file (read and write, no sharing) only for the call and
 * never changes it (PellucidGetPageOrderReadOnly serves a read-only file).
 *   path   the PDF, UTF-16.
 *   count  the number of pages expected, and of entries in out.
 *   out    out: written wholly on success, untouched otherwise.
 * The pages are those of the page tree in tree order, however nested, read
 * by the structure reader; an unencrypted file it refuses is answered from
 * the /Kids numbers alone, as the old scans read them. An encrypted file's
 * tree is read where its dictionaries are in the file (no password is
 * needed for them); one in encrypted object streams answers
 * PELLUCID_E_ENCRYPTED (PellucidGetPageOrderWithPassword reads it).
 * Returns PELLUCID_APPEND_FAST (the library's own layout: object 2 a flat
 * Pages node) or PELLUCID_APPEND_FIRMWARE (any other), or in the order of
 * the checks:
 *   PELLUCID_E_NULL_PATH          path is null
 *   PELLUCID_E_NULL_OUT           out is null
 *   PELLUCID_E_OPEN_FILE          cannot open: missing, read-only, in use,
 *                                 or not a regular file
 *   PELLUCID_E_READ               the file's size cannot be had
 *   PELLUCID_E_TOO_LARGE          the file is 4 GiB or larger
 *   PELLUCID_E_NO_MEMORY          no memory for the file image or its Kids
 *   PELLUCID_E_READ, PELLUCID_E_TOO_SHORT, PELLUCID_E_NOT_PDF,
 *   PELLUCID_E_NO_EOF, PELLUCID_E_NO_STARTXREF, PELLUCID_E_NO_TRAILER
 *                                 as the append open
 *   PELLUCID_E_NO_ROOT            no /Root in the last trailer
 *   PELLUCID_E_CATALOG_NOT_FOUND  the catalog is not found
 *   PELLUCID_E_NO_PAGES_KEY       no /Pages in it
 *   PELLUCID_E_PAGES_NOT_IN_XREF  the Pages object is not found
 *   PELLUCID_E_KIDS               /Kids missing, malformed or empty
 *   PELLUCID_E_COUNT_MISMATCH     count is not the page count
 * and PELLUCID_E_ENCRYPTED and PELLUCID_E_BAD_XREF to PELLUCID_E_TOO_DEEP
 * where the reader names a malformed structure that the old scans cannot
 * read past (see "Queries" above). */
PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageOrderToBinaryOrder(
    const PellucidWChar* path, int32_t count, int32_t* out);

#ifdef __cplusplus
}
#endif

#endif /* PELLUCID_H */
