# The run's state in one object, checked on every build: the program's
# library of the log translation (app/) keeps at most LIMIT mutable objects
# at namespace scope, function-local statics counted, as nm finds them in
# its archive: the data and bss symbols it defines. Left out: the guard
# variables of statics, the tables the code names as constants (kName), the
# compiler's and sanitizers' own (__name, .name), and vtables and type
# information. What stays is the program's one RunState (app/driver.cc) and
# the process-wide state the system has always had: the two handles and the
# scrambled fields' key setting with its store.
#
# Run as: cmake -DNM=<nm> -DARCHIVE=<libravelog_app.a> -DLIMIT=<n> -DSTAMP=<file>
#         -P check_state.cmake
# or with -DSYMBOLS=<file> holding nm -C --defined-only's answer instead of
# NM and ARCHIVE (the check's own test).
if(DEFINED SYMBOLS)
  file(READ ${SYMBOLS} listing)
else()
  execute_process(COMMAND ${NM} -C --defined-only ${ARCHIVE} OUTPUT_VARIABLE listing
                  RESULT_VARIABLE result ERROR_VARIABLE said)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not list ${ARCHIVE}: ${said}")
  endif()
endif()

string(REPLACE ";" "," listing "${listing}")
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(objects "")
set(count 0)
foreach(line IN LISTS lines)
  # "ADDRESS TYPE NAME": data (d, D) and bss (b, B), local or global.
  if(NOT line MATCHES "^[0-9A-Fa-f]+ [bBdD] (.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(name MATCHES "^(guard variable for|vtable for|VTT for|construction vtable for|typeinfo)")
    continue()
  endif()
  # The name itself, its scopes and a function's parameters taken off.
  string(REGEX REPLACE "\\([^()]*\\)" "" bare "${name}")
  string(REGEX REPLACE "^.*::" "" bare "${bare}")
  if(bare MATCHES "^k[A-Z]" OR bare MATCHES "^(__|\\.)")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  string(APPEND objects "  ${name}\n")
endforeach()

if(count GREATER LIMIT)
  message(FATAL_ERROR
          "${count} mutable objects at namespace scope in the app library, more than ${LIMIT}: "
          "the run's state belongs in RunState (app/run_state.h)\n${objects}")
endif()
file(TOUCH ${STAMP})
