/* SPDX-License-Identifier: Apache-2.0 */
/* A program from outside the project, built against an installed Pellucid
 * (pkg-config, find_package, the Debian packages). It checks that the
 * header and the loaded library are the version expected and name a result
 * code alike, then writes a one-page document in the plain mode and in the
 * compact mode, which goes through the engine in the library's private
 * folder.
 *   outside EXPECTED-VERSION IMAGE.jpg WIDTH HEIGHT DPI OUT-PREFIX */
#include <pellucid.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int write_document(const char* out, int32_t mode, const char* image, const ImageInfo* page) {
    DocumentDate date = {2024, 3, 1, 10, 20, 30, 3600};
    int ok = PellucidOpenOverWrite(out, 1) == PELLUCID_OK &&
             PellucidSetupId(mode, NULL, &date, PELLUCID_CREATOR_DEFAULT) == PELLUCID_OK &&
             PellucidFileWrite(image, page) == PELLUCID_OK;
    ok = PellucidClose() == PELLUCID_OK && ok; /* always close: it releases the file */
    if (!ok) fprintf(stderr, "outside: writing %s in mode %d failed\n", out, (int)mode);
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: outside EXPECTED-VERSION IMAGE.jpg WIDTH HEIGHT DPI OUT-PREFIX\n");
        return 2;
    }
    const char* runtime = PellucidVersion();
    printf("header %s (%d.%d.%d, 0x%06x), library %s\n", PELLUCID_VERSION, PELLUCID_VERSION_MAJOR,
           PELLUCID_VERSION_MINOR, PELLUCID_VERSION_PATCH, PELLUCID_VERSION_NUMBER, runtime);
    char numbers[32];
    snprintf(numbers, sizeof numbers, "%d.%d.%d", PELLUCID_VERSION_MAJOR, PELLUCID_VERSION_MINOR,
             PELLUCID_VERSION_PATCH);
    if (strcmp(runtime, argv[1]) != 0 || strcmp(PELLUCID_VERSION, argv[1]) != 0 ||
        strcmp(numbers, argv[1]) != 0) {
        fprintf(stderr, "outside: expected version %s\n", argv[1]);
        return 1;
    }

    /* The codes' names come from the library, not from a table here. */
    const char* name = PellucidResultName(PELLUCID_E_NOT_PDF);
    if (name == NULL || strcmp(name, "PELLUCID_E_NOT_PDF") != 0 || PellucidResultName(29) != NULL ||
        PellucidResultText(29) == NULL) {
        fprintf(stderr, "outside: the library does not name its result codes as the header does\n");
        return 1;
    }

    ImageInfo page = {PELLUCID_IMAGE_JPEG, atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[5])};
    char out[4096];
    snprintf(out, sizeof out, "%s-plain.pdf", argv[6]);
    if (!write_document(out, PELLUCID_MODE_PLAIN, argv[2], &page)) return 1;
    snprintf(out, sizeof out, "%s-compact.pdf", argv[6]);
    if (!write_document(out, PELLUCID_MODE_HIGH_COMPRESSION, argv[2], &page)) return 1;
    return 0;
}
