// SPDX-License-Identifier: Apache-2.0
/*
 * vornex.h: the conversion engine's interface.
 *
 * Output modes 2 (high compression), 3 (secure) and 4 (PDF/A) hand every
 * page to a conversion engine, which writes the whole document itself
 * through a stream writer that the library lends it. Any library with these
 * ten operations, argument orders, records and results can stand in for
 * ours (on Linux: a different libvornex.so earlier on LD_LIBRARY_PATH).
 *
 * Records are C structs with their fields in this order. Pointer-sized
 * slots are pointers; sizes, lengths, counts and positions are uint32_t;
 * dates and flags int32_t. Every operation with a result answers 0 for
 * success and any other value for failure; so do all callbacks.
 */
#ifndef VORNEX_H
#define VORNEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define VORNEX_CALL __stdcall
#  if defined(VORNEX_BUILDING)
#    define VORNEX_API __declspec(dllexport)
#  else
#    define VORNEX_API __declspec(dllimport)
#  endif
#else
#  define VORNEX_CALL
#  define VORNEX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The engine made by a create operation; 0 means no engine. */
typedef uintptr_t EngineHandle;

/* Memory for everything the engine and the library share. user is passed
 * back as each callback's first argument (the library passes null). */
typedef struct AllocatorTable {
    void* user;
    void* (VORNEX_CALL* allocate)(void* user, size_t size);
    void* (VORNEX_CALL* reallocate)(void* user, void* block, size_t size);
    void (VORNEX_CALL* release)(void* user, void* block);
} AllocatorTable;

#define VORNEX_DOCUMENT_NAME_SIZE 260

/* What a stream writer writes to: the output file, by its handle. */
typedef struct StreamWriterContext {
    AllocatorTable* allocator;
    intptr_t file;
    char document_name[VORNEX_DOCUMENT_NAME_SIZE]; /* zero-terminated */
} StreamWriterContext;

typedef struct StreamWriter StreamWriter;

/* The output file, lent to the engine. Each callback takes the writer
 * itself and answers 0; a failed write shows only in *written. */
struct StreamWriter {
    StreamWriterContext* context;
    int32_t (VORNEX_CALL* write)(StreamWriter* writer, const void* data, uint32_t length, uint32_t* written);
    int32_t (VORNEX_CALL* write_again)(StreamWriter* writer, const void* data, uint32_t length, uint32_t* written);
    int32_t (VORNEX_CALL* seek)(StreamWriter* writer, uint32_t position); /* from the start */
    int32_t (VORNEX_CALL* tell)(StreamWriter* writer, uint32_t* position);
    int32_t (VORNEX_CALL* finish)(StreamWriter* writer); /* does nothing */
    void* unused7;
    void* unused8;
};

/* The caller's colour profile for PDF/A, read in place. */
typedef struct ProfileReaderState {
    uint32_t position;
    uint32_t size;
    const void* data;
    int32_t components; /* 3 or 1 */
    AllocatorTable* allocator;
} ProfileReaderState;

typedef struct ProfileReader ProfileReader;

struct ProfileReader {
    ProfileReaderState* state;
    /* A null reader answers 3 from components and size. */
    int32_t (VORNEX_CALL* components)(ProfileReader* reader, int32_t* count);
    /* *data points into the profile (nothing is copied); *given is
     * min(requested, what is left), 0 at the end. */
    int32_t (VORNEX_CALL* read)(ProfileReader* reader, uint32_t requested, const void** data, uint32_t* given);
    int32_t (VORNEX_CALL* size)(ProfileReader* reader, uint32_t* size);
    /* Releases the state and the reader; the engine calls it. */
    int32_t (VORNEX_CALL* close)(ProfileReader* reader);
};

typedef struct HighCompressionSetup {
    AllocatorTable* allocator;
} HighCompressionSetup;

