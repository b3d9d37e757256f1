# Windows: each POSIX source of a subsystem swapped for its Windows counterpart here.
function(frontend_swap_source target posix_name windows_source)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources EXCLUDE REGEX "(^|/)${posix_name}$")
  list(APPEND sources ${CMAKE_SOURCE_DIR}/platform/windows/${windows_source})
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
endfunction()

frontend_swap_source(frontend_machine FileSystem.cpp FileSystem.cpp)
frontend_swap_source(frontend_machine GmSynth.cpp NoSoundFontSynth.cpp)
frontend_swap_source(frontend_host_core Signals.cpp Signals.cpp)
frontend_swap_source(frontend_host_window MidiPortAlsa.cpp MidiPort.cpp)
frontend_swap_source(frontend_launch Process.cpp Process.cpp)
target_link_libraries(frontend_launch PRIVATE frontend_platform)
# The manifest, compiled apart from the C++ sources (their warning options are no
# resource compiler's).
find_program(FRONTEND_WINDRES NAMES ${CMAKE_RC_COMPILER} x86_64-w64-mingw32-windres REQUIRED)
set(manifest_object ${CMAKE_BINARY_DIR}/program_manifest.o)
add_custom_command(OUTPUT ${manifest_object}
  COMMAND ${FRONTEND_WINDRES} --input ${CMAKE_SOURCE_DIR}/platform/windows/program.rc
          --output ${manifest_object} --output-format=coff
  DEPENDS ${CMAKE_SOURCE_DIR}/platform/windows/program.rc
          ${CMAKE_SOURCE_DIR}/platform/windows/program.manifest
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/platform/windows
  VERBATIM)
add_custom_target(frontend_manifest DEPENDS ${manifest_object})
foreach(program frontend_ega frontend_cga frontend_launch standin_game)
  add_dependencies(${program} frontend_manifest)
  target_link_libraries(${program} PRIVATE ${manifest_object})
endforeach()
