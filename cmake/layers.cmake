# One library per subsystem, each linked only to the layers below it (docs/ARCHITECTURE.md).
#
# A library's include path holds its own headers and, through what it links, those of
# the layers below; nothing above. frontend_headers() links the given headers (globs
# relative to the calling folder) into an include folder of the target's own in the
# build tree, under their paths in the source tree, so code keeps including
# "input/Mouse.h" and an include that points upward finds no file.
function(frontend_headers target)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(pattern ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    if(NOT headers)
      message(FATAL_ERROR "frontend_headers(${target}): nothing matches ${pattern}")
    endif()
    foreach(header ${headers})
      get_filename_component(dir ${folder}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${root}/${dir})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
