# Every end travels up to the driver, checked on every build: a run's ends
# are returned as values, so fatal_exit (the message line, the report and
# the process's end) is called by the driver alone (app/driver.cc), and the
# process ends only there and in the program's entry (program/main.cc):
# nothing else in app, process, files, format or program calls
#
#   fatal_exit(               (a declaration, `void fatal_exit(`, is none)
#   host().exit(  exit_by_signal(  std::exit(  exit(  _exit(  _Exit(
#   quick_exit(  abort(
#
# Looked at: the sources of those folders; not tests and their support
# (*_test.cc, *_support.h, *_support.cc), nor testing/, fuzz/ and tools/,
# which stand beside the layers, nor host/, whose requests are the ends
# themselves. Comments and the texts of string literals are passed over.
#
# Run as: cmake -DSOURCE_DIR=<tree> -DSTAMP=<file> -P check_ends.cmake
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/source_lines.cmake)

set(fatal_allowed app/driver.cc)
set(end_allowed app/driver.cc program/main.cc)
# A call that ends the process, as a whole word, not a member of another
# name (exit_code, on_exit) nor a text.
set(end_call "(^|[^A-Za-z0-9_.])(std::)?(exit|_exit|_Exit|quick_exit|abort)[ \t]*\\(|host\\(\\)\\.exit[ \t]*\\(|exit_by_signal[ \t]*\\(")
set(fatal_call "(^|[^A-Za-z0-9_])fatal_exit[ \t]*\\(")
set(fatal_declared "void[ \t]+fatal_exit[ \t]*\\(")

set(failures "")
foreach(folder app process files format program)
  file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.h)
  foreach(source IN LISTS sources)
    if(source MATCHES "_test\\.cc$|_support\\.(h|cc)$")
      continue()
    endif()
    source_lines(${SOURCE_DIR}/${source} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      # The texts of string literals, then a line comment after one.
      string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" line "${line}")
      string(REGEX REPLACE "//.*$" "" line "${line}")
      if(line MATCHES "${fatal_call}" AND NOT line MATCHES "${fatal_declared}" AND
         NOT source IN_LIST fatal_allowed)
        string(APPEND failures "  ${source}:${number}: fatal_exit, which only the driver calls\n")
      endif()
      if(line MATCHES "${end_call}" AND NOT source IN_LIST end_allowed)
        string(APPEND failures "  ${source}:${number}: an end of the process\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR
          "An end made outside the driver (every end is returned to app/driver.cc, and the "
          "process ends only there and in program/main.cc):\n${failures}")
endif()
file(TOUCH ${STAMP})