typedef struct SecureSetup {
    AllocatorTable* allocator;
    int32_t reserved_zero; /* 0 */
    int32_t reserved_four; /* 4 */
    const char* password;  /* zero-terminated */
    const char* document_name;
} SecureSetup;

#define VORNEX_PRODUCER_SIZE 64

typedef struct PdfaSetup {
    AllocatorTable* allocator;
    ProfileReader* profile;
    char producer[VORNEX_PRODUCER_SIZE]; /* zero-terminated */
    int32_t year;
    int32_t month; /* 1-12 */
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t utc_offset_minutes; /* east of UTC */
    int32_t reserved_four;      /* 4 */
} PdfaSetup;

#define VORNEX_FORMAT_JPEG 0
#define VORNEX_FORMAT_FAX  2 /* CCITT Group 3 one-dimensional, MSB first */

typedef struct EngineImageHeader {
    int32_t format;
    int32_t width;
    int32_t x_resolution;
    int32_t not_byte_aligned; /* fax: 1 unless the coding lines are byte-aligned */
} EngineImageHeader;

/* ---- This engine's extension: ready PDF images ------------------------
 *
 * Beside the two formats above, which every engine takes, this engine takes
 * a page whose image is already coded the way a PDF image stream carries it
 * (Flate with or without PNG predictors, CCITT fax, DCT, or no filter), in
 * any colour the library's image readers give: grey, RGB, CMYK or a palette,
 * 1 to 16 bits per component, with an ICC profile and a soft mask.
 *
 * Such a page passes a VornexImageHeader to ImageScanImageStart, by the
 * address of its first member, whose format is VORNEX_FORMAT_PDF_IMAGE. An
 * engine that does not know the format reads only that first member and
 * refuses the page; so does this engine when the page cannot go into the
 * document it writes (the VORNEX_E_* results below). A refusal at
 * ImageScanImageStart leaves the engine as it was before the call, so the
 * library goes on with its next page; every later failure of the page is a
 * failure of the document, as for the two formats above.
 *
 * The page's data (ImageScanImageSet) is the image stream's bytes as the
 * file is to hold them, then the soft mask's: exactly image.length +
 * soft_mask.length bytes. The palette and the profile are read during
 * ImageScanImageStart only. ImageScanImageEnd then takes the image's pixel
 * height and the media box in hundredths of an inch (placement's sizes x
 * 100 / 7200); the page itself is laid out as placement says. */
#define VORNEX_FORMAT_PDF_IMAGE 0x100
#define VORNEX_IMAGE_HEADER_VERSION 1

/* Filters of VornexImageStream.filter. */
#define VORNEX_FILTER_NONE  0
#define VORNEX_FILTER_FLATE 1 /* zlib; predictor 15 is PNG's, per row */
#define VORNEX_FILTER_CCITT 2 /* Group 3 (k >= 0) or Group 4 (k < 0)   */
#define VORNEX_FILTER_DCT   3 /* a JPEG stream                         */

/* Colours of VornexImageStream.color; a soft mask is always grey. */
#define VORNEX_COLOR_GRAY    1
#define VORNEX_COLOR_RGB     3
#define VORNEX_COLOR_CMYK    4
#define VORNEX_COLOR_INDEXED 8 /* palette of RGB triples, bits 1 to 8 */

/* Results of ImageScanImageStart for this format, beside 0 and 1. */
#define VORNEX_E_FORMAT           16 /* an unknown format or header version */
#define VORNEX_E_IMAGE            17 /* the header does not describe a sound */
                                     /* image (sizes, bits, filter, palette) */
#define VORNEX_E_PDFA_TRANSPARENCY 18 /* PDF/A-1 has no soft masks          */
#define VORNEX_E_PDFA_DEPTH       19 /* PDF/A-1 (PDF 1.4) has no 16-bit     */
                                     /* samples                              */
