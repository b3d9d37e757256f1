# A web browser (emscripten): the libraries scripts/build-web.sh built with emcc, found in
# its prefix through pkg-config. No window library, no SoundFont synthesizer, no MIDI
# port of the system: the web host's page is all there is.
list(APPEND CMAKE_FIND_ROOT_PATH ${FRONTEND_WEB_PREFIX})
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
set(ZLIB_STATIC ${FRONTEND_WEB_PREFIX}/lib/libz.a)
if(NOT EXISTS ${ZLIB_STATIC})
  message(FATAL_ERROR "no zlib in FRONTEND_WEB_PREFIX (${FRONTEND_WEB_PREFIX}): scripts/build-web.sh builds it")
endif()
set_property(TARGET PkgConfig::PNG APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${ZLIB_STATIC})
pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)

# The program stops by C++ exceptions (a DOS exit, a stop asked for).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# emcc is clang, which also warns of unused constants and private fields (a table entry
# that documents a format, the SoundFont side's fields where it is not built); gcc's
# native build holds the code to every other warning.
add_compile_options(-Wno-unused-private-field -Wno-unused-const-variable)
