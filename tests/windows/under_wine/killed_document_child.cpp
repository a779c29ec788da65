// SPDX-License-Identifier: Apache-2.0
// A program that is killed in the middle of a document: it starts the
// document at its first argument with the JPEG of its second as a page,
// says "ready" on its standard output and waits to be ended
// (document_handles_test.cpp).
#include <windows.h>

#include <cstdio>

#include "pellucid.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    PellucidDocument* document = nullptr;
    if (PellucidDocumentCreate(argv[1], nullptr, &document) != PELLUCID_OK) return 3;
    const ImageInfo rgb{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
    PellucidAddOptions page{};
    page.size = sizeof page;
    page.described = &rgb;
    if (PellucidDocumentAddFile(document, argv[2], &page) != PELLUCID_OK) return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    ::Sleep(INFINITE);
    return 0;
}
