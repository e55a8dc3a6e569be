# The source revision the product line names: the first seven hexadecimal digits of the
# checked-out commit, read when the build is configured; "0000000" outside a git checkout.
execute_process(COMMAND git rev-parse --verify HEAD
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE QUORVA_GIT_HEAD OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE QUORVA_GIT_RESULT ERROR_QUIET)
if(QUORVA_GIT_RESULT EQUAL 0 AND QUORVA_GIT_HEAD MATCHES "^[0-9a-f]+$")
  string(SUBSTRING "${QUORVA_GIT_HEAD}" 0 7 QUORVA_REVISION)
else()
  set(QUORVA_REVISION "0000000")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/build_revision.hpp
  CONTENT "#pragma once\n#define QUORVA_SOURCE_REVISION \"@QUORVA_REVISION@\"\n" @ONLY)
