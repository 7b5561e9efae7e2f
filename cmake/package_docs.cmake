# The documents the packages carry beside the program, made in the build
# folder: the manual page, the changelog and the README compressed (gzip
# -9n, so without a name or time stamp and the same bytes every build; a
# package's documents over 4 KB are kept compressed), and the copyright
# file in the machine-readable form Debian reads, its licence text taken
# from LICENSE.
#
# Run as: cmake -DSOURCE_DIR=<tree> -DOUT_DIR=<folder> [-DGZIP=<gzip>] -P package_docs.cmake
# (no GZIP: only the copyright file)
file(MAKE_DIRECTORY ${OUT_DIR})

foreach(pair "doc/ravelog.1;ravelog.1.gz" "packaging/changelog;changelog.gz" "README.md;README.md.gz")
  if(NOT GZIP)
    break()
  endif()
  list(GET pair 0 source)
  list(GET pair 1 target)
  execute_process(COMMAND ${GZIP} -9n -c ${SOURCE_DIR}/${source}
                  OUTPUT_FILE ${OUT_DIR}/${target} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip of ${source} failed: ${result}")
  endif()
endforeach()

# LICENSE: the licence's name, an empty line, the copyright line, an empty
# line, then the licence's text. The copyright file holds the text indented
# by one blank, an empty line written as " .".
file(READ ${SOURCE_DIR}/LICENSE licence)
string(REGEX MATCHALL "[^\n]*\n" lines "${licence}")
list(GET lines 2 notice)
string(REGEX REPLACE "^Copyright \\(c\\) ([^\n]*)\n$" "\\1" holders "${notice}")
list(SUBLIST lines 4 -1 text)
set(body "")
foreach(line IN LISTS text)
  if(line STREQUAL "\n")
    string(APPEND body " .\n")
  else()
    string(APPEND body " ${line}")
  endif()
endforeach()
file(WRITE ${OUT_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ravelog

Files: *
Copyright: ${holders}
License: MIT
${body}")
