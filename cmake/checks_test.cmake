# The source checks against small trees, each of one file: what breaks a
# check must fail it, and the same file made right must pass it.
# cmake/check_platforms.cmake for what only Linux has,
# cmake/check_layers.cmake for a host file named for Linux,
# cmake/check_ends.cmake for an end made outside the driver,
# cmake/check_design_map.cmake for a source of app/ the map does not name
# (a tree of two files), and cmake/check_state.cmake for nm's listing of
# the objects at namespace scope.
#
# Run as: cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<folder> -P checks_test.cmake

set(failures "")

# Runs a check script (the -D definitions and -P script in ARGN) and sets
# failures when its answer is not the one expected (pass or fail), naming
# the case as what.
function(expect_answer expected what)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE said)
  if(result EQUAL 0)
    set(answer pass)
  else()
    set(answer fail)
  endif()
  if(NOT answer STREQUAL expected)
    string(APPEND failures "  ${what}: ${answer}, not ${expected}\n${said}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

# Makes a tree of the one file (name, then its lines, which hold no ; as a
# list cannot), runs the check on it and sets failures when the check's
# answer is not the one expected.
function(expect check expected name)
  set(tree ${WORK_DIR}/tree)
  file(REMOVE_RECURSE ${tree})
  string(JOIN "\n" text ${ARGN})
  file(WRITE ${tree}/${name} "${text}\n")
  string(REPLACE "\n" " / " shown "${text}")
  expect_answer(${expected} "${check} on ${name} [${shown}]" -DSOURCE_DIR=${tree}
                -DSTAMP=${WORK_DIR}/stamp -P ${SOURCE_DIR}/cmake/${check})
  set(failures "${failures}" PARENT_SCOPE)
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

# Ends: fatal_exit in the driver alone, the process's end there and in the
# program's entry alone; a declaration, a comment, a text and a longer name
# are none; tests, their support and the host are not asked.
set(check check_ends.cmake)
expect(${check} fail app/x.cc "RunEnd f() { fatal_exit(2, \"no\") }")
expect(${check} fail program/x.cc "int g() { fatal_exit(1, m) }")
expect(${check} pass app/driver.cc "void g() { fatal_exit(2, message) }")
expect(${check} pass app/x.h "[[noreturn]] void fatal_exit(std::int16_t code, const char* message)")
expect(${check} pass app/x.cc "// fatal_exit(2, m) is the driver's" "/* and abort() */ int n = 0")
expect(${check} pass app/x.cc "const char* t = \"std::exit(1) host().exit(2)\"")
expect(${check} pass app/x.cc "/* a note:" "   std::exit(1) */ int n = 0")
expect(${check} fail app/x.cc "int n = 0 /* a note */ + 1" "void f() { std::exit(1) }")
expect(${check} fail files/x.cc "void f() { host().exit(1) }")
expect(${check} fail app/x.cc "void f() { host().exit_by_signal(2) }")
expect(${check} fail process/x.cc "void f() { std::abort() }")
expect(${check} fail format/x.cc "void f() { _exit(3) }")
expect(${check} fail app/x.h "inline void f() { std::quick_exit(1) }")
expect(${check} fail app/x.cc "void f() { exit(4) }")
expect(${check} pass app/x.cc "int exit_code = on_exit(0) + code.exit(1)")
expect(${check} pass app/driver.cc "void f() { host().exit(code)" "  std::abort() }")
expect(${check} pass program/main.cc "int main() { host().exit_by_signal(2)" "  host().exit(0) }")
expect(${check} pass app/x_test.cc "TEST(A, B) { host().exit(1) }")
expect(${check} pass app/x_support.cc "void f() { fatal_exit(1, m) }")
expect(${check} pass host/x_posix.cc "void f() { ::_exit(1) }")

# The design map: a source of app/ named by its path or its subject's, or
# a test, passes; one it does not name fails.
function(expect_map expected source map_text)
  set(tree ${WORK_DIR}/tree)
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${source} "int n = 0\n")
  file(WRITE ${tree}/doc/design.md "${map_text}\n")
  expect_answer(${expected} "check_design_map.cmake on ${source} [${map_text}]"
                -DSOURCE_DIR=${tree} -DSTAMP=${WORK_DIR}/stamp
                -P ${SOURCE_DIR}/cmake/check_design_map.cmake)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
expect_map(pass app/scan_x.cc "the scan (app/scan_x.cc) walks")
expect_map(pass app/scan_x.cc "its subject, app/scan_x.*, is named")
expect_map(fail app/scan_x.cc "app/scan_y.cc and scan_x alone")
expect_map(pass app/scan_x_test.cc "nothing")
expect_map(pass app/scan_x_support.cc "nothing")

# The objects at namespace scope, as nm lists them: guard variables,
# constant tables, the compiler's own, vtables and text are not counted.
function(expect_state expected limit)
  string(JOIN "\n" listing ${ARGN})
  file(WRITE ${WORK_DIR}/symbols.txt "${listing}\n")
  expect_answer(${expected} "check_state.cmake with ${limit} [${listing}]"
                -DSYMBOLS=${WORK_DIR}/symbols.txt -DLIMIT=${limit} -DSTAMP=${WORK_DIR}/stamp
                -P ${SOURCE_DIR}/cmake/check_state.cmake)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
set(two_objects "driver.cc.o:" "0000000000000000 b ravelog::(anonymous namespace)::program_state"
    "0000000000000002 D ravelog::input_handle")
expect_state(pass 2 ${two_objects})
expect_state(fail 1 ${two_objects})
expect_state(fail 2 ${two_objects}
             "0000000000000010 b ravelog::(anonymous namespace)::f(ravelog::Run const&)::copy")
expect_state(pass 2 ${two_objects}
             "0000000000000000 b guard variable for ravelog::f()::copy"
             "0000000000000000 d ravelog::(anonymous namespace)::kFlags"
             "0000000000000000 b ravelog::(anonymous namespace)::kPieces"
             "0000000000000000 b __odr_asan_gen_x"
             "0000000000000000 d vtable for ravelog::X"
             "0000000000000000 T ravelog::main()"
             "0000000000000000 r ravelog::(anonymous namespace)::kTitle")

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "The source checks answered otherwise:\n${failures}")
endif()
