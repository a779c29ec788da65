// SPDX-License-Identifier: Apache-2.0
/* Writes one document from image files through the C interface, for the
 * engine size benchmark:
 *   engine_sizes_driver OUT.pdf MODE KIND WIDTH HEIGHT DPI IMAGE...
 * Every image has the same kind, size and resolution. */
#include <stdio.h>
#include <stdlib.h>

#include "pellucid.h"

int main(int argc, char** argv) {
    if (argc < 8) {
        fprintf(stderr, "usage: %s OUT.pdf MODE KIND WIDTH HEIGHT DPI IMAGE...\n", argv[0]);
        return 2;
    }
    const int32_t mode = atoi(argv[2]);
    ImageInfo info = {atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[6])};
    if (PellucidOpenOverWrite(argv[1], 1) != 1 || PellucidSetup(mode, NULL) != 1) {
        fprintf(stderr, "cannot start %s\n", argv[1]);
        PellucidClose();
        return 1;
    }
    for (int i = 7; i < argc; ++i) {
        if (PellucidFileWrite(argv[i], &info) != 1) {
            fprintf(stderr, "cannot add %s\n", argv[i]);
            PellucidClose();
            return 1;
        }
    }
    return PellucidClose() == 1 ? 0 : 1;
}
