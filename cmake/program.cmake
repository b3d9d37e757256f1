# The front-end itself: every source outside video/ and data/ is shared by both builds.
file(GLOB FRONTEND_SHARED_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/frontend/*.cpp
  ${CMAKE_SOURCE_DIR}/selection/*.cpp
  ${CMAKE_SOURCE_DIR}/timing/*.cpp
  ${CMAKE_SOURCE_DIR}/input/*.cpp
  ${CMAKE_SOURCE_DIR}/sound/*.cpp
  ${CMAKE_SOURCE_DIR}/video/shared/*.cpp)
add_library(frontend_shared STATIC ${FRONTEND_SHARED_SOURCES})
target_link_libraries(frontend_shared PUBLIC frontend_machine frontend_data_common)

# EGA drawing (16-colour planar pages) and CGA drawing (4-colour back buffer).
file(GLOB FRONTEND_EGA_VIDEO CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/video/*.cpp)
add_library(frontend_video_ega STATIC ${FRONTEND_EGA_VIDEO})
target_link_libraries(frontend_video_ega PUBLIC frontend_shared frontend_data_ega)

file(GLOB FRONTEND_CGA_VIDEO CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/video/cga/*.cpp)
add_library(frontend_video_cga STATIC ${FRONTEND_CGA_VIDEO})
target_link_libraries(frontend_video_cga PUBLIC frontend_shared)
if(TARGET frontend_data_cga)
  target_link_libraries(frontend_video_cga PUBLIC frontend_data_cga)
endif()
