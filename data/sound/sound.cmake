# Menu song and FM instrument bank, generated from their text sources at build time.
set(SOUND_SRC ${CMAKE_CURRENT_LIST_DIR})
set(SOUND_OUT ${CMAKE_CURRENT_BINARY_DIR}/sound)
file(MAKE_DIRECTORY ${SOUND_OUT})

add_custom_command(
  OUTPUT ${SOUND_OUT}/menu_song.cpp ${SOUND_OUT}/menu_song.mid
  COMMAND ${Python3_EXECUTABLE} ${SOUND_SRC}/make_song.py ${SOUND_SRC}/menu_song.txt
          --mid ${SOUND_OUT}/menu_song.mid --cpp ${SOUND_OUT}/menu_song.cpp
  DEPENDS ${SOUND_SRC}/make_song.py ${SOUND_SRC}/cpp_array.py ${SOUND_SRC}/menu_song.txt
  COMMENT "Writing the menu song"
  VERBATIM)

add_custom_command(
  OUTPUT ${SOUND_OUT}/instrument_bank.cpp ${SOUND_OUT}/instrument_bank.bnk
  COMMAND ${Python3_EXECUTABLE} ${SOUND_SRC}/make_bank.py ${SOUND_SRC}/bank.txt
          --bnk ${SOUND_OUT}/instrument_bank.bnk --cpp ${SOUND_OUT}/instrument_bank.cpp
  DEPENDS ${SOUND_SRC}/make_bank.py ${SOUND_SRC}/cpp_array.py ${SOUND_SRC}/bank.txt
  COMMENT "Writing the FM instrument bank"
  VERBATIM)

target_sources(frontend_data_common PRIVATE ${SOUND_OUT}/menu_song.cpp
                                            ${SOUND_OUT}/instrument_bank.cpp)

# Where tests and listening checks find the files themselves.
set(MENU_SONG_MID ${SOUND_OUT}/menu_song.mid CACHE INTERNAL "generated menu song")
set(INSTRUMENT_BANK_BNK ${SOUND_OUT}/instrument_bank.bnk CACHE INTERNAL "generated bank")
