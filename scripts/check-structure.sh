#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the library's layout:
#  - layering: no file under src/ includes a header of a layer above its own.
#    Bottom up: shared and platform; image, security, pdfread; writer;
#    context, append, pageorder, engine; exports. Files of one layer may
#    include each other. src/shared/ (what the library and the engine share:
#    hexadecimal text, the revision 6 hash, the cross-reference serialiser)
#    includes nothing of src/ but its own files, since both sides link it;
#  - the engine (engine/) includes from src/ only src/shared/ and the
#    object texts it keeps there (writer/engine_objects.h);
#  - no OS header outside src/platform/ (the DLL entry point, which belongs
#    to the exports, aside);
#  - files are closed by their owner alone: no platform::Close outside
#    src/platform/;
#  - every source file under src/, tests/, fuzz/, tools/ and engine/ is named in a
#    CMakeLists.txt of a folder above it, and those lists use no globs.
# Prints every offence and exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
fail() {
  echo "check-structure: $*" >&2
  status=1
}

level() {
  case "$1" in
    shared | platform) echo 0 ;;
    image | security | pdfread) echo 1 ;;
    writer) echo 2 ;;
    context | append | pageorder | engine) echo 3 ;;
    exports) echo 4 ;;
    *) echo "" ;;
  esac
}

while IFS= read -r file; do
  layer=${file#src/}
  layer=${layer%%/*}
  own=$(level "$layer")
  if [ -z "$own" ]; then
    fail "$file: src/$layer/ is not a known layer"
    continue
  fi
  while IFS= read -r included; do
    target=${included%%/*}
    [ "$target" = "$included" ] && continue  # pellucid.h, vornex.h: the interfaces
    theirs=$(level "$target")
    [ -z "$theirs" ] && continue
    if [ "$theirs" -gt "$own" ]; then
      fail "$file includes $included, a layer above src/$layer/"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

while IFS= read -r hit; do
  file=${hit%%:*}
  included=$(printf '%s\n' "$hit" | sed -n 's/.*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p')
  case "$included" in
    shared/* | */*) ;;
    *) continue ;;
  esac
  case "$file" in
    src/shared/*) case "$included" in shared/*) ;; *) fail "$file includes $included: src/shared/ includes only its own files" ;; esac ;;
    engine/*) case "$included" in shared/* | writer/engine_objects.h) ;; *) fail "$file includes $included: the engine takes from src/ only src/shared/ and writer/engine_objects.h" ;; esac ;;
  esac
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' src/shared engine || true)

os_headers='windows\.h|wincrypt\.h|bcrypt\.h|unistd\.h|fcntl\.h|pwd\.h|sched\.h|sys/[a-z_]+\.h|nettle/'
while IFS= read -r hit; do
  case "$hit" in
    src/platform/* | src/exports/dll_main.cpp:*) ;;
    *) fail "OS header outside src/platform/: $hit" ;;
  esac
done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($os_headers)" src || true)

while IFS= read -r hit; do
  fail "a file closed by hand, not by its owner (platform/owned_file.h): $hit"
done < <(grep -rn 'platform::Close(' src || true)

while IFS= read -r list; do
  if grep -nE 'file\((GLOB|GLOB_RECURSE)|list\(FILTER' "$list" >/dev/null; then
    fail "$list chooses its sources by glob or filter; name them"
  fi
done < <(find src tests fuzz tools engine -name CMakeLists.txt; echo CMakeLists.txt)

while IFS= read -r source; do
  found=0
  dir=$(dirname "$source")
  while :; do
    if [ -f "$dir/CMakeLists.txt" ]; then
      relative=${source#"$dir"/}
      [ "$dir" = "." ] && relative=$source
      if grep -qF "$relative" "$dir/CMakeLists.txt"; then
        found=1
        break
      fi
    fi
    [ "$dir" = "." ] && break
    dir=$(dirname "$dir")
  done
  [ "$found" = 1 ] || fail "$source is in no target's source list"
done < <(find src tests fuzz tools engine -name '*.cpp' | sort)

[ "$status" = 0 ] && echo "structure: layers, includes, file owners and source lists are in order"
exit "$status"
