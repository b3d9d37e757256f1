#!/usr/bin/env bash
# Builds the Debian package of the front-end from a release build of its own:
#   scripts/package.sh [BUILD_DIR [OUT_DIR]]   (defaults: build-package, dist)
# The programs go to /usr/games, as Debian keeps games. Settings of the package:
set -euo pipefail
maintainer="${FRONTEND_PACKAGE_MAINTAINER:-Orbalon front-end team <frontend@orbalon.invalid>}"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-package}")"
out="$(realpath -m "${2:-$here/dist}")"
jobs="${FRONTEND_JOBS:-4}"

# The same package from the same commit, whoever builds it where: file dates from the
# commit (SOURCE_DATE_EPOCH, which dpkg-deb and CPack honour), and no path of the
# builder's in the programs (the source and build folders mapped to fixed names).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$here" log -1 --format=%ct 2>/dev/null ||
    stat -c %Y "$here/packaging/changelog.in")"
fi
export SOURCE_DATE_EPOCH
prefix_maps="-ffile-prefix-map=$here=/usr/src/orbalon-frontend -ffile-prefix-map=$build=/usr/src/orbalon-frontend/build"

# Debian's hardening flags (fortified functions, relocations read-only and bound now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) $prefix_maps" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DFRONTEND_TESTS=OFF -DFRONTEND_INSTALL_BINDIR=games \
  -DFRONTEND_PACKAGE_MAINTAINER="$maintainer" >/dev/null
cmake --build "$build" -j"$jobs"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb
