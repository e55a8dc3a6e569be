# The artwork package and its compositor: the package parser, the scene uniform and
# layers, the GL pipeline and the linear-light shader. The editor composes its views over
# the scenes, so these sources are part of the editor library (cmake/parts/ui.cmake lists
# src/artwork/*.cpp, not its baked/ folder); quorva_artwork names that library for the
# targets below. The four bake scripts (tools/bake) are embedded as data for the source
# fingerprint, and the shader from assets/shaders/scene.glsl; both rebuild their object
# when a file changes.
add_library(quorva_artwork INTERFACE)
target_link_libraries(quorva_artwork INTERFACE quorva_ui)

set(QUORVA_BAKE_DIR ${CMAKE_SOURCE_DIR}/tools/bake)
set(QUORVA_BAKE_SOURCES ${QUORVA_BAKE_DIR}/scene.py ${QUORVA_BAKE_DIR}/lighting.py
  ${QUORVA_BAKE_DIR}/bake.py ${QUORVA_BAKE_DIR}/package.py)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/artwork/sources.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUORVA_BAKE_DIR=\"${QUORVA_BAKE_DIR}\""
  OBJECT_DEPENDS "${QUORVA_BAKE_SOURCES}")

# Tests under tests/artwork/, the package's fuzz target and the artwork benchmark link it;
# the three deliverables and the tests that draw the product's own scenes embed the baked
# package. Those targets exist only once the top file has run, hence the deferred call.
quorva_link_matching("^artwork(_.*)?_(test|fuzz|bench)$" quorva_artwork)
function(quorva_wire_artwork)
  foreach(target quorva-amp-pro-vst3 quorva_amp_pro quorva-amp-pro-standalone quorva-amp-pro-standalone-host)
    if(TARGET ${target})
      quorva_embed_artwork(${target})
    endif()
  endforeach()
  # These two test files have executables of their own (see the tests in the top file).
  foreach(test artwork_views_test walkthrough_editor_video_test)
    quorva_test_target(target ${test})
    if(target)
      quorva_embed_artwork(${target})
    endif()
  endforeach()
  # The layout export must write exactly the committed manifests the bake reads. It runs on
  # one thread, so the ThreadSanitizer build, which builds the tests alone, leaves it out.
  if(QUORVA_TESTS AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
    add_test(NAME LayoutExport.WritesTheCommittedManifests
      COMMAND ${CMAKE_COMMAND} -DEXPORTER=$<TARGET_FILE:quorva_layout_export>
        -DOUT=${CMAKE_BINARY_DIR}/layout_export -DGOLDEN=${CMAKE_SOURCE_DIR}/assets/layout
        -P ${CMAKE_SOURCE_DIR}/cmake/check_layout_export.cmake)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorva_wire_artwork)

set(QUORVA_SCENE_SHADER ${CMAKE_SOURCE_DIR}/assets/shaders/scene.glsl)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/artwork/pipeline.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUORVA_SCENE_SHADER=\"${QUORVA_SCENE_SHADER}\""
  OBJECT_DEPENDS "${QUORVA_SCENE_SHADER}")

# The layout export (tools/layout_export): measures the four product views as the editor
# does and writes their manifests; linked without a package.
add_executable(quorva_layout_export ${CMAKE_SOURCE_DIR}/tools/layout_export/layout_export.cpp)
target_link_libraries(quorva_layout_export PRIVATE quorva_ui)

# The baked package. scripts/bake-artwork.sh renders the committed view manifests
# (assets/layout/*.json, which the layout export must reproduce) in Blender and writes
# assets/artwork/package.bin, which is committed: the build never runs Blender. The package
# becomes an object of its own, quorva_artwork_package, that quorva_embed_artwork() links
# into a deliverable or a test that asks for it; everything else keeps the weak empty
# package and draws plain widgets. A package baked from other manifests or other scripts
# is still embedded: the program then finds it stale and draws plain widgets, and
# validate-assets says why.
set(QUORVA_ARTWORK_PACKAGE ${CMAKE_SOURCE_DIR}/assets/artwork/package.bin)
if(EXISTS ${QUORVA_ARTWORK_PACKAGE})
  add_library(quorva_artwork_package OBJECT ${CMAKE_SOURCE_DIR}/src/artwork/baked/embedded_package.cpp)
  target_include_directories(quorva_artwork_package PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quorva_artwork_package PRIVATE norve)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/artwork/baked/embedded_package.cpp PROPERTIES
    COMPILE_DEFINITIONS "QUORVA_ARTWORK_PACKAGE=\"${QUORVA_ARTWORK_PACKAGE}\""
    OBJECT_DEPENDS "${QUORVA_ARTWORK_PACKAGE}")
endif()
function(quorva_embed_artwork target)
  if(TARGET quorva_artwork_package)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:quorva_artwork_package>)
  endif()
endfunction()
