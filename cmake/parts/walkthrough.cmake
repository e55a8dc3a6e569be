# The walkthrough video's editor side, quorva_walkthrough (src/walkthrough/editor/): the
# headless editor the timeline drives, its frame capture on the image tools' headless GPU
# frame and the stage the renderer (in the base library) plays it through. Only
# the tests under tests/walkthrough/editor/ and the walkthrough benchmarks link it (the
# program's tool commands map no GL, so its walkthrough word renders audio only).
file(GLOB QUORVA_WALKTHROUGH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/walkthrough/editor/*.cpp)
add_library(quorva_walkthrough STATIC ${QUORVA_WALKTHROUGH_SOURCES})
target_link_libraries(quorva_walkthrough PUBLIC quorva_ui quorva_verification)
quorva_link_matching("^(walkthrough_editor(_.*)?_test|walkthrough(_.*)?_bench)$" quorva_walkthrough)
