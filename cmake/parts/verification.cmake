# The image tools' library, quorva_verification (src/verification.cpp, src/verification/):
# the verification states and cases, the headless GPU frame, the capture checks, the
# artwork check, the overlay export and the carousel transitions. It sits over the
# artwork library; its tests under tests/verification/ and benchmarks named verification_*
# link it.
file(GLOB QUORVA_VERIFICATION_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/verification.cpp
  ${CMAKE_SOURCE_DIR}/src/verification/*.cpp)
# The command words (src/verification/words.cpp) are an object library of their own: they run
# in the standalone program's host module with the other commands that draw the editor
# (cmake/parts/standalone.cmake), so the program's other tool commands map no GL or text library.
list(FILTER QUORVA_VERIFICATION_SOURCES EXCLUDE REGEX "/words\\.cpp$")
add_library(quorva_verification STATIC ${QUORVA_VERIFICATION_SOURCES})
target_link_libraries(quorva_verification PUBLIC quorva_artwork)

add_library(quorva_verification_words OBJECT ${CMAKE_SOURCE_DIR}/src/verification/words.cpp)
target_link_libraries(quorva_verification_words PUBLIC quorva_verification)

# The tests that draw the product's views check their frames with the image tools' checks.
quorva_link_matching("^verification(_.*)?_(test|bench)$" quorva_verification)
foreach(test artwork_views_test ui_views_gpu_test)
  quorva_link_test(${test} quorva_verification)
endforeach()
# The words' end-to-end test runs command lines through the program's dispatcher, with the
# editor's commands linked in.
quorva_link_test(verification_words_test quorva_verification_words quorva_editor_tools)
