# cmake -DSOURCE=tree -P this
# The program's layers see the machine only through its face: of machine/ they include
# only the headers below, which name no device. machine/Machine.h and the devices'
# headers are for the machine's own sources, the hosts and the tests.
set(FACE Pc.h DosServices.h MouseServices.h BiosData.h Ports.h Clock.h IoDevice.h Unwinding.h
    MachineFwd.h)
cmake_policy(SET CMP0057 NEW)
set(failures 0)
foreach(dir frontend input records selection sound timing video)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/${dir}/*.cpp ${SOURCE}/${dir}/*.h)
  foreach(source ${sources})
    file(STRINGS ${SOURCE}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"machine/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"machine/([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header IN_LIST FACE)
        message(SEND_ERROR "${source} includes machine/${header}, which is not the machine's face")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) past the machine's face")
endif()
