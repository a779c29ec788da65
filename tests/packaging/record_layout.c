/* SPDX-License-Identifier: Apache-2.0 */
/* Prints how this platform's C compiler lays out the records of pellucid.h,
 * one line a record: its C# name in bindings/dotnet/Pellucid.cs, its size,
 * then each field's C# name and offset. The C# program of the document
 * tests compares them with what the marshaller makes of its declarations. */
#include <stddef.h>
#include <stdio.h>

#include "pellucid.h"

/* Prints the sizes and member offsets of the public records as text, so that another program can
   compare them with its own. A line is built in steps that must run in this order: RECORD opens it
   with the name and the size, each FIELD adds a space, a name and an offset, and END breaks the
   line. The records share nothing but standard output, so without its END a record would run into
   the next one's line. */
#define RECORD(name, type) printf("%s %u", name, (unsigned)sizeof(type))
/* The first argument is only text to print, while the third must be a member of the C type: a
   member renamed in the header stops the build, but a wrong text shows up only in the output. The
   cast is there because %u takes an unsigned, not a size_t. */
#define FIELD(name, type, field) printf(" %s=%u", name, (unsigned)offsetof(type, field))
#define END() printf("\n")

int main(void) {
    RECORD("ImageInfo", ImageInfo);
    FIELD("Kind", ImageInfo, kind);
    FIELD("Width", ImageInfo, width);
    FIELD("YResolution", ImageInfo, y_resolution);
    END();
    RECORD("DocumentDate", DocumentDate);
    FIELD("Year", DocumentDate, year);
    FIELD("UtcOffsetSeconds", DocumentDate, utc_offset_seconds);
    END();
    RECORD("ColorProfileInfo", ColorProfileInfo);
    FIELD("ColorKind", ColorProfileInfo, color_kind);
    FIELD("Size", ColorProfileInfo, size);
    FIELD("Data", ColorProfileInfo, data);
    END();
    RECORD("ImageFacts", PellucidImageFacts);
    FIELD("Writable", PellucidImageFacts, writable);
    FIELD("Description", PellucidImageFacts, description);
    FIELD("Action", PellucidImageFacts, action);
    END();
    RECORD("PageOptions", PellucidPageOptions);
    FIELD("PageWidth", PellucidPageOptions, page_width);
    FIELD("ForceResolution", PellucidPageOptions, force_resolution);
    END();
    RECORD("DocumentInfo", PellucidDocumentInfo);
    FIELD("Title", PellucidDocumentInfo, title);
    FIELD("Author", PellucidDocumentInfo, author);
    FIELD("Subject", PellucidDocumentInfo, subject);
    FIELD("Keywords", PellucidDocumentInfo, keywords);
    END();
    /* The number after the record's name is the sizeof of the whole record; "Size=" is the offset
       of its member called size. */
    RECORD("CreateOptions", PellucidCreateOptions);
    FIELD("Size", PellucidCreateOptions, size);
    FIELD("Flags", PellucidCreateOptions, flags);
    FIELD("Mode", PellucidCreateOptions, mode);
    FIELD("Password", PellucidCreateOptions, password);
    FIELD("Date", PellucidCreateOptions, date);
    FIELD("Info", PellucidCreateOptions, info);
    FIELD("Profile", PellucidCreateOptions, profile);
    FIELD("CreatorKind", PellucidCreateOptions, creator_kind);
    END();
    RECORD("AppendOptions", PellucidAppendOptions);
    FIELD("Size", PellucidAppendOptions, size);
    FIELD("Flags", PellucidAppendOptions, flags);
    FIELD("Password", PellucidAppendOptions, password);
    FIELD("Date", PellucidAppendOptions, date);
    END();
    RECORD("AddOptions", PellucidAddOptions);
    FIELD("Size", PellucidAddOptions, size);
    FIELD("Page", PellucidAddOptions, page);
    FIELD("Described", PellucidAddOptions, described);
    FIELD("Placement", PellucidAddOptions, placement);
    END();
    RECORD("CloseOptions", PellucidCloseOptions);
    FIELD("Size", PellucidCloseOptions, size);
    FIELD("Flags", PellucidCloseOptions, flags);
    FIELD("Position", PellucidCloseOptions, position);
    END();
    return 0;
}
