#!/usr/bin/env bash
# Builds the front-end for web browsers with Debian's emscripten: build-web/dist/.
#
#   scripts/build-web.sh [--test]
#
# 1. Installs emscripten and the tools it needs (as root or through sudo).
# 2. Fetches the Debian source packages of libbinio, libadplug, zlib and libpng through an
#    apt configuration of its own (its own sources list with deb-src lines, its own lists
#    and cache folders; the system's apt sources stay as they are), and builds them once
#    with emcc into a prefix, FRONTEND_WEB_DEPS (default: a folder named by the recipe's
#    stamp in ~/.cache/orbalon-frontend, which every checkout on the machine shares). A
#    prefix whose stamp matches this script's recipe is used again as it is. Nothing comes
#    from emscripten's own ports, which download from elsewhere.
# 3. Builds the two programs for the web in build-web/build (emcmake, cmake/ as usual).
# 4. Gathers build-web/dist: index.html (EGA), cga.html, their .js and .wasm, the icon.
# With --test it then runs the browser tests in headless Chromium (tests/web/) against the
# native build in build/ (FRONTEND_NATIVE_BUILD names another).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/build-web"
jobs="${FRONTEND_JOBS:-$(nproc 2>/dev/null || echo 2)}"
run_tests=0
for arg in "$@"; do
  case "$arg" in
    --test) run_tests=1 ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-web.sh: unknown option '$arg' (see --help)" >&2; exit 2 ;;
  esac
done

say() { echo "build-web: $*"; }

# --- 1. Packages --------------------------------------------------------------------------
packages=(emscripten dpkg-dev autoconf automake libtool cmake pkg-config make python3 gzip)
[ "$run_tests" -eq 1 ] && packages+=(chromium chromium-driver python3-selenium)
. "$here/scripts/debian-packages.sh"
install_missing "${packages[@]}"
# emscripten's tools run on Node with the JavaScript modules Debian installs beside it
# (acorn for its optimizer): found there by any Node, Debian's or not.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# --- 2. The dependencies ------------------------------------------------------------------
# The source packages, by name and version: a new version or a new recipe (this script's
# part here, the shared one, emscripten) makes a new prefix.
sources=(libbinio=1.5+dfsg-0.1 adplug=2.3.3+dfsg-2 zlib=1:1.2.13.dfsg-1
  libpng1.6=1.6.39-2+deb12u5)
stamp="$( (printf '%s\n' "${sources[@]}"; dpkg-query -W -f='${Version}\n' emscripten
  sed -n '/^# --- 2\./,/^# --- 3\./p' "$0"; cat "$here/scripts/debian-sources.sh") |
  sha256sum | cut -c1-16)"
deps="${FRONTEND_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/orbalon-frontend/web-deps-$stamp}"
# step, use_deps_prefix
. "$here/scripts/debian-sources.sh"

# The two autotools packages, their libraries only (no programs, no manuals). As Debian
# builds them, the build system is made afresh first (libbinio's source has none, and
# Debian's patches leave adplug's older than its sources).
configure_here() {
  autoreconf -fi
  emconfigure ./configure -q --host=wasm32-unknown-emscripten --prefix="$deps" \
    --disable-shared --enable-static CFLAGS=-O2 CXXFLAGS=-O2
}

build_binio() {
  cd "$work/src"/libbinio-*/
  configure_here
  emmake make -s -j "$jobs" -C src
  emmake make -s -C src install
  emmake make -s install-pkgconfigDATA
}

build_adplug() {
  cd "$work/src"/adplug-*/
  configure_here
  emmake make -s -j "$jobs" src/libadplug.la
  emmake make -s install-libLTLIBRARIES install-pkgincludeHEADERS install-pkgconfigDATA
}

# zlib's own configure (Debian's source has no Windows files, which its CMake build wants).
build_zlib() {
  cd "$work/src"/zlib-*/
  emconfigure ./configure --static --prefix="$deps"
  emmake make -j "$jobs" libz.a
  emmake make install
}

build_png() {
  emcmake cmake -S "$work/src"/libpng1.6-*/ -B "$work/b-png" "${cmake_web[@]}" -DPNG_SHARED=OFF \
    -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_LIBRARY="$deps/lib/libz.a" -DZLIB_INCLUDE_DIR="$deps/include"
  cmake --build "$work/b-png" -j "$jobs"
  cmake --install "$work/b-png"
}

build_packages() {
  cmake_web=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps")
  # emconfigure and emcmake point pkg-config at emscripten's own folders, and add these.
  export EM_PKG_CONFIG_PATH="$deps/lib/pkgconfig"
  step libbinio build_binio
  step libadplug build_adplug
  step zlib build_zlib
  step libpng build_png
}

use_deps_prefix

# --- 3. The project -----------------------------------------------------------------------
cd "$here"
export EM_PKG_CONFIG_PATH="$deps/lib/pkgconfig" PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" PKG_CONFIG_PATH=""
emcmake cmake -S "$here" -B "$out/build" -DFRONTEND_WEB_PREFIX="$deps" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DFRONTEND_WERROR=ON -DFRONTEND_TESTS=OFF >/dev/null
cmake --build "$out/build" -j "$jobs"

# --- 4. The pages -------------------------------------------------------------------------
dist="$out/dist"
rm -rf "$dist"
mkdir -p "$dist"
cp "$out/build/web/frontend_ega.js" "$out/build/web/frontend_ega.wasm" \
  "$out/build/web/frontend_cga.js" "$out/build/web/frontend_cga.wasm" "$dist/"
cp "$here/hosts/web/page/frontend.css" "$here/hosts/web/page/frontend-page.js" "$dist/"
cp "$here/hosts/web/page/icon.svg" "$dist/icon.svg"
sed -e 's/@PROGRAM@/frontend_ega/g' -e 's/@TITLE@/EGA/g' "$here/hosts/web/page/page.html" \
  > "$dist/index.html"
sed -e 's/@PROGRAM@/frontend_cga/g' -e 's/@TITLE@/CGA/g' "$here/hosts/web/page/page.html" \
  > "$dist/cga.html"
for page in ega cga; do
  size=$(cat "$dist/frontend_$page.js" "$dist/frontend_$page.wasm" "$dist/frontend-page.js" |
    gzip -9 | wc -c)
  say "the $page page's code: $((size / 1024)) KiB gzip-compressed"
done
say "pages in $dist"

# The browser tests compare the pages' captures with the native build's (scripts/build.sh).
if [ "$run_tests" -eq 1 ]; then
  native="${FRONTEND_NATIVE_BUILD:-$here/build}"
  if [ ! -x "$native/frontend_ega" ]; then
    say "no native build in $native for the browser tests to compare with (scripts/build.sh)"
    exit 1
  fi
  # Debian's Python, which has Debian's selenium.
  /usr/bin/python3 "$here/tests/web/test_pages.py" "$dist" "$native"
fi
