# Windows: every program carries its manifest, icon and version information
# (platform/windows/program.rc.in), compiled apart from the C++ sources (their warning
# options are no resource compiler's), and is a GUI program: Explorer opens no console
# window beside it (started from a console it prints there, see platform/Console.h).
find_program(FRONTEND_WINDRES NAMES ${CMAKE_RC_COMPILER} x86_64-w64-mingw32-windres REQUIRED)
set(ICON ${CMAKE_BINARY_DIR}/program.ico)
add_custom_command(OUTPUT ${ICON}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/data/tools/make_icon.py --ico
          ${CMAKE_SOURCE_DIR}/data/ega/portraits.png ${ICON} 16 24 32 48 64 256
  DEPENDS ${CMAKE_SOURCE_DIR}/data/tools/make_icon.py ${CMAKE_SOURCE_DIR}/data/tools/indexed_png.py
          ${CMAKE_SOURCE_DIR}/data/ega/portraits.png
  VERBATIM)
set(MANIFEST ${CMAKE_SOURCE_DIR}/platform/windows/program.manifest)
set(frontend_ega_description "Orbalon front-end, EGA colours")
set(frontend_cga_description "Orbalon front-end, CGA colours")
set(frontend_launch_description "Orbalon: the front-end and the game in turn")
set(standin_game_description "Orbalon: a stand-in for the main game")
foreach(PROGRAM frontend_ega frontend_cga frontend_launch standin_game)
  set(DESCRIPTION ${${PROGRAM}_description})
  set(rc ${CMAKE_BINARY_DIR}/resources/${PROGRAM}.rc)
  set(object ${CMAKE_BINARY_DIR}/resources/${PROGRAM}.res.o)
  configure_file(${CMAKE_SOURCE_DIR}/platform/windows/program.rc.in ${rc} @ONLY)
  add_custom_command(OUTPUT ${object}
    COMMAND ${FRONTEND_WINDRES} --input ${rc} --output ${object} --output-format=coff
    DEPENDS ${rc} ${MANIFEST} ${ICON}
    VERBATIM)
  add_custom_target(${PROGRAM}_resources DEPENDS ${object})
  add_dependencies(${PROGRAM} ${PROGRAM}_resources)
  target_link_libraries(${PROGRAM} PRIVATE ${object})
  # No time stamp in the file's header: two builds of one commit are the same bytes.
  target_link_options(${PROGRAM} PRIVATE -Wl,--no-insert-timestamp)
  set_target_properties(${PROGRAM} PROPERTIES WIN32_EXECUTABLE TRUE)
endforeach()