#define VORNEX_E_PDFA_COLOR       20 /* colour the document's output profile */
                                     /* does not serve (CMYK; RGB with a grey */
                                     /* profile), or an ICC profile PDF/A-1  */
                                     /* cannot carry                         */

/* One image stream: the image itself or its soft mask. */
typedef struct VornexImageStream {
    uint32_t length;            /* its bytes in the page's data; 0: none   */
    uint32_t width, height;     /* pixels                                 */
    int32_t bits;               /* per component: 1, 2, 4, 8 or 16        */
    int32_t color;              /* VORNEX_COLOR_*                         */
    int32_t filter;             /* VORNEX_FILTER_*                        */
    int32_t predictor;          /* Flate: 0 none, 15 PNG predictors       */
    int32_t predictor_colors;   /* components per pixel the rows hold     */
    int32_t ccitt_k;            /* CCITT: < 0 Group 4, 0 one-dimensional  */
    int32_t ccitt_byte_align;   /* CCITT: 1 when lines start on bytes     */
    int32_t dct_no_transform;   /* DCT: 1 for /ColorTransform 0           */
    int32_t decode_inverted;    /* 1: /Decode [1 0 ...], sample 0 is full */
                                /* intensity (white, or no ink)           */
} VornexImageStream;

/* Where the image goes, in hundredths of a point: a page of
 * media_width x media_height, the image drawn by "a 0 0 d e f cm" (a or d
 * negative for a mirrored image), the page turned by rotate degrees
 * clockwise (0, 90, 180 or 270). */
typedef struct VornexPlacement {
    int32_t media_width, media_height;
    int32_t a, d, e, f;
    int32_t rotate;
} VornexPlacement;

typedef struct VornexImageHeader {
    EngineImageHeader base;     /* format VORNEX_FORMAT_PDF_IMAGE, the   */
                                /* pixel width and the horizontal        */
                                /* resolution (rounded), 0               */
    uint32_t version;           /* VORNEX_IMAGE_HEADER_VERSION           */
    VornexImageStream image;
    VornexImageStream soft_mask; /* length 0 when there is none          */
    int32_t matte_black;        /* the colour is premultiplied: /Matte 0  */
    const unsigned char* palette; /* VORNEX_COLOR_INDEXED: RGB triples   */
    uint32_t palette_size;      /* bytes: 3 to 768, a multiple of 3      */
    const unsigned char* profile; /* ICC profile of the image's colour, */
    uint32_t profile_size;      /* or null and 0                         */
    int32_t profile_deflated;   /* 1: the bytes are zlib-compressed      */
    int32_t profile_components; /* 1, 3 or 4                             */
    VornexPlacement placement;
} VornexImageHeader;

/* ---- The ten operations ------------------------------------------------
 *
 * The contract a stand-in engine must meet. The library calls them in this
 * order for one document:
 *   one create (mode 2, 3 or 4), ImageScanDocumentStart,
 *   per page: ImageScanImageStart, ImageScanImageSet ..., ImageScanImageEnd,
 *   ImageScanDocumentEnd,
 * and after any failure, or after the document end, ImageScanDestroy and
 * ScanStreamWriterClose. Every call of one document passes the same
 * writer, and an engine may refuse (non-zero) a call with another. The
 * engine writes the whole output document through the writer; the library
 * writes nothing into the file itself.
 * Every result is 0 for success; any other value is a failure, after which
 * the library destroys the engine and calls nothing else of it for this
 * document. The engine must not keep the writer, the records or the bytes
 * beyond the call that passes them, except the allocator table and the
 * writer, which stay valid until ScanStreamWriterClose. */

/* Makes a high-compression engine (output mode 2).
 *   engine  out: the new engine, set on success only; never 0 then.
 *   setup   its allocator table.
 * Returns 0, or non-zero when engine or setup is null or the engine cannot
 * be made (nothing is kept). */
VORNEX_API int32_t VORNEX_CALL ImageScanHighCompressionPDF_Create(EngineHandle* engine,
                                                                  const HighCompressionSetup* setup);
