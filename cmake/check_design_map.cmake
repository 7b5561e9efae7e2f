# The design map names every source of the program's own logic, checked on
# every build: each app/*.cc that is no test nor test support is named in
# doc/design.md, by its path (app/NAME.cc) or by its subject's (app/NAME.*),
# so the map cannot fall behind the tree.
#
# Run as: cmake -DSOURCE_DIR=<tree> -DSTAMP=<file> -P check_design_map.cmake
set(map ${SOURCE_DIR}/doc/design.md)
if(NOT EXISTS ${map})
  message(FATAL_ERROR "The design map doc/design.md is missing")
endif()
file(READ ${map} text)

set(failures "")
file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.cc)
foreach(source IN LISTS sources)
  if(source MATCHES "_test\\.cc$|_support\\.cc$")
    continue()
  endif()
  string(REGEX REPLACE "\\.cc$" "" subject "${source}")
  string(FIND "${text}" "${source}" at_source)
  string(FIND "${text}" "${subject}.*" at_subject)
  if(at_source EQUAL -1 AND at_subject EQUAL -1)
    string(APPEND failures "  ${source}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Sources of app/ that doc/design.md does not name:\n${failures}")
endif()
file(TOUCH ${STAMP})
