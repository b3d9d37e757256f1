# CGA art: 4-colour indexed PNG sources and the EGA font, converted to the interleaved
# layouts at build time.
set(CGA_ART_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/cga/logo.png
  ${CMAKE_CURRENT_SOURCE_DIR}/cga/title.png
  ${CMAKE_CURRENT_SOURCE_DIR}/cga/galaxy.png
  ${CMAKE_CURRENT_SOURCE_DIR}/cga/frames.png
  ${CMAKE_CURRENT_SOURCE_DIR}/cga/portraits.png
  ${CMAKE_CURRENT_SOURCE_DIR}/ega/font.png)
set(CGA_ART_CPP ${CMAKE_CURRENT_BINARY_DIR}/cga_art.cpp)
add_custom_command(
  OUTPUT ${CGA_ART_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/cga_layout.py
          ${CMAKE_CURRENT_SOURCE_DIR}/cga ${CMAKE_CURRENT_SOURCE_DIR}/ega/font.png ${CGA_ART_CPP}
  DEPENDS ${CGA_ART_SOURCES}
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/cga_layout.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/indexed_png.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/art_cpp.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/art_rules.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/game_counts.py ${PROJECT_SOURCE_DIR}/records/GameCounts.h
  COMMENT "Converting CGA art to interleaved layouts"
  VERBATIM)
target_sources(frontend_data_cga PRIVATE ${CGA_ART_CPP})
