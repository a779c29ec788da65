#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a scratch prefix (cmake --install) and checks what
# an integrator gets: the files and links, the soname chain, the engine in
# its private folder found through RUNPATH (and outranked by a stand-in on
# LD_LIBRARY_PATH), the tool's rpath, and an outside C program built with
# pkg-config and with find_package that runs and writes documents.
#   check-install.sh BUILD-DIR SOURCE-DIR VERSION STAND-IN-ENGINE-DIR
set -euo pipefail
build=$1 source=$2 version=$3 standin=$4
. "$source/tests/packaging/common.sh"
scratch=$build/test-scratch/install
rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"

libdir=$(dirname "$(find "$prefix" -name libpellucid.so.0)")
[ -d "$libdir" ] || fail "no libpellucid.so.0 installed"
echo "library folder: ${libdir#$prefix/}"
for f in include/pellucid.h include/pellucid_version.h bin/pellucid share/man/man1/pellucid.1 \
         share/man/man3/pellucid.3 share/bash-completion/completions/pellucid; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for f in pkgconfig/pellucid.pc cmake/Pellucid/PellucidConfig.cmake cmake/Pellucid/PellucidConfigVersion.cmake \
         "libpellucid.so.$version" pellucid/libvornex.so.0; do
  [ -f "$libdir/$f" ] || fail "${libdir#$prefix/}/$f is not installed"
done
# The soname chain, and no link to build against the private engine.
[ "$(readlink "$libdir/libpellucid.so")" = libpellucid.so.0 ] || fail "libpellucid.so does not link to libpellucid.so.0"
[ "$(readlink "$libdir/libpellucid.so.0")" = "libpellucid.so.$version" ] || fail "libpellucid.so.0 does not link to libpellucid.so.$version"
[ ! -e "$libdir/pellucid/libvornex.so" ] || fail "the private engine has a development link"
[ ! -e "$libdir/libvornex.so.0" ] || fail "the engine is installed in the public library folder"

lib=$libdir/libpellucid.so.$version
[ "$(dynamic_entry "$lib" SONAME)" = libpellucid.so.0 ] || fail "libpellucid's soname"
[ "$(dynamic_entry "$libdir/pellucid/libvornex.so.0" SONAME)" = libvornex.so.0 ] || fail "libvornex's soname"
dynamic_entry "$lib" NEEDED | grep -x libvornex.so.0 >/dev/null || fail "libpellucid does not need libvornex.so.0"
[ "$(dynamic_entry "$lib" RUNPATH)" = '$ORIGIN/pellucid' ] || fail "libpellucid's RUNPATH is '$(dynamic_entry "$lib" RUNPATH)'"
[ -z "$(dynamic_entry "$lib" RPATH)" ] || fail "libpellucid has an RPATH, which would outrank LD_LIBRARY_PATH"
bin_to_lib=$(realpath --relative-to="$prefix/bin" "$libdir")
[ "$(dynamic_entry "$prefix/bin/pellucid" RUNPATH)" = "\$ORIGIN/$bin_to_lib" ] || fail "the tool's RUNPATH"
# The tool finds the library alone, and reports the library's version.
[ "$(env -u LD_LIBRARY_PATH "$prefix/bin/pellucid" --version)" = "pellucid $version" ] || fail "pellucid --version"

fixtures=$source/tests/fixtures
# pkg-config, with the prefix moved to where the files are.
pc="pkg-config --define-variable=prefix=$prefix"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$($pc --modversion pellucid)" = "$version" ] || fail "pellucid.pc's version"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror "$source/tests/packaging/outside.c" -o "$scratch/outside-pc" \
  $($pc --cflags --libs pellucid)
LD_LIBRARY_PATH=$libdir outside_run "$scratch/outside-pc" "$version" "$fixtures" "$scratch/pc"
echo "pkg-config: built and ran the outside program"
# The engine comes from the private folder, or from a stand-in earlier on
# LD_LIBRARY_PATH.
engine_of() { env "$@" ldd "$scratch/outside-pc" | sed -n 's/^\s*libvornex.so.0 => \(\S*\).*/\1/p'; }
[ "$(engine_of LD_LIBRARY_PATH="$libdir")" = "$libdir/pellucid/libvornex.so.0" ] || fail "the engine is not the private one"
[ "$(realpath "$(engine_of LD_LIBRARY_PATH="$standin:$libdir")")" = "$(realpath "$standin/libvornex.so.0")" ] \
  || fail "a stand-in engine on LD_LIBRARY_PATH does not take the place of ours"
echo "engine: the private one, or a stand-in on LD_LIBRARY_PATH"

# find_package: a version it satisfies, and one it does not.
cmake -S "$source/tests/packaging/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DOUTSIDE_SOURCE="$source/tests/packaging/outside.c" >"$scratch/consumer.log" 2>&1 \
  || { cat "$scratch/consumer.log"; fail "find_package(Pellucid)"; }
cmake --build "$scratch/consumer" >>"$scratch/consumer.log" 2>&1 || { cat "$scratch/consumer.log"; fail "building with Pellucid::pellucid"; }
(unset LD_LIBRARY_PATH; outside_run "$scratch/consumer/outside" "$version" "$fixtures" "$scratch/cmake")
if cmake -S "$source/tests/packaging/consumer" -B "$scratch/consumer-9" -DCMAKE_PREFIX_PATH="$prefix" \
     -DOUTSIDE_SOURCE="$source/tests/packaging/outside.c" -DPELLUCID_WANTED_VERSION=9.0 >/dev/null 2>&1; then
  fail "find_package(Pellucid 9.0) accepted version $version"
fi
echo "find_package: built and ran the outside program; refused version 9.0"
