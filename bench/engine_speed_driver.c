// SPDX-License-Identifier: Apache-2.0
/* Writes one document from image files through the C interface, for the
 * engine speed benchmark:
 *   engine_speed_driver OUT.pdf MODE KIND WIDTH HEIGHT DPI IMAGE...
 * Every image has the same kind, size and resolution. Mode 3 uses a fixed
 * password; mode 4 Ghostscript's sRGB profile. Every document has the same
 * date, so that runs can be compared byte for byte. */
#include <stdio.h>
#include <stdlib.h>

#include "pellucid.h"

static const char kProfile[] = "/usr/share/color/icc/ghostscript/srgb.icc";

static int fail(const char* what) {
    fprintf(stderr, "engine_speed_driver: %s\n", what);
    PellucidClose();
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 8) {
        fprintf(stderr, "usage: %s OUT.pdf MODE KIND WIDTH HEIGHT DPI IMAGE...\n", argv[0]);
        return 2;
    }
    const int32_t mode = atoi(argv[2]);
    ImageInfo info = {atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[6])};
    const DocumentDate date = {2024, 5, 6, 7, 8, 9, 0};
    static char profile[1 << 20];
    size_t profile_size = 0;
    if (mode == PELLUCID_MODE_PDFA) {
        FILE* f = fopen(kProfile, "rb");
        if (f == NULL) return fail("cannot read the sRGB profile");
        profile_size = fread(profile, 1, sizeof profile, f);
        fclose(f);
    }
    if (PellucidOpenOverWrite(argv[1], 1) != 1) return fail("cannot open the output");
    if (PellucidSetupId(mode, mode == PELLUCID_MODE_SECURE ? "bench password" : NULL, &date, 1) != 1)
        return fail("cannot set up");
    if (mode == PELLUCID_MODE_PDFA) {
        const ColorProfileInfo p = {2, (uint32_t)profile_size, profile};
        if (PellucidSetColorProfile(&p) != 1) return fail("cannot set the colour profile");
    }
    for (int i = 7; i < argc; ++i)
        if (PellucidFileWrite(argv[i], &info) != 1) return fail(argv[i]);
    return PellucidClose() == 1 ? 0 : fail("cannot close");
}
