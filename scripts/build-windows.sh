#!/usr/bin/env bash
# Cross-builds the 64-bit Windows release on Debian 12: build-windows/dist/ and its zip.
#
#   scripts/build-windows.sh [--test] [--check-reproducible]
#
# 1. Installs the cross compiler, Wine and the tools it needs (as root or through sudo).
# 2. Fetches the Debian source packages of SDL2, libbinio, libadplug, libpng and GoogleTest
#    through an apt configuration of its own (its own sources list with deb-src lines, its
#    own lists and cache folders; the system's apt sources stay as they are), and builds them
#    once into a prefix, FRONTEND_WINDOWS_DEPS (default: a folder named by the recipe's
#    stamp in ~/.cache/orbalon-frontend, which every checkout on the machine shares). A
#    prefix whose stamp matches this script's recipe is used again as it is.
# 3. Cross-builds the project in build-windows/build with cmake/mingw-w64-x86_64.cmake.
# 4. Gathers the programs and README-windows.txt in build-windows/dist and zips it as
#    build-windows/orbalon-frontend-VERSION-windows.zip: the same bytes from the same
#    commit wherever it is built (file dates from the commit, SOURCE_DATE_EPOCH; the
#    builder's folders mapped to fixed names in the programs; no time stamp in them).
# With --test it then runs the tests under Wine (scripts/test-windows.sh); with
# --check-reproducible it builds the release again from a copy of the source in another
# folder and compares the two zips byte for byte.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/build-windows"
jobs="${FRONTEND_JOBS:-$(nproc 2>/dev/null || echo 2)}"
triple=x86_64-w64-mingw32
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
run_tests=0
check_reproducible=0
for arg in "$@"; do
  case "$arg" in
    --test) run_tests=1 ;;
    --check-reproducible) check_reproducible=1 ;;
    -h | --help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-windows.sh: unknown option '$arg' (see --help)" >&2; exit 2 ;;
  esac
done

say() { echo "build-windows: $*"; }

# --- 1. Packages --------------------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  libz-mingw-w64-dev wine wine64 dpkg-dev autoconf automake libtool cmake pkg-config make zip
  xvfb python3)
. "$here/scripts/debian-packages.sh"
install_missing "${packages[@]}"

# --- 2. The dependencies ------------------------------------------------------------------
# The source packages, by name and version: a new version or a new recipe (this script's
# part here, the shared one, the toolchain) makes a new prefix.
sources=(libsdl2=2.26.5+dfsg-1 libbinio=1.5+dfsg-0.1 adplug=2.3.3+dfsg-2
  libpng1.6=1.6.39-2+deb12u5 googletest=1.12.1-0.2)
stamp="$( (printf '%s\n' "${sources[@]}"; sed -n '/^# --- 2\./,/^# --- 3\./p' "$0"
  cat "$toolchain" "$here/scripts/debian-sources.sh") | sha256sum | cut -c1-16)"
deps="${FRONTEND_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/orbalon-frontend/windows-deps-$stamp}"
# step, use_deps_prefix
. "$here/scripts/debian-sources.sh"

# The builder's folders, as the libraries' sources name them in their programs (SDL's
# assertions hold __FILE__), mapped to one fixed name.
fixed_names="-ffile-prefix-map=$deps.work/src=/usr/src"

build_sdl2() {
  cmake -S "$work/src"/libsdl2-*/ -B "$work/b-sdl2" "${cross[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF >/dev/null
  cmake --build "$work/b-sdl2" -j "$jobs" >/dev/null
  cmake --install "$work/b-sdl2" >/dev/null
}

# The two autotools packages, their libraries only (no programs, no manuals). As Debian
# builds them, the build system is made afresh first (libbinio's source has none, and
# Debian's patches leave adplug's older than its sources).
configure_here() {
  autoreconf -fi >/dev/null 2>&1
  ./configure -q "${autoconf[@]}" >/dev/null
}

build_binio() {
  cd "$work/src"/libbinio-*/
  configure_here
  make -s -j "$jobs" -C src >/dev/null
  make -s -C src install >/dev/null
  make -s install-pkgconfigDATA >/dev/null
}

build_adplug() {
  cd "$work/src"/adplug-*/
  configure_here
  make -s -j "$jobs" src/libadplug.la >/dev/null
  make -s install-libLTLIBRARIES install-pkgincludeHEADERS install-pkgconfigDATA >/dev/null
}

