// SPDX-License-Identifier: Apache-2.0
/* Makes many one-page documents in one process through the document
 * functions, for the many-documents benchmark:
 *   many_documents_driver OUT_DIR THREADS COUNT FLAGS IMAGE...
 * Document i (0 to COUNT - 1) is OUT_DIR/doc-NNNNN.pdf with IMAGE number
 * i % (number of images) as its page, read from the file (kind, pixel size
 * and resolution). THREADS threads take the next document in turn, each
 * with a document of its own. FLAGS are PellucidCreateOptions.flags (0:
 * written beside its name and moved into place; 2: in place). Every
 * document has the same date, so that runs on any number of threads give
 * the same bytes. Prints the seconds from the first create to the last
 * close. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "pellucid.h"

static const char* out_dir;
static int count;
static int32_t flags;
static char** images;
static int image_count;
static int next_document;  /* taken with __atomic_fetch_add */
static int failed;

static void* make_documents(void* unused) {
    (void)unused;
    const DocumentDate date = {2024, 5, 6, 7, 8, 9, 0};
    PellucidCreateOptions options = {0};
    options.size = sizeof options;
    options.flags = flags | PELLUCID_CREATE_REPLACE;
    options.date = &date;
    char path[4096];
    for (;;) {
        const int i = __atomic_fetch_add(&next_document, 1, __ATOMIC_RELAXED);
        if (i >= count || __atomic_load_n(&failed, __ATOMIC_RELAXED)) return NULL;
        snprintf(path, sizeof path, "%s/doc-%05d.pdf", out_dir, i);
        PellucidDocument* d = NULL;
        const char* image = images[i % image_count];
        int32_t r = PellucidDocumentCreate(path, &options, &d);
        if (r == PELLUCID_OK) r = PellucidDocumentAddFile(d, image, NULL);
        if (r == PELLUCID_OK) r = PellucidDocumentClose(d, NULL);
        if (r != PELLUCID_OK) {
            char message[1024];
            PellucidLastError(message, sizeof message);
            fprintf(stderr, "many_documents_driver: %s (%s): %d %s\n", path, image, r, message);
            __atomic_store_n(&failed, 1, __ATOMIC_RELAXED);
        }
        PellucidDocumentFree(d);
    }
}

int main(int argc, char** argv) {
    if (argc < 6) {
        fprintf(stderr, "usage: %s OUT_DIR THREADS COUNT FLAGS IMAGE...\n", argv[0]);
        return 2;
    }
    out_dir = argv[1];
    const int threads = atoi(argv[2]);
    count = atoi(argv[3]);
    flags = atoi(argv[4]);
    images = argv + 5;
    image_count = argc - 5;
    if (threads < 1 || threads > 1024 || count < 1) {
        fprintf(stderr, "many_documents_driver: THREADS must be 1 to 1024 and COUNT at least 1\n");
        return 2;
    }
    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    if (ids == NULL) return 1;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int started = 0;
    for (; started < threads; ++started)
        if (pthread_create(&ids[started], NULL, make_documents, NULL) != 0) break;
    for (int t = 0; t < started; ++t) pthread_join(ids[t], NULL);
    clock_gettime(CLOCK_MONOTONIC, &end);
    free(ids);
    if (started < threads) {
        fprintf(stderr, "many_documents_driver: only %d threads started\n", started);
        return 1;
    }
    printf("%.4f\n", (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
    return failed ? 1 : 0;
}
