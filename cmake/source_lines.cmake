# The lines of a source as the source checks read them (included by
# cmake/check_platforms.cmake and cmake/check_ends.cmake).
#
# source_lines(PATH OUT): OUT the lines of the file at PATH, one list item
# a line (empty ones kept, so the Nth item is line N), what would split or
# bracket a list item (; [ ]) made harmless (, ( )), and the comments taken
# out: a block comment's lines, and a line comment with no double quote
# before it on its line (one after a text stays, as the text may hold //).
function(source_lines path out)
  file(READ ${path} content)
  string(REPLACE ";" "," content "${content}")
  string(REPLACE "[" "(" content "${content}")
  string(REPLACE "]" ")" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(result "")
  set(first TRUE)
  set(in_comment FALSE)
  foreach(line IN LISTS lines)
    if(in_comment)
      if(line MATCHES "\\*/")
        string(REGEX REPLACE "^.*\\*/" "" line "${line}")
        set(in_comment FALSE)
      else()
        set(line "")
      endif()
    endif()
    if(NOT in_comment)
      string(REGEX REPLACE "/\\*.*\\*/" "" line "${line}")
      if(line MATCHES "/\\*")
        string(REGEX REPLACE "/\\*.*$" "" line "${line}")
        set(in_comment TRUE)
      endif()
      string(REGEX REPLACE "^([^\"]*)//.*$" "\\1" line "${line}")
    endif()
    # Appended as text, so that a first line that is empty stays an item.
    if(first)
      set(result "${line}")
      set(first FALSE)
    else()
      string(APPEND result ";${line}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
