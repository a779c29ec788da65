#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages from a copy of the sources (dpkg-buildpackage
# -b -us -uc, without the test suite), checks them with lintian, and serves
# the outside C program from them, built with pkg-config and with
# find_package, as well as the tool and its manual page.
#
# The packages are unpacked with dpkg -x into a scratch root rather than
# installed, so that running the tests never changes the machine (other
# builds and tests on it keep their own library). With --install (or
# PELLUCID_DEB_INSTALL=1) they are also installed with dpkg -i, checked
# where a user meets them (man pellucid, plain pkg-config, find_package
# without hints), and purged again; packages of these names that were
# installed before are refused rather than replaced.
#   check-deb.sh BUILD-DIR SOURCE-DIR VERSION [--install]
set -euo pipefail
build=$1 source=$2 version=$3
install=${PELLUCID_DEB_INSTALL:-0}
[ "${4:-}" = --install ] && install=1
. "$source/tests/packaging/common.sh"
work=$build/test-scratch/deb
rm -rf "$work"
mkdir -p "$work/src"
# The sources as they are, without build trees or the repository.
tar -C "$source" --exclude='./build*' --exclude=./.git --exclude=./out -cf - . | tar -C "$work/src" -xf -
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
( cd "$work/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b -us -uc -Pnocheck ) \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; fail "dpkg-buildpackage"; }
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
debs=()
for p in libpellucid0 libpellucid-dev pellucid; do
  debs+=("$work/${p}_${version}-1_${arch}.deb")
  [ -f "${debs[-1]}" ] || fail "no package ${debs[-1]##*/}"
done
echo "built: ${debs[*]##*/}"

# lintian: the overrides in debian/*.lintian-overrides say why each is there.
lintian --fail-on error,warning --display-info --pedantic "$work"/pellucid_"${version}"-1_"${arch}".changes >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian"; }
grep -v "root privileges" "$work/lintian.log" || echo "lintian: clean (the overrides in debian/ aside)"

# What goes in which package.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
contents "${debs[0]}" | grep -x "/usr/lib/$triplet/libpellucid.so.$version" >/dev/null || fail "libpellucid0 lacks the library"
contents "${debs[0]}" | grep -x "/usr/lib/$triplet/pellucid/libvornex.so.0.1.0" >/dev/null || fail "libpellucid0 lacks the private engine"
contents "${debs[1]}" | grep -x "/usr/lib/$triplet/libpellucid.so" >/dev/null || fail "libpellucid-dev lacks the link to build against"
contents "${debs[1]}" | grep -x "/usr/include/pellucid.h" >/dev/null || fail "libpellucid-dev lacks the header"
contents "${debs[2]}" | grep -x "/usr/share/man/man1/pellucid.1.gz" >/dev/null || fail "pellucid lacks its manual page"

root=$work/root
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
libdir=$root/usr/lib/$triplet
[ "$(env -u LD_LIBRARY_PATH "$root/usr/bin/pellucid" --version)" = "pellucid $version" ] || fail "the packaged tool's --version"
man -l "$root/usr/share/man/man1/pellucid.1.gz" 2>/dev/null | grep "PELLUCID CREATE" >/dev/null || fail "man pellucid.1 does not show"
fixtures=$source/tests/fixtures
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror "$source/tests/packaging/outside.c" -o "$work/outside-pc" \
  $(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs pellucid)
LD_LIBRARY_PATH=$libdir outside_run "$work/outside-pc" "$version" "$fixtures" "$work/pc"
cmake -S "$source/tests/packaging/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr" \
  -DOUTSIDE_SOURCE="$source/tests/packaging/outside.c" >"$work/consumer.log" 2>&1 \
  && cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "find_package from the packages"; }
(unset LD_LIBRARY_PATH; outside_run "$work/consumer/outside" "$version" "$fixtures" "$work/cmake")
echo "unpacked packages: the tool, man pellucid, and the outside program by pkg-config and find_package"

[ "$install" = 1 ] || exit 0
for p in libpellucid0 libpellucid-dev pellucid; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null; then
    fail "$p is installed already: not replacing it"
  fi
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
trap '$sudo dpkg --purge pellucid libpellucid-dev libpellucid0 >/dev/null' EXIT
$sudo dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
[ "$(env -u LD_LIBRARY_PATH pellucid --version)" = "pellucid $version" ] || fail "the installed tool's --version"
MANPAGER=cat man pellucid 2>/dev/null | grep "PELLUCID CREATE" >/dev/null || fail "man pellucid"
MANPAGER=cat man 3 pellucid 2>/dev/null | grep PellucidVersion >/dev/null || fail "man 3 pellucid"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror "$source/tests/packaging/outside.c" -o "$work/outside-installed" \
  $(pkg-config --cflags --libs pellucid)
(unset LD_LIBRARY_PATH; outside_run "$work/outside-installed" "$version" "$fixtures" "$work/installed-pc")
cmake -S "$source/tests/packaging/consumer" -B "$work/consumer-installed" \
  -DOUTSIDE_SOURCE="$source/tests/packaging/outside.c" >"$work/consumer.log" 2>&1 \
  && cmake --build "$work/consumer-installed" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "find_package installed"; }
(unset LD_LIBRARY_PATH; outside_run "$work/consumer-installed/outside" "$version" "$fixtures" "$work/installed-cmake")
echo "installed packages (dpkg -i, purged after): the tool, man pellucid, the outside program both ways"
