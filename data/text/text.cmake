# On-screen texts: messages.txt converted to the GlyphString message table.
set(MESSAGE_TABLE_CPP ${CMAKE_CURRENT_BINARY_DIR}/message_table.cpp)
add_custom_command(
  OUTPUT ${MESSAGE_TABLE_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/text_table.py
          ${CMAKE_CURRENT_SOURCE_DIR}/text/messages.txt ${MESSAGE_TABLE_CPP}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/text/messages.txt
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/text_table.py
  COMMENT "Converting messages.txt to the message table"
  VERBATIM)
target_sources(frontend_data_common PRIVATE ${MESSAGE_TABLE_CPP})
