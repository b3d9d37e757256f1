# cmake -DCOMPILER=c++ -DSOURCE=tree -DCASES="library|dir|dir...^..." -P this
# Headers of the system's libraries stay in the rooms that link those libraries:
# - compiled with each case's include folders, `#include <SDL.h>` and a call into SDL
#   must not find the header (a third-party library linked PUBLIC below the window host
#   would carry SDL's folder there, as FluidSynth's flags do);
# - no source of the tree includes a library's headers outside the files that library is
#   linked for (ALSA's, PulseAudio's and FluidSynth's headers lie in /usr/include, where
#   any compile finds them, so this is read from the sources).
cmake_policy(SET CMP0007 NEW)
set(failures 0)
string(REPLACE "^" ";" CASES "${CASES}")
set(probe "${CMAKE_CURRENT_BINARY_DIR}/layer_probe_sdl.cpp")
file(WRITE "${probe}" "#include <SDL.h>\nint main() { return static_cast<int>(SDL_GetTicks()); }\n")
foreach(case ${CASES})
  string(REPLACE "|" ";" parts "${case}")
  list(POP_FRONT parts library)
  set(flags)
  foreach(dir ${parts})
    list(APPEND flags "-I${dir}")
  endforeach()
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} "${probe}"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  string(REGEX MATCH "SDL.h'?:? (No such file or directory|file not found)" missing "${errors}")
  if(result EQUAL 0 OR NOT missing)
    message(SEND_ERROR "${library} compiles #include <SDL.h> (exit ${result}): ${errors}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE "${probe}")

# A library's headers (a regex on the include's name), then after "@" the sources that
# may include them (a regex on the path in the tree).
set(ROOMS
  "^SDL[_.]|^SDL2/@^hosts/window/|^hosts/Run\\.cpp$|^bench/present_probe\\.cpp$"
  "^alsa/@^hosts/window/(MidiPortAlsa|LibraryMessages)\\.cpp$"
  "^pulse/@^hosts/window/AudioOutputPulse\\.cpp$"
  "^fluidsynth|^glib@^soundfont/GmSynth\\.cpp$"
  "^adplug/@^machine/audio/Opl2\\.cpp$|^bench/opl_cores\\.cpp$"
  "^png\\.h@^hosts/core/Png\\.cpp$")
set(sources)
foreach(dir bench data frontend fuzz hosts input launcher machine platform records selection soundfont
            sound tests timing video)
  file(GLOB_RECURSE found RELATIVE ${SOURCE} ${SOURCE}/${dir}/*.cpp ${SOURCE}/${dir}/*.h)
  list(APPEND sources ${found})
endforeach()
foreach(source ${sources})
  file(STRINGS ${SOURCE}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
    foreach(room ${ROOMS})
      string(REPLACE "@" ";" room "${room}")
      list(GET room 0 names)
      list(GET room 1 places)
      if(header MATCHES "${names}" AND NOT source MATCHES "${places}")
        message(SEND_ERROR "${source} includes <${header}> outside the sources that link its library")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} system header(s) outside their rooms")
endif()