build_png() {
  cmake -S "$work/src"/libpng1.6-*/ -B "$work/b-png" "${cross[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="/usr/$triple/include" >/dev/null
  cmake --build "$work/b-png" -j "$jobs" >/dev/null
  cmake --install "$work/b-png" >/dev/null
}

build_gtest() {
  cmake -S "$work/src"/googletest-*/ -B "$work/b-gtest" "${cross[@]}" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$work/b-gtest" -j "$jobs" >/dev/null
  cmake --install "$work/b-gtest" >/dev/null
}

build_packages() {
  cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_FIND_ROOT_PATH="$deps;/usr/$triple"
    -DCMAKE_C_FLAGS="$fixed_names" -DCMAKE_CXX_FLAGS="$fixed_names")
  autoconf=(--host="$triple" --prefix="$deps" --disable-shared --enable-static
    CC="$triple-gcc-posix" CXX="$triple-g++-posix" CFLAGS="-O2 $fixed_names"
    CXXFLAGS="-O2 $fixed_names")
  export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig:/usr/$triple/lib/pkgconfig" PKG_CONFIG_PATH=""
  step SDL2 build_sdl2
  step libbinio build_binio
  step libadplug build_adplug
  step libpng build_png
  step GoogleTest build_gtest
}

use_deps_prefix

# --- 3. The project -----------------------------------------------------------------------
export FRONTEND_WINDOWS_PREFIX="$deps"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$here" log -1 --format=%ct 2>/dev/null ||
    stat -c %Y "$here/packaging/changelog.in")"
fi
export SOURCE_DATE_EPOCH
project_names="-ffile-prefix-map=$here=/usr/src/orbalon-frontend -ffile-prefix-map=$out=/usr/src/orbalon-frontend/build-windows"
cmake -S "$here" -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DFRONTEND_WINDOWS_PREFIX="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRONTEND_WERROR=ON \
  -DCMAKE_CXX_FLAGS="$project_names" >/dev/null
cmake --build "$out/build" -j "$jobs"

# --- 4. The release -----------------------------------------------------------------------
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/build/CMakeCache.txt")"
zip_name="orbalon-frontend-$version-windows.zip"
dist="$out/dist"
rm -rf "$dist" "$out"/orbalon-frontend-*windows.zip
mkdir -p "$dist"
for program in frontend_ega frontend_cga frontend_launch standin_game; do
  "$triple-strip" -o "$dist/$program.exe" "$out/build/$program.exe"
done
# Windows' editors read CR LF.
sed 's/$/\r/' "$here/packaging/windows/README-windows.txt" > "$dist/README-windows.txt"
cp "$out/build/packaging/param.dat" "$out/build/dosbox.conf" "$dist/"
# The entries in one order, with the commit's date (in UTC, as a zip's DOS times have no
# zone) and no owners or other extra fields.
(cd "$out" && rm -rf orbalon-frontend && cp -r dist orbalon-frontend &&
  find orbalon-frontend -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + &&
  find orbalon-frontend | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zip_name" &&
  rm -rf orbalon-frontend)
say "release in $dist and $out/$zip_name"

if [ "$check_reproducible" -eq 1 ]; then
  # The source as it is (uncommitted changes too, and .git for the commit's date) in a
  # folder of its own, built there with the same dependencies.
  again="$(mktemp -d "${TMPDIR:-/tmp}/orbalon-frontend-again-XXXXXX")"
  (cd "$here" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' name; do [ -e "$name" ] && printf '%s\0' "$name"; done |
    tar --null -T - -cf - | (mkdir -p "$again/source" && tar -xf - -C "$again/source") &&
    cp -a .git "$again/source/")
  SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" "$again/source/scripts/build-windows.sh" >/dev/null
  if cmp -s "$out/$zip_name" "$again/source/build-windows/$zip_name"; then
    say "reproducible: a second build in $again gives the same $zip_name"
    rm -rf "$again"
  else
    say "NOT reproducible: $out/$zip_name and $again/source/build-windows/$zip_name differ:"
    diff <(unzip -lv "$out/$zip_name") <(unzip -lv "$again/source/build-windows/$zip_name") >&2 || true
    exit 1
  fi
fi

if [ "$run_tests" -eq 1 ]; then
  "$here/scripts/test-windows.sh"
fi