/* Makes a secure engine (output mode 3), whose document is encrypted with
 * the password.
 *   engine  out: the new engine, set on success only.
 *   setup   allocator table, the constants 0 and 4, the password (the
 *           caller's text, zero-terminated) and the document name (inside
 *           the writer's context).
 * Returns 0, or non-zero when an argument is null, the password is not
 * accepted or the engine cannot be made. */
VORNEX_API int32_t VORNEX_CALL ImageScanSecurePDF_Create(EngineHandle* engine, const SecureSetup* setup);
/* Makes a PDF/A engine (output mode 4) with the caller's colour profile,
 * read through setup->profile (and closed by the engine through its close
 * slot), the producer text and the local date and time of the set-up.
 *   engine  out: the new engine, set on success only.
 * Returns 0, or non-zero when an argument is null, the profile cannot be
 * read or does not fit the document, or the engine cannot be made. */
VORNEX_API int32_t VORNEX_CALL ImageScanPdfa_Create(EngineHandle* engine, const PdfaSetup* setup);
/* Begins the document in the output file through writer.
 * Returns 0, or non-zero for an unknown engine or a failed write. */
VORNEX_API int32_t VORNEX_CALL ImageScanDocumentStart(EngineHandle engine, StreamWriter* writer);
/* Begins one page whose image bytes follow: format VORNEX_FORMAT_JPEG (a
 * JPEG file whole) or VORNEX_FORMAT_FAX (a fax strip, most significant bit
 * first), its pixel width and horizontal resolution; or, in this engine, a
 * VornexImageHeader (above).
 * Returns 0, or non-zero for an unknown engine, a null header, a format it
 * does not take, or a page begun before the last one ended; for a ready
 * image this engine answers the VORNEX_E_* code that refuses it. */
VORNEX_API int32_t VORNEX_CALL ImageScanImageStart(EngineHandle engine, StreamWriter* writer,
                                                   const EngineImageHeader* header);
/* Takes the next count bytes of the page's image (the library sends at
 * most 1024 at a time); they are valid during the call only.
 * Returns 0, or non-zero for an unknown engine, no page begun, or bytes it
 * cannot take. */
VORNEX_API int32_t VORNEX_CALL ImageScanImageSet(EngineHandle engine, StreamWriter* writer, const void* bytes,
                                                 uint32_t count);
/* Ends the page: its pixel height, and width_hundredths and
 * height_hundredths, the page size in hundredths of an inch (pixels x 100 /
 * resolution, the remainder dropped).
 * Returns 0, or non-zero for an unknown engine, no page begun, image bytes
 * it cannot read, or a failed write. */
VORNEX_API int32_t VORNEX_CALL ImageScanImageEnd(EngineHandle engine, StreamWriter* writer, uint32_t pixel_height,
                                                 uint32_t width_hundredths, uint32_t height_hundredths);
/* Finishes the document: after 0, the output file holds a complete
 * document of the pages ended so far.
 * Returns 0, or non-zero for an unknown engine, a page still open, no
 * page, a failed write, or (secure engine) password hashes that failed:
 * they run beside the pages from the set-up on, and only the end needs
 * them. */
VORNEX_API int32_t VORNEX_CALL ImageScanDocumentEnd(EngineHandle engine, StreamWriter* writer);
/* Frees the engine; the handle is dead afterwards. 0 and unknown handles
 * are ignored. */
VORNEX_API void VORNEX_CALL ImageScanDestroy(EngineHandle engine);
/* Releases the writer, its table and its context through the allocator;
 * the writer is gone afterwards. Null is ignored. The output file itself is
 * the library's and stays open. */
VORNEX_API void VORNEX_CALL ScanStreamWriterClose(StreamWriter* writer);

#ifdef __cplusplus
}
#endif

#endif /* VORNEX_H */
