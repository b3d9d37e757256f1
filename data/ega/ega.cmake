# EGA art: indexed PNG sources converted to the planar byte layouts at build time.
set(EGA_ART_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/ega/logo.png
  ${CMAKE_CURRENT_SOURCE_DIR}/ega/title.png
  ${CMAKE_CURRENT_SOURCE_DIR}/ega/galaxy.png
  ${CMAKE_CURRENT_SOURCE_DIR}/ega/frames.png
  ${CMAKE_CURRENT_SOURCE_DIR}/ega/portraits.png
  ${CMAKE_CURRENT_SOURCE_DIR}/ega/font.png)
set(EGA_ART_CPP ${CMAKE_CURRENT_BINARY_DIR}/ega_art.cpp)
add_custom_command(
  OUTPUT ${EGA_ART_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/ega_layout.py
          ${CMAKE_CURRENT_SOURCE_DIR}/ega ${EGA_ART_CPP}
  DEPENDS ${EGA_ART_SOURCES}
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/ega_layout.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/indexed_png.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/art_cpp.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/art_rules.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/game_counts.py ${PROJECT_SOURCE_DIR}/records/GameCounts.h
  COMMENT "Converting EGA art to planar layouts"
  VERBATIM)
target_sources(frontend_data_ega PRIVATE ${EGA_ART_CPP})
