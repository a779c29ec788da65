#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the library, the engine and the tests of documents made on many
# threads at once with ThreadSanitizer into build-tsan/ and runs them there:
# any data race between documents fails them (the same tests run without
# the sanitizer in the ordinary suite). documents_tests drives document
# records through the library's internal entry points, document_handles_tests
# the document functions of the public interface, with a cancel from
# another thread and the classic document beside them.
#   PELLUCID_HANDLE_DOCUMENTS  documents each of the 16 threads of
#                              document_handles_tests makes (default 50)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLUCID_WERROR=ON -DPELLUCID_TSAN=ON \
  > /dev/null
cmake --build build-tsan --target documents_tests document_handles_tests -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" \
  > build-tsan/build.log 2>&1 || { tail -50 build-tsan/build.log; exit 1; }
export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
build-tsan/bin/documents_tests
build-tsan/bin/document_handles_tests
