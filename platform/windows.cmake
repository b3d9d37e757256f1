# Windows: the system's libraries in place of the POSIX ones. Included before the
# subsystems, it gives the names they link to (PkgConfig::SDL2, ...) Windows' meaning.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  # The programs' own main(): SDL is told so before it starts.
  SDL_MAIN_HANDLED)

find_package(SDL2 CONFIG REQUIRED)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
set_property(TARGET PkgConfig::SDL2 PROPERTY INTERFACE_LINK_LIBRARIES SDL2::SDL2-static)

pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_library(ZLIB_STATIC NAMES libz.a z REQUIRED)
set_property(TARGET PkgConfig::PNG APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${ZLIB_STATIC})
pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)

# No SoundFont synthesizer on this side: the MPU-401 plays on the system's MIDI output.
set(FRONTEND_HAVE_SDL2 ON)
set(FRONTEND_HAVE_WINMM ON)

# Cross-built tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
