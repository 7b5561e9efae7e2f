# The layers, checked on every build: a source may include the headers of its
# own folder and of the folders below it, and no others.
#
#   app      on process, files, format and the host's seam (host/host.h,
#            and host/attributes.h, the attribute bits its requests speak)
#   files    on the host's seam (host/host.h and host/attributes.h)
#   process  on the host's seam
#   format   on nothing
#   host     on nothing of the program (every file of it alike, those named
#            for a platform, *_posix, *_linux and *_win32, too)
#   program  the entry (program/main.cc): on app, process and the host's
#            seam, and in the fault build on the substitute host
#   testing  the test support: the plain models (log_model, format_model)
#            on nothing of the program; the substitute host (host_fault) on
#            the host's seam; the rest on the host's seam and testing/
#   fuzz     on every layer, testing/ and the host's own headers
#   tools    on nothing of the program
#
# Nothing above the host folder (app, process, files, format, program)
# includes a system header for files, terminals or processes: those requests
# go through the host's seam. Tests and their support (*_test.cc,
# *_support.h, *_support.cc) stand above every layer: they may include any
# of them, testing/ and the substitute host, and any system header.
# Run as: cmake -DSOURCE_DIR=<tree> -DSTAMP=<file> -P check_layers.cmake
cmake_policy(SET CMP0057 NEW)
set(allowed_app app process files format host/host.h host/attributes.h)
set(allowed_files files host/host.h host/attributes.h)
set(allowed_process process host/host.h)
set(allowed_format format)
set(allowed_host host)
set(allowed_program app process host/host.h testing/host_fault.h)
set(allowed_testing testing host/host.h)
set(allowed_testing_model testing/log_model.h testing/format_model.h)
set(allowed_testing_fault testing/host_fault.h host/host.h)
set(allowed_fuzz app process files format host testing fuzz)
set(allowed_tools tools)
# System headers that reach files, terminals or processes.
set(system_banned "^(unistd|fcntl|io|direct|dirent|termios|poll|signal|spawn|process|pthread|windows)\\.h$|^sys/|^(csignal|fstream|filesystem|iostream)$")
set(above_host app files process format program)

set(failures "")
foreach(folder app files process format host program testing fuzz tools)
  file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.h)
  foreach(source IN LISTS sources)
    set(allowed ${allowed_${folder}})
    if(source MATCHES "^testing/(log_model|format_model)\\.")
      set(allowed ${allowed_testing_model})
    elseif(source MATCHES "^testing/host_fault\\.")
      set(allowed ${allowed_testing_fault})
    endif()
    set(test_source FALSE)
    if(source MATCHES "_test\\.cc$|_support\\.(h|cc)$")
      list(APPEND allowed app process files format host testing)
      set(test_source TRUE)
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      string(REGEX REPLACE "/.*" "" header_folder "${header}")
      if(NOT header_folder IN_LIST allowed AND NOT header IN_LIST allowed)
        string(APPEND failures "  ${source} includes ${header}\n")
      endif()
    endforeach()
    if(folder IN_LIST above_host AND NOT test_source)
      file(STRINGS ${SOURCE_DIR}/${source} system_includes REGEX "^#include <")
      foreach(line IN LISTS system_includes)
        string(REGEX REPLACE "^#include <([^>]+)>.*" "\\1" header "${line}")
        if(header MATCHES "${system_banned}")
          string(APPEND failures "  ${source} includes <${header}>, a system header the host stands for\n")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layers:\n${failures}")
endif()
file(TOUCH ${STAMP})
