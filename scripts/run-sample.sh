#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the tool and turns the bundled sample pages into out/sample.pdf.
# It installs only what building and running needs (the Build-Depends of
# debian/control), and builds without the tests, which need more.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DPELLUCID_TESTS=OFF
mkdir -p out
build/bin/pellucid create --overwrite out/sample.pdf samples/page-*
echo "wrote $(pwd)/out/sample.pdf"
