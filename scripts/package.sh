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

# Debian's hardening flags (fortified functions, relocations read-only and bound now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DFRONTEND_TESTS=OFF -DFRONTEND_INSTALL_BINDIR=games \
  -DFRONTEND_PACKAGE_MAINTAINER="$maintainer" >/dev/null
cmake --build "$build" -j"$jobs"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb
