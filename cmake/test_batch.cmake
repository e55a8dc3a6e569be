# Writes one compilation unit that holds several test files (cmake -P, run by the build
# whenever one of them changes). Test files repeat the same gtest, fmt and standard
# templates; compiled together they are instantiated once, which takes about two fifths off
# the suite's compile time.
#
# Each file goes inside a namespace of its own, so that the helpers, constants and tables
# that test files keep in anonymous namespaces under the same names ("Case", "cases",
# "render") stay apart. Every header any of the files includes is included first, at the top
# level: inside a file's namespace its own includes are then no-ops, and product and library
# declarations keep their real namespaces. Line numbers in reports stay those of each file.
#
#   -DOUT=<unit.cpp> -DFILES=<a_test.cpp;b_test.cpp;...>
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" FILES "${FILES}")
set(include_pattern "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
set(headers)
foreach(file ${FILES})
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "${include_pattern}")
  foreach(line ${lines})
    string(REGEX MATCH "${include_pattern}" _ "${line}")
    set(name ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_1 STREQUAL "<")
      set(header "<${name}>")
    elseif(EXISTS ${dir}/${name})
      # A header beside the test file: named by its full path, since the unit lives elsewhere.
      get_filename_component(path ${dir}/${name} ABSOLUTE)
      set(header "\"${path}\"")
    else()
      set(header "\"${name}\"")
    endif()
    if(NOT header IN_LIST headers)
      list(APPEND headers "${header}")
    endif()
  endforeach()
endforeach()

set(text "// Generated from the test files below; see cmake/test_batch.cmake.\n")
foreach(header ${headers})
  string(APPEND text "#include ${header}\n")
endforeach()
set(index 0)
foreach(file ${FILES})
  string(APPEND text "namespace test_file_${index} {\n#include \"${file}\"\n}\n")
  math(EXPR index "${index} + 1")
endforeach()

# Rewritten only when it changes, so that an unchanged unit is not compiled again.
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
