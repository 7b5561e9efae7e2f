# The layers, checked on every build: a source may include the headers of its
# own folder and of the folders below it, and no others.
#
#   app      on process, files, format and the host's seam (host/host.h,
#            and host/attributes.h, the attribute bits its requests speak)
#   files    on the host's seam (host/host.h and host/attributes.h)
#   process  on the host's seam
#   format   on nothing
#   host     on nothing of the program
#   program  the entry (program/main.cc): on app, process and the host's
#            seam, and in the fault build on the substitute host
#
# Tests and their support (*_test.cc, *_support.h, *_support.cc) stand above
# every layer: they may include any of them, testing/ and the substitute host. Run as: cmake -DSOURCE_DIR=<tree> -DSTAMP=<file> -P check_layers.cmake
cmake_policy(SET CMP0057 NEW)
set(allowed_app app process files format host/host.h host/attributes.h)
set(allowed_files files host/host.h host/attributes.h)
set(allowed_process process host/host.h)
set(allowed_format format)
set(allowed_host host)
set(allowed_program app process host/host.h testing/host_fault.h)

set(failures "")
foreach(folder app files process format host program)
  file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.h)
  foreach(source IN LISTS sources)
    set(allowed ${allowed_${folder}})
    if(source MATCHES "_test\\.cc$|_support\\.(h|cc)$")
      list(APPEND allowed app process files format host testing)
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      string(REGEX REPLACE "/.*" "" header_folder "${header}")
      if(NOT header_folder IN_LIST allowed AND NOT header IN_LIST allowed)
        string(APPEND failures "  ${source} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layers:\n${failures}")
endif()
file(TOUCH ${STAMP})
