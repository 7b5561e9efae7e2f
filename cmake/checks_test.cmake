# The source checks against small trees, each of one file: what breaks a
# check must fail it, and the same file made right must pass it.
# cmake/check_platforms.cmake for what only Linux has, and
# cmake/check_layers.cmake for a host file named for Linux.
#
# Run as: cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<folder> -P checks_test.cmake

set(failures "")

# Makes a tree of the one file (name, then its lines, which hold no ; as a
# list cannot), runs the check on it
# and sets failures when the check's answer is not the one expected (pass
# or fail).
function(expect check expected name)
  set(tree ${WORK_DIR}/tree)
  file(REMOVE_RECURSE ${tree})
  string(JOIN "\n" text ${ARGN})
  file(WRITE ${tree}/${name} "${text}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DSTAMP=${WORK_DIR}/stamp
            -P ${SOURCE_DIR}/cmake/${check}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE said)
  if(result EQUAL 0)
    set(answer pass)
  else()
    set(answer fail)
  endif()
  if(NOT answer STREQUAL expected)
    string(REPLACE "\n" " / " shown "${text}")
    string(APPEND failures "  ${check} on ${name} [${shown}]: ${answer}, not ${expected}\n${said}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

set(check check_platforms.cmake)
# Unguarded, in a file that says POSIX, in a header, in a text, as an include.
expect(${check} fail host/x_posix.cc "int f(int fd) { return ::fcntl(fd, F_SETLEASE, F_WRLCK) }")
expect(${check} fail host/x_posix.h "cpu_set_t set")
expect(${check} fail host/x.cc "const char* self = \"/proc/self/exe\"")
expect(${check} fail host/x_posix.cc "#include <sys/vfs.h>")
expect(${check} fail host/x_posix.cc "int n = ::renameat2(0, a, 0, b, RENAME_NOREPLACE)")
# Behind __linux__, or the feature's own macro (any word of its group).
expect(${check} pass host/x_posix.cc "#ifdef __linux__" "cpu_set_t set" "#endif")
expect(${check} pass host/x_posix.cc "#if defined(__linux__) && defined(X)" "cpu_set_t set" "#endif")
expect(${check} pass host/x_posix.cc "#ifdef F_SETPIPE_SZ" "int n = ::fcntl(fd, F_GETPIPE_SZ)" "#endif")
expect(${check} pass host/x_posix.cc "#ifdef __linux__" "#include <sys/vfs.h>" "#endif")
expect(${check} pass host/x_posix.cc "#if X" "#elif defined(__linux__)" "cpu_set_t set" "#endif")
# Another feature's macro is no guard; nor is the other branch of one.
expect(${check} fail host/x_posix.cc "#ifdef O_TMPFILE" "int e = F_SETLEASE" "#endif")
expect(${check} fail host/x_posix.cc "#ifdef __linux__" "#else" "cpu_set_t set" "#endif")
expect(${check} fail host/x_posix.cc "#ifndef __linux__" "cpu_set_t set" "#endif")
expect(${check} fail host/x_posix.cc "#if !defined(__linux__)" "cpu_set_t set" "#endif")
expect(${check} pass host/x_posix.cc "#ifndef __linux__" "int n" "#else" "cpu_set_t set" "#endif")
expect(${check} fail host/x_posix.cc "#ifdef __linux__" "#elif X" "cpu_set_t set" "#endif")
# A guard ends at its #endif, however deep it is.
expect(${check} pass host/x_posix.cc "#ifdef __linux__" "#ifdef X" "cpu_set_t a" "#endif" "cpu_set_t b"
       "#endif")
expect(${check} fail host/x_posix.cc "#ifdef __linux__" "#ifdef X" "#endif" "#endif" "cpu_set_t b")
# A file named for Linux, a test, a comment, and a longer name are not asked.
expect(${check} pass host/x_linux.cc "cpu_set_t set")
expect(${check} pass host/x_linux.h "cpu_set_t set")
expect(${check} pass host/x_posix_test.cc "const char* self = \"/proc/self/mem\"")
expect(${check} pass host/x_posix.cc "// F_SETLEASE, as Linux has it" "/* cpu_set_t" "   /proc/ */ int n")
expect(${check} pass host/x_posix.cc "int e = ::posix_fallocate(fd, 0, 1) + my_statfs_count")

# A host file named for Linux is a host file: on nothing of the program.
set(check check_layers.cmake)
expect(${check} fail host/x_linux.cc "#include \"app/run.h\"")
expect(${check} pass host/x_linux.cc "#include \"host/host.h\"")

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "The source checks answered otherwise:\n${failures}")
endif()
