# Windows: the programs carry a manifest (UTF-8 as the code page of their narrow strings),
# compiled apart from the C++ sources (their warning options are no resource compiler's).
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
