# The platforms named honestly, checked on every build: what only Linux has
# (the words below) stands only in a file named for Linux (*_linux.cc,
# *_linux.h) or inside a guard, a conditional whose branch is taken on Linux
# alone by what it names: __linux__, or a word of the same group (its
# feature's own macro, as `#ifdef O_TMPFILE`). Anywhere else it would break
# the build of a BSD or macOS host in a file that says POSIX.
#
# Looked at: the sources of the host folder; not its tests, which may ask
# for a Linux file and pass over a case where there is none. Comments are
# passed over; a conditional's branch is guarded when its condition names
# the word (`#ifdef X`, `#if defined(X) && ...`), and the #else of one that
# names it negated (`#ifndef X`, `#if !defined(X)`).
#
# Run as: cmake -DSOURCE_DIR=<tree> -DSTAMP=<file> -P check_platforms.cmake
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/source_lines.cmake)

# The groups of words, each a group of one feature: a guard that names any
# word of a group (or __linux__) admits every word of it. A word is an
# identifier, a path in a text (/proc/) or a header (linux/, sys/vfs.h).
set(linux_only_groups
    "F_SETLEASE F_GETLEASE F_NOTIFY"
    "sched_getaffinity sched_setaffinity cpu_set_t CPU_COUNT CPU_ZERO CPU_SET CPU_ISSET"
    "/proc/ /sys/"
    "O_TMPFILE"
    "O_PATH AT_EMPTY_PATH"
    "O_NOATIME"
    "F_SETPIPE_SZ F_GETPIPE_SZ"
    "fallocate FALLOC_FL_KEEP_SIZE FALLOC_FL_PUNCH_HOLE"
    "F_OFD_SETLK F_OFD_SETLKW F_OFD_GETLK"
    "renameat2 RENAME_NOREPLACE RENAME_EXCHANGE RENAME_WHITEOUT"
    "statfs fstatfs f_type sys/vfs.h sys/statfs.h linux/magic.h"
    "splice vmsplice sync_file_range syncfs readahead copy_file_range sendfile sys/sendfile.h"
    "statx"
    "get_nprocs get_nprocs_conf sysinfo sys/sysinfo.h"
    "prctl sys/prctl.h"
    "epoll_create epoll_create1 epoll_ctl epoll_wait sys/epoll.h"
    "inotify_init inotify_init1 inotify_add_watch sys/inotify.h"
    "program_invocation_name program_invocation_short_name"
    "MAP_POPULATE mremap"
    "linux/")

# A pattern that finds word in a line: an identifier on its own, or a path
# or header as it stands.
function(word_pattern word out)
  string(REGEX REPLACE "([.+*?^$()|])" "\\\\\\1" escaped "${word}")
  if(word MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    set(escaped "(^|[^A-Za-z0-9_])${escaped}([^A-Za-z0-9_]|$)")
  endif()
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# Sets ${out} to "yes" when condition names one of the words as it stands,
# else to "negated" when it names one only after a ! (#ifndef's too), else
# to "no".
function(names_guard condition words out)
  set(answer no)
  foreach(word IN LISTS words)
    word_pattern("${word}" pattern)
    if(condition MATCHES "${pattern}")
      string(REGEX REPLACE "([.+*?^$()|])" "\\\\\\1" escaped "${word}")
      if(condition MATCHES "![ \t]*(defined[ \t]*\\(?[ \t]*)?${escaped}")
        set(answer negated)
      else()
        set(${out} yes PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

# Every word at once, edges aside (a pattern may hold only a few groups), so
# that a line with none is passed at one look.
set(any_word "")
foreach(group IN LISTS linux_only_groups)
  string(REPLACE " " ";" words "${group}")
  foreach(word IN LISTS words)
    string(REPLACE "." "\\." word "${word}")
    if(any_word)
      string(APPEND any_word "|")
    endif()
    string(APPEND any_word "${word}")
  endforeach()
endforeach()

set(failures "")
file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/host/*.cc ${SOURCE_DIR}/host/*.h)
foreach(source IN LISTS sources)
  if(source MATCHES "_test\\.cc$|_linux\\.(cc|h)$")
    continue()
  endif()
  source_lines(${SOURCE_DIR}/${source} lines)
  # The conditionals open at this line, outermost first: each "then|" or
  # "else|" with its condition.
  set(open "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*(ifdef|ifndef|if|elif|else|endif)([ \t(!].*)?$")
      set(directive ${CMAKE_MATCH_1})
      string(STRIP "${CMAKE_MATCH_2}" condition)
      if(directive STREQUAL "ifdef")
        list(APPEND open "then|defined(${condition})")
      elseif(directive STREQUAL "ifndef")
        list(APPEND open "then|!defined(${condition})")
      elseif(directive STREQUAL "if")
        list(APPEND open "then|${condition}")
      elseif(open)
        list(POP_BACK open last)
        if(directive STREQUAL "elif")
          list(APPEND open "then|${condition}")
        elseif(directive STREQUAL "else")
          string(REGEX REPLACE "^[a-z]+\\|" "else|" last "${last}")
          list(APPEND open "${last}")
        endif()
      endif()
      continue()
    endif()
    if(NOT line MATCHES "${any_word}")
      continue()
    endif()

    foreach(group IN LISTS linux_only_groups)
      string(REPLACE " " ";" words "${group}")
      foreach(word IN LISTS words)
        word_pattern("${word}" pattern)
        if(NOT line MATCHES "${pattern}")
          continue()
        endif()
        set(guarded FALSE)
        foreach(frame IN LISTS open)
          string(REGEX MATCH "^[a-z]+" branch "${frame}")
          string(REGEX REPLACE "^[a-z]+\\|" "" condition "${frame}")
          names_guard("${condition}" "__linux__;${words}" named)
          if((branch STREQUAL "then" AND named STREQUAL "yes") OR
             (branch STREQUAL "else" AND named STREQUAL "negated"))
            set(guarded TRUE)
          endif()
        endforeach()
        if(NOT guarded)
          string(APPEND failures "  ${source}:${number}: ${word}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR
          "What only Linux has, outside a file named for Linux and outside a guard "
          "(#ifdef __linux__, or the feature's own macro):\n${failures}")
endif()
file(TOUCH ${STAMP})
